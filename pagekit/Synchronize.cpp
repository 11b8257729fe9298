#include "pagekit/Synchronize.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <mutex>

namespace vorix::pagekit {
namespace {

// The call travels beside Qt's queued call, not inside it: Qt's own hand-over is invisible to
// the thread checkers, these locks are not. One worker hands over at a time.
std::mutex oneCallerAtATime;
std::mutex handOverLock;
const std::function<void()>* handedOver = nullptr;  // guarded by handOverLock

void RunHandedOver() {
    const std::function<void()>* call = nullptr;
    {
        const std::lock_guard<std::mutex> lock(handOverLock);
        call = handedOver;
    }
    if (call != nullptr) {
        (*call)();
    }
    // Taking the lock again orders the call's effects before the caller's return.
    const std::lock_guard<std::mutex> lock(handOverLock);
    handedOver = nullptr;
}

}  // namespace

bool Synchronize(QObject* context, const std::function<void()>& call) {
    if (context == nullptr) {
        return false;
    }
    if (QThread::currentThread() == context->thread()) {
        call();
        return true;
    }
    const std::lock_guard<std::mutex> oneCaller(oneCallerAtATime);
    {
        const std::lock_guard<std::mutex> lock(handOverLock);
        handedOver = &call;
    }
    // A lambda without captures: Qt's call object carries no data the window thread reads.
    const bool delivered = QMetaObject::invokeMethod(
        context, [] { RunHandedOver(); }, Qt::BlockingQueuedConnection);
    const std::lock_guard<std::mutex> lock(handOverLock);
    handedOver = nullptr;
    return delivered;
}

}  // namespace vorix::pagekit
