#include "pagekit/NestedLoop.h"

#include <QThread>

namespace vorix::pagekit {
namespace {

int depth = 0;  // window thread only

}  // namespace

NestedLoopScope::NestedLoopScope() {
    ++depth;
}

NestedLoopScope::~NestedLoopScope() {
    --depth;
}

bool InNestedLoop() {
    // The application's own loop is level 1; tests drive events without one (level 0).
    return depth > 0 || QThread::currentThread()->loopLevel() > 1;
}

}  // namespace vorix::pagekit
