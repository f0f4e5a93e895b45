/*
 * Posts a queued call that carries a weak token instead of a pointer to the object, so the call
 * may outlive it.
 */
#include "session/LoopResume.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmo::session {

void LoopResume::Post(std::coroutine_handle<> waiting) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        waiting.resume();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [waiting, token = std::weak_ptr<char>(alive)] {
            // An expired token means the handle's frame may be gone too.
            if (!token.expired()) {
                waiting.resume();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace velmo::session
