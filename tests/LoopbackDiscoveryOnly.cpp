// Linked into every test program: unless the caller chose otherwise, discovery inside the tests
// broadcasts on loopback only, so a test run never sends to the machine's real networks, even
// when a test program is started by hand instead of through ctest. The settings of the user who
// runs the tests (~/.config/VorixNET) never take part: the configuration folder points nowhere.
// Audio plays on the null output, in real time but silent.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool restricted = [] {
    setenv("VORIXNET_DISCOVERY_INTERFACES", "127.0.0.1/8", 0);
    setenv("XDG_CONFIG_HOME", "/nonexistent/vorixnet-tests", 1);
    setenv("VORIXNET_AUDIO_OUTPUT", "null", 0);
    return true;
}();

}  // namespace
