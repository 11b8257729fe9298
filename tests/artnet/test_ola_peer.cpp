// Art-Net against OLA, a real Art-Net peer, in network namespaces of the test's own (the script
// beside this file says what it proves). Needs root and OLA's programs, unpacked from Debian's
// `ola` package by scripts/setup-deps.sh (never installed: that would start an olad service);
// skipped without them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "support/ChildProcess.h"

namespace vorix {
namespace {

constexpr int kSkipped = 77;

TEST(OlaPeer, DiscoveryRecordingAndPlaybackWithOla) {
    const char* root = std::getenv("VORIX_OLA_ROOT");
    const std::string ola = root != nullptr ? root : "/opt/vorix-ola";
    testing::ScratchFolder work{"vorix-ola"};
    ASSERT_TRUE(work.ok());
    // olad runs as an unprivileged user and keeps its configuration in here.
    ASSERT_EQ(chmod(work.path().c_str(), 0755), 0);
    int exitCode = 0;
    const std::string output = testing::RunCommand(
        std::string(VORIX_SOURCE_DIR) + "/tests/artnet/ola-peer.sh '" + VORIX_CTL_PATH + "' '" +
            ola + "' '" + work.path().string() + "' 2>&1",
        &exitCode);
    if (exitCode == kSkipped) {
        GTEST_SKIP() << output;
    }
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("PASSED"), std::string::npos) << output;
}

}  // namespace
}  // namespace vorix
