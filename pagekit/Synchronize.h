#pragma once
// Running a call on the window thread from a worker thread and waiting for it, the way worker
// threads hand results to the window.
#include <functional>

class QObject;

namespace vorix::pagekit {

// Runs call on the thread of context (the window) and returns once it has run; called on that
// thread itself, runs it at once. Workers hand over one at a time; the others wait their turn.
// False when the call could not be delivered. The window thread must not wait for a calling
// thread meanwhile (joining it, say): both would stop.
bool Synchronize(QObject* context, const std::function<void()>& call);

}  // namespace vorix::pagekit
