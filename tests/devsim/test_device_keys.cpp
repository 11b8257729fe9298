/*
 * Checks how device settings given as text are documented and parsed. The key table in the README
 * is compared with the one the program generates, so a changed key fails here until the table is
 * regenerated. The other tests run the option that prints the table and the state names through
 * the real parsers and look at the resulting configuration or error text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "devsim/CommandLine.h"
#include "devsim/DeviceKeys.h"

namespace vorix::devsim {
namespace {

// The lines of the README's key table: from its header to the first line that is no table row.
std::string ReadmeKeyTable() {
    // The path is joined by literal concatenation, so VORIX_SOURCE_DIR has to be a string literal.
    // If the file can't be opened the loop never runs and the empty result trips the caller's
    // assertion.
    std::ifstream readme(VORIX_SOURCE_DIR "/devsim/README.md");
    std::string table;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "| Key | Values | Default |") {
            inTable = true;
        } else if (inTable && (line.empty() || line[0] != '|')) {
            break;
        }
        if (inTable) {
            // getline drops the line end, so it is put back; the comparison with DeviceKeyTable()
            // is exact to the character.
            table += line + "\n";
        }
    }
    return table;
}

TEST(DevsimDeviceKeys, ReadmeTableIsTheOneTheParserPrints) {
    const std::string readme = ReadmeKeyTable();
    ASSERT_FALSE(readme.empty()) << "no key table in devsim/README.md";
    EXPECT_EQ(readme, DeviceKeyTable())
        << "regenerate the table with: vorix-devsim --keys-markdown";
}

TEST(DevsimDeviceKeys, KeysMarkdownIsAnOptionOfItsOwn) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--keys-markdown"}, commandLine, error)) << error;
    EXPECT_TRUE(commandLine.keysMarkdown);
    EXPECT_FALSE(commandLine.help);
}

TEST(DevsimDeviceKeys, StatesAreTakenByNameOrNumber) {
    const std::pair<const char*, uint8_t> cases[] = {
        {"network", 1},
        {"dmx", 2},
        {"sound-to-light", 3},
        {"demo", 6},
        {"ilda-transmitter", 8},
        {"ilda-receiver", 9},
        {"ilda-thru", 11},
        {"sampler", 13},
        {"expert", 14},
        {"0", 0},
        {"15", 15},
        {"0x5", 5},
    };
    for (const auto& [text, state] : cases) {
        SCOPED_TRACE(text);
        SimDeviceConfig config = DefaultDeviceConfig(1);
        std::string error;
        ASSERT_TRUE(
            ApplyDeviceSpec(std::string("state=") + text + ",dip-state=" + text, config, error))
            << error;
        EXPECT_EQ(config.state, state);
        EXPECT_EQ(config.dipState, state);
    }
    SimDeviceConfig config = DefaultDeviceConfig(1);
    std::string error;
    // An unknown name must produce the full list of choices, in this order.
    EXPECT_FALSE(ApplyDeviceSpec("state=none", config, error));
    EXPECT_EQ(error,
              "bad device setting 'state=none': expected a number 0..15 or one of network, dmx, "
              "sound-to-light, demo, ilda-transmitter, ilda-receiver, ilda-thru, sampler, expert");
}

}  // namespace
}  // namespace vorix::devsim
