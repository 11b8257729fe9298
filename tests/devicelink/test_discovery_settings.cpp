/*
 * Checks how the list of interfaces to scan is read from text, from an ini file and from an
 * environment variable. The result has three forms: no value for every interface, an empty list
 * for none, or a list of address and netmask pairs. The setting and the variable belong to the
 * whole process, so the file tests share a fixture that handles both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devicelink/DiscoverySettings.h"
#include "platform/NetInterfaces.h"

namespace vorix {
namespace {

TEST(DiscoverySettings, ParsesAddressPrefixPairsAndRejectsTheRest) {
    std::vector<std::string> rejected;
    // Comma, blank and semicolon all separate entries. The last three fail for different reasons:
    // no address, a prefix above 32, and a prefix that is not a number.
    const auto parsed =
        ParseDiscoveryInterfaces("127.0.0.1/8, 198.18.0.1/24;bad 1.2.3.4/33 5.6.7.8/x", &rejected);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(FormatIpv4(parsed[0].address), "127.0.0.1");
    EXPECT_EQ(FormatIpv4(parsed[0].netmask), "255.0.0.0");
    EXPECT_EQ(FormatIpv4(parsed[1].netmask), "255.255.255.0");
    EXPECT_EQ(rejected, (std::vector<std::string>{"bad", "1.2.3.4/33", "5.6.7.8/x"}));
}

TEST(DiscoverySettings, AddressWithoutPrefixTakesTheLocalNetmask) {
    // Relies on the loopback interface having its usual /8 netmask.
    const auto parsed = ParseDiscoveryInterfaces("127.0.0.1");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(FormatIpv4(parsed[0].netmask), "255.0.0.0");
}

class DiscoverySettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = std::getenv(kDiscoveryInterfacesVariable)
                     ? std::getenv(kDiscoveryInterfacesVariable)
                     : "";
        hadVariable_ = std::getenv(kDiscoveryInterfacesVariable) != nullptr;
        // Left set, the variable would win over the file and hide what these tests write.
        unsetenv(kDiscoveryInterfacesVariable);
        path_ = std::filesystem::temp_directory_path() /
                ("vorix-discovery-" + std::to_string(::getpid()) + ".ini");
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        if (hadVariable_) {
            setenv(kDiscoveryInterfacesVariable, saved_.c_str(), 1);
        }
        SetDiscoveryInterfaces(std::nullopt);
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the settings are read.
    void WriteSettings(const std::string& text) { std::ofstream(path_) << text; }

    std::filesystem::path path_;
    std::string saved_;
    bool hadVariable_ = false;
};

TEST_F(DiscoverySettingsFile, AbsentMeansEveryInterfaceAndTheVariableWinsOverTheFile) {
    WriteSettings("[Global]\nWebserver_Port=8080\n");
    ReadDiscoverySettings(path_.string());
    EXPECT_FALSE(DiscoveryInterfaces().has_value());

    // Section and key match without regard to case, and blanks around the equals sign are dropped.
    WriteSettings("[global]\ndiscovery_interfaces = 198.18.0.1/24\n");
    ReadDiscoverySettings(path_.string());
    ASSERT_TRUE(DiscoveryInterfaces().has_value());
    EXPECT_EQ(FormatIpv4(DiscoveryInterfaces()->at(0).address), "198.18.0.1");

    setenv(kDiscoveryInterfacesVariable, "127.0.0.1/8", 1);
    ReadDiscoverySettings(path_.string());
    EXPECT_EQ(FormatIpv4(DiscoveryInterfaces()->at(0).address), "127.0.0.1");
}

TEST_F(DiscoverySettingsFile, ASettingThatNamesNothingUsableScansNothing) {
    WriteSettings("[Global]\nDiscovery_Interfaces=eth0\n");
    ReadDiscoverySettings(path_.string());
    // The interface name is not an address and gets rejected, but the setting still counts as
    // present, so it does not fall back to every interface.
    ASSERT_TRUE(DiscoveryInterfaces().has_value());
    EXPECT_TRUE(DiscoveryInterfaces()->empty());
}

}  // namespace
}  // namespace vorix
