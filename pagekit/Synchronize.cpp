#include "pagekit/Synchronize.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace vorix::pagekit {

bool Synchronize(QObject* context, const std::function<void()>& call) {
    if (context == nullptr) {
        return false;
    }
    if (QThread::currentThread() == context->thread()) {
        call();
        return true;
    }
    return QMetaObject::invokeMethod(
        context, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

}  // namespace vorix::pagekit
