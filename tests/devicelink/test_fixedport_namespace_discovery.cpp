// Discovery across a real (virtual) network: the test builds two network namespaces joined
// by a veth pair, runs simulated interfaces in one and vorixctl in the other with no discovery
// setting, so interface enumeration and the directed broadcast are the real ones. Nothing
// leaves the machine: the namespaces only see each other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/ChildProcess.h"

namespace vorix {
namespace {

using testing::RunCommand;

class NamespaceDiscovery : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to create network namespaces";
        }
        const std::string id = std::to_string(getpid());
        host_ = "vxhost" + id;
        devices_ = "vxdev" + id;
        const std::string hostEnd = "vxh" + id;
        const std::string deviceEnd = "vxd" + id;
        // 198.18.0.0/15 is the benchmarking range: never a real network.
        const std::string script =
            "set -e\n"
            "ip netns add " +
            host_ +
            "\n"
            "ip netns add " +
            devices_ +
            "\n"
            "ip link add " +
            hostEnd + " netns " + host_ + " type veth peer name " + deviceEnd + " netns " +
            devices_ +
            "\n"
            "ip -n " +
            host_ + " addr add 198.18.0.1/24 dev " + hostEnd +
            "\n"
            "ip -n " +
            devices_ + " addr add 198.18.0.2/24 dev " + deviceEnd +
            "\n"
            "ip -n " +
            devices_ + " addr add 198.18.0.3/24 dev " + deviceEnd +
            "\n"
            "ip -n " +
            host_ +
            " link set lo up\n"
            "ip -n " +
            devices_ +
            " link set lo up\n"
            "ip -n " +
            host_ + " link set " + hostEnd +
            " up\n"
            "ip -n " +
            devices_ + " link set " + deviceEnd + " up\n";
        int exitCode = 0;
        RunCommand("sh -c '" + script + "' 2>&1", &exitCode);
        ASSERT_EQ(exitCode, 0) << "could not build the test network";
    }
    void TearDown() override {
        if (!host_.empty()) {
            RunCommand("ip netns del " + host_ + " 2>/dev/null; ip netns del " + devices_ +
                       " 2>/dev/null");
        }
    }
    std::string host_;
    std::string devices_;
};

TEST_F(NamespaceDiscovery, FindsSimulatedInterfacesThroughDirectedBroadcast) {
    testing::ChildProcess simulator(
        {"ip", "netns", "exec", devices_, VORIX_DEVSIM_PATH, "--device",
         "address=198.18.0.2,name=Left,identity=00000001:00000002:00000003", "--device",
         "address=198.18.0.3,name=Right,identity=00000010:00000020:00000030"});
    ASSERT_TRUE(simulator.started());
    ASSERT_TRUE(simulator.WaitForOutput("Ctrl-C stops")) << simulator.printed();
    // A fresh working directory: no VorixNET.ini, and the variable is removed, so discovery
    // enumerates the namespace's interfaces itself.
    const std::string output =
        RunCommand("cd \"$(mktemp -d)\" && ip netns exec " + host_ +
                   " env -u VORIXNET_DISCOVERY_INTERFACES " VORIX_CTL_PATH " list --json");
    EXPECT_NE(
        output.find("\"identity\": \"00000001:00000002:00000003\", \"address\": \"198.18.0.2\""),
        std::string::npos)
        << output;
    EXPECT_NE(
        output.find("\"identity\": \"00000010:00000020:00000030\", \"address\": \"198.18.0.3\""),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("\"name\": \"Left\""), std::string::npos) << output;
}

}  // namespace
}  // namespace vorix
