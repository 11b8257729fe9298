// Linked into every test program: unless the caller chose otherwise, discovery inside the tests
// broadcasts on loopback only, so a test run never sends to the machine's real networks, even
// when a test program is started by hand instead of through ctest.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool restricted = [] {
    setenv("VORIXNET_DISCOVERY_INTERFACES", "127.0.0.1/8", 0);
    return true;
}();

}  // namespace
