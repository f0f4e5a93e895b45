#include "session/EventPump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Sees the application's quit request: QCoreApplication::quit() delivers a Quit event to the
// application object, and it does so even when the request comes from a handler running inside a
// nested wait, where the main loop's own end is still far off.
class QuitWatcher : public QObject {
public:
    QuitWatcher() {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->installEventFilter(this);
        }
    }
    bool quitSeen = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Quit && object == QCoreApplication::instance()) {
            quitSeen = true;
        }
        return false;
    }
};

QtEventPump::QtEventPump() : watcher(std::make_unique<QuitWatcher>()) {}

QtEventPump::~QtEventPump() = default;

void QtEventPump::ProcessEvents() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool QtEventPump::closing() const {
    return closingRequested || watcher->quitSeen || QCoreApplication::closingDown() ||
           QCoreApplication::instance() == nullptr;
}
