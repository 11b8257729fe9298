/*
 * Pins down how vorixctl turns its words into values: options, seconds, bounded numbers, DMX
 * assignments and mode names, and how it counts missing replies. Most tests walk a table of inputs
 * and expected results in one loop, with a trace or message naming the row that failed. A refusal
 * shows as an empty optional or as false with an error text, of which the tables compare only a
 * telling part. The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vorixctl/Arguments.h"
#include "vorixctl/LinkStatistics.h"
#include "vorixctl/ModeNames.h"

namespace vorix::ctl {
namespace {

TEST(CommandArguments, OptionsAndPositionalArguments) {
    // Leaves out info and autotrig despite its name. The row that expects '--info' to be unknown
    // depends on that.
    const AcceptedOptions everything{.json = true, .all = true, .force = true, .seconds = true};
    // The fields after ok serve one outcome each: positional and durationMs are compared only for
    // accepted rows, errorPart only for refused ones.
    struct Case {
        std::vector<std::string> arguments;
        AcceptedOptions accepted;
        bool ok;
        std::vector<std::string> positional;
        std::optional<uint32_t> durationMs;
        const char* errorPart;
    };
    // Options may stand before, between or after the positional words. --force takes no value, so
    // the "dmx" behind it stays positional, while --seconds takes its value from the next word or
    // after '='; "--seconds=0.25" gives 250 ms. An option that the command does not accept gets
    // the same "unknown option" as one that does not exist.
    const Case cases[] = {
        {{"Left", "--force", "dmx"}, everything, true, {"Left", "dmx"}, std::nullopt, ""},
        {{"--seconds", "2", "A", "B"}, everything, true, {"A", "B"}, 2000, ""},
        {{"--seconds=0.25", "A"}, everything, true, {"A"}, 250, ""},
        {{"A", "--seconds"}, everything, false, {}, std::nullopt, "--seconds needs a number"},
        {{"--seconds", "0"}, everything, false, {}, std::nullopt, "bad --seconds value '0'"},
        {{"--seconds", "x"}, everything, false, {}, std::nullopt, "bad --seconds value 'x'"},
        {{"--seconds=1", "--seconds=2"}, everything, false, {}, std::nullopt, "given twice"},
        {{"--json", "--json"}, everything, false, {}, std::nullopt, "given twice"},
        {{"--json"}, {.force = true}, false, {}, std::nullopt, "unknown option '--json'"},
        {{"--seconds", "1"}, {.json = true}, false, {}, std::nullopt, "unknown option"},
        {{"--frobnicate"}, everything, false, {}, std::nullopt, "unknown option '--frobnicate'"},
        {{"show.ini", "--info"}, {.info = true}, true, {"show.ini"}, std::nullopt, ""},
        {{"--info"}, everything, false, {}, std::nullopt, "unknown option '--info'"},
        {{"--info", "--info"}, {.info = true}, false, {}, std::nullopt, "given twice"},
        // A single dash is not an option: it could be a device name.
        {{"-x"}, everything, true, {"-x"}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        CommandArguments parsed;
        std::string error;
        // A wrong outcome ends the whole test here, so the rows after it do not run.
        ASSERT_EQ(ParseCommandArguments(c.arguments, c.accepted, parsed, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(parsed.positional, c.positional);
            EXPECT_EQ(parsed.durationMs, c.durationMs);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

TEST(CommandArguments, FlagsAreReported) {
    CommandArguments parsed;
    std::string error;
    ASSERT_TRUE(ParseCommandArguments({"--all", "--json", "--force", "--autotrig"},
                                      {.json = true, .all = true, .force = true, .autotrig = true},
                                      parsed, error));
    EXPECT_TRUE(parsed.json);
    EXPECT_TRUE(parsed.all);
    EXPECT_TRUE(parsed.force);
    EXPECT_TRUE(parsed.autotrig);
    // The same option is refused as soon as the command does not accept it. parsed still comes
    // from the call above, so only the result and the error are checked.
    EXPECT_FALSE(ParseCommandArguments({"--autotrig"}, {.json = true}, parsed, error));
    EXPECT_EQ(error, "unknown option '--autotrig'");
}

TEST(ParseSeconds, DecimalSecondsToMilliseconds) {
    // Accepted values lie above 0 and go up to 86400 seconds, with at most three decimals: "2.125"
    // gives 2125, while "1.2345" is refused rather than rounded. Signs, exponents, blanks and a
    // point without digits behind it are refused. 4294967296 is 2 to the power of 32, which would
    // wrap to 0 in 32 bits.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"1", 1000},
        {"0.5", 500},
        {".25", 250},
        {"2.125", 2125},
        {"86400", 86400000},
        {"86401", std::nullopt},
        {"0", std::nullopt},
        {"0.000", std::nullopt},
        {"1.2345", std::nullopt},
        {"1.", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"4294967296", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // The quotes make an empty text or a leading blank visible in the failure message.
        EXPECT_EQ(ParseSeconds(text), expected) << "'" << text << "'";
    }
}

TEST(ParseUnsigned, DigitsWithinTheLimit) {
    // The limit itself is accepted and the next number is not. Only plain decimal digits count, so
    // "-0" is refused for its sign although its value would fit, and the last row does not even
    // fit in 32 bits.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"0", 0},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"+1", std::nullopt},
        {"-0", std::nullopt},
        {"1 ", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseUnsigned(text, 65535), expected) << "'" << text << "'";
    }
}

TEST(ParseDmxAssignment, ChannelsOneTo512ValuesToByte) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t channel;
        uint8_t value;
    };
    // Both ranges are tried on either side of their ends: channels 0, 1, 512 and 513, values 0,
    // 255 and 256. The zeros in refused rows are fillers and are not compared.
    const Case cases[] = {
        {"1=255", true, 1, 255}, {"512=0", true, 512, 0}, {"17=128", true, 17, 128},
        {"0=1", false, 0, 0},    {"513=1", false, 0, 0},  {"1=256", false, 0, 0},
        {"1=", false, 0, 0},     {"=1", false, 0, 0},     {"1=-1", false, 0, 0},
        {"1==2", false, 0, 0},   {"1:2", false, 0, 0},    {" 1=2", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DmxAssignment> assignment = ParseDmxAssignment(c.text);
        // Must be an ASSERT, because the lines below dereference the optional.
        ASSERT_EQ(assignment.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(assignment->channel, c.channel);
            EXPECT_EQ(assignment->value, c.value);
        }
    }
}

TEST(BuildDmxValues, ChannelNumberIsTheIndexAndTheRestIsZero) {
    std::array<uint8_t, kDmxValueCount> values;
    // Filled with a value that no assignment uses, so a slot that BuildDmxValues fails to clear
    // shows up as 9.
    values.fill(9);
    std::string error;
    ASSERT_TRUE(BuildDmxValues({"1=255", "512=7", "100=1"}, values, error)) << error;
    for (size_t i = 0; i < values.size(); ++i) {
        // Slot 0 belongs to no channel and must be 0 as well. With the channel as index, channel
        // 512 lies in the 513th slot.
        const uint8_t expected = i == 1 ? 255 : i == 512 ? 7 : i == 100 ? 1 : 0;
        EXPECT_EQ(values[i], expected) << i;
    }
}

TEST(BuildDmxValues, RefusesWhatWouldBeLostOrMeaningless) {
    // A repeated channel is an error instead of the last value winning. One bad word refuses the
    // whole list even after a good one, and so does an empty list.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"5=1", "5=2"}, "DMX channel 5 given twice"},
        {{"5=1", "x"}, "bad DMX assignment 'x'"},
        {{}, "no CHANNEL=VALUE"},
    };
    for (const auto& [assignments, errorPart] : cases) {
        std::array<uint8_t, kDmxValueCount> values;
        std::string error;
        EXPECT_FALSE(BuildDmxValues(assignments, values, error));
        EXPECT_NE(error.find(errorPart), std::string::npos) << error;
    }
}

TEST(ModeRecord, EveryModeAsksForItsStateAndNothingElse) {
    struct Case {
        const char* name;
        uint16_t targetState;
        uint16_t networkMode;
    };
    // Only "network" and "dip" expect networkMode 1; the others expect 0.
    const Case cases[] = {
        {"network", 1, 1},          {"dmx", 2, 0},
        {"sound-to-light", 3, 0},   {"demo", 6, 0},
        {"ilda-transmitter", 8, 0}, {"ilda-receiver", 9, 0},
        {"ilda-thru", 11, 0},       {"expert", 14, 0},
        {"dip", 0xFFFF, 1},
    };
    // Ties the table to the program's list: a mode added there fails the test until it gets a row
    // here.
    ASSERT_EQ(ModeChoices().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ControlRecord> record = ModeRecord(c.name);
        ASSERT_TRUE(record.has_value());
        // Starts from the defaults and changes two fields, so the comparison of whole records also
        // catches a mode that sets something else.
        ControlRecord expected;
        expected.targetState = c.targetState;
        expected.networkMode = c.networkMode;
        EXPECT_EQ(*record, expected);
    }
    for (const ModeChoice& choice : ModeChoices()) {
        EXPECT_TRUE(ModeRecord(choice.name).has_value()) << choice.name;
    }
    // Names must match exactly: upper case or a trailing blank makes them unknown.
    for (const char* unknown : {"DMX", "sampler", "", "network "}) {
        EXPECT_FALSE(ModeRecord(unknown).has_value()) << unknown;
    }
}

TEST(MissingReplies, RequestsLessReceivedNeverBelowZero) {
    // In the second row a plain unsigned 7 - 10 would wrap to 4294967293, so the result has to
    // stop at 0. The last row shows that the full 32-bit range passes unchanged.
    const std::tuple<uint32_t, uint32_t, uint32_t> cases[] = {
        {10, 7, 3}, {7, 10, 0}, {0, 0, 0}, {0xFFFFFFFF, 0, 0xFFFFFFFF}};
    for (const auto& [requests, received, missing] : cases) {
        EXPECT_EQ(MissingReplies(requests, received), missing) << requests << " " << received;
    }
}

}  // namespace
}  // namespace vorix::ctl
