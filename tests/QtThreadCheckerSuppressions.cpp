// Linked into every test program. Qt is not built for the thread checker: its event queue is
// guarded by futex-based locks the checker cannot see, so a call object a worker thread posts
// (allocated there) and the window thread frees after running it looks like a race. Only that
// hand-over is silenced; races inside the calls themselves are still reported.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaObject::invokeMethodImpl\n"
           "race:QCoreApplication::postEvent\n";
}
