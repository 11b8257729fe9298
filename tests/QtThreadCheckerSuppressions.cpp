// Linked into every test program. Qt is not built for the thread checker: its event queue and
// its thread pools are guarded by futex-based locks the checker cannot see, so an object one
// thread allocates and hands over (a posted call, an image task of Qt's own pool) and another
// frees looks like a race, as does the pool's shutdown at exit. Only these hand-overs inside Qt are
// silenced (memory moves made by Qt Core and Qt Gui themselves are not tracked at all: their
// internal frames carry no names to match, and our code never runs on Qt's pooled threads; nor
// are GLib's, whose allocator hands blocks between the threads under its own locks); races in
// our code, including the calls Qt runs for us, are still reported.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaObject::invokeMethodImpl\n"
           "race:QCoreApplication::postEvent\n"
           "race:QThreadPoolPrivate::enqueueTask\n"
           "race:QRunnable::create\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
