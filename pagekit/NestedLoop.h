#pragma once
// Whether the window thread is inside a nested event loop: a message box, a file dialog, or a
// long run that lets the window repaint meanwhile. Calls handed over from other threads (the
// web control's commands) wait until it has left it, so that they never run under a handler
// that is still half-way through. Window thread only.

namespace vorix::pagekit {

// Marks a nested loop for its lifetime. Message boxes and file dialogs of the page kit set one
// themselves; a long run that processes events while it works sets its own.
class NestedLoopScope {
  public:
    NestedLoopScope();
    ~NestedLoopScope();
    NestedLoopScope(const NestedLoopScope&) = delete;
    NestedLoopScope& operator=(const NestedLoopScope&) = delete;
};

// True inside a NestedLoopScope or inside a modal loop Qt runs on its own (a second event
// loop level below the application's).
bool InNestedLoop();

}  // namespace vorix::pagekit
