// Linked into every test program. Qt is not built for the thread checker: its event queue and
// its thread pools are guarded by futex-based locks the checker cannot see, so an object one
// thread allocates and hands over (a posted call, a task for Qt's own pool) and another frees
// looks like a race, as does the pool's shutdown at exit. Only these hand-overs inside Qt are
// silenced (Qt Gui's allocations are not tracked at all: its internal frames carry no names to
// match). The window tests keep Qt's pool to one thread (see their main), so pool threads never
// meet each other. Qt Core and GLib must stay tracked: their eventfd wake-ups are the hand-over
// the checker does see. Races in our code, including the calls Qt runs for us, are still
// reported.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaObject::invokeMethodImpl\n"
           "race:QCoreApplication::postEvent\n"
           "race:QThreadPoolPrivate::enqueueTask\n"
           "race:QRunnable::create\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "race:QThreadPool::start\n"
           "called_from_lib:libQt6Gui.so.6\n";
}
