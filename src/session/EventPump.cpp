#include "session/EventPump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace velmo::session {

// Sees the application's quit request: QCoreApplication::quit() delivers a Quit event to the
// application object, and it does so even when the request comes from a handler running inside a
// nested wait, where the main loop's own end is still far off.
class QuitWatcher : public QObject {
public:
    explicit QuitWatcher(Closing& programClosing) : closing(programClosing) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Quit && object == QCoreApplication::instance()) {
            closing.Close();
        }
        return false;
    }

private:
    Closing& closing;
};

QtEventPump::QtEventPump() : watcher(std::make_unique<QuitWatcher>(closingSignal())) {}

QtEventPump::~QtEventPump() = default;

bool QtEventPump::closing() const {
    return closingSignal().closed() || QCoreApplication::closingDown() ||
           QCoreApplication::instance() == nullptr;
}

}  // namespace velmo::session
