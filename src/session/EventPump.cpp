#include "session/EventPump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace {

// The longest a synchronous caller's wait goes without calling the pump.
constexpr int kPumpSliceMs = 20;

}  // namespace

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

void RunToEnd(Task<void> task, EventPump& pump) {
    bool finished = false;
    std::exception_ptr failure;
    Spawn(std::move(task), [&](std::exception_ptr escaped) {
        failure = escaped;
        finished = true;
    });
    if (!finished) {
        // Wakes the wait below when nothing else does, so the pump is called on time.
        QTimer slice;
        slice.start(kPumpSliceMs);
        while (!finished) {
            pump.ProcessEvents();
            pump.PollClosing();
            if (!finished && QCoreApplication::instance() != nullptr) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QtEventPump::QtEventPump() : watcher(std::make_unique<QuitWatcher>(closingSignal())) {}

QtEventPump::~QtEventPump() = default;

void QtEventPump::ProcessEvents() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool QtEventPump::closing() const {
    return closingSignal().closed() || QCoreApplication::closingDown() ||
           QCoreApplication::instance() == nullptr;
}
