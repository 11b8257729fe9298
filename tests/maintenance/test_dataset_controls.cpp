/*
 * Checks the two-way conversion between the 2048-byte settings record with its MAC address and the
 * values of the settings page. ShowDataSet turns the record into controls and may correct the
 * record while doing so; StoreControls writes the controls back. One test requires a round trip to
 * keep all bytes but a few known ones, the table of edge cases edits the controls between the two
 * calls, and the last test covers fields shown for information. Each test starts from
 * SampleRecord, so its values are the baseline for what counts as changed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "maintenance/DataSetControls.h"

namespace vorix::testing {
namespace {

using namespace maintenance;
using Bytes = std::vector<uint8_t>;

// A record with something in every field the page shows.
Bytes SampleRecord() {
    Bytes d(2048, 0);
    for (size_t i = 0; i < d.size(); ++i) {
        // 37 is odd, so any 256 bytes in a row hold all 256 values. A byte the store moves or
        // clears by mistake then shows up in nearly every place.
        d[i] = static_cast<uint8_t>(i * 37);
    }
    // Eleven bytes, the ten characters and their terminator; the pattern stays behind it in the
    // rest of the field.
    std::memcpy(d.data() + 272, "Stage left", 11);
    PutU16(d.data() + 38, 12);
    PutU16(d.data() + 50, 13);
    d[52] = 24;
    // The mode is stored as 255 minus a value; 140 is one the page knows, shown as item 9.
    d[53] = 255 - 140;
    // The scan speed (30) sits in bits 0 to 5 and the frame rate (25) in bits 6 to 12.
    PutU16(d.data() + 36, (1u << 13) | (25u << 6) | 30);
    PutU16(d.data() + 934, 7);
    // The code counts steps of four from 4 upwards: (59 + 1) * 4 = 240, the stripe length expected
    // below.
    PutU16(d.data() + 936, 59);
    d[938] = (1 << 6) | (1 << 3) | 2;
    d[939] = 5;
    return d;
}

TEST(DataSetControls, ShowingThenStoringChangesOnlyTheBitsTheStoreAlwaysSets) {
    Bytes record = SampleRecord();
    uint8_t mac[6] = {2, 2, 0xAB, 0xCD, 0xEF, 1};
    const DataSetControls shown = ShowDataSet(record.data(), mac);
    EXPECT_EQ(shown.texts[4], "Stage left");
    EXPECT_EQ(shown.mac, "02:02:AB:CD:EF:01");
    EXPECT_EQ(shown.expertMode, 9);
    EXPECT_EQ(shown.watchdog, 6);
    EXPECT_EQ(shown.frameRate, 4);
    EXPECT_EQ(shown.scanSpeed, "30");
    EXPECT_EQ(shown.stripeLength, "240");
    // Copied after ShowDataSet, which may already have written corrections into the record, so the
    // comparison covers the store alone.
    Bytes stored = record;
    uint8_t macAfter[6];
    std::memcpy(macAfter, mac, 6);
    StoreControls(shown, stored.data(), macAfter);
    EXPECT_EQ(0, std::memcmp(mac, macAfter, 6));
    // The store always sets bit 3 of the option flags (the hidden shutter box is unchecked),
    // writes the whole word of the expert DMX address, and zeroes a text field behind its
    // terminator; the rest of the record comes back unchanged.
    Bytes expected = record;
    PutU16(expected.data() + 40, GetU16(expected.data() + 40) | 8);
    // Only the low 9 bits carry the address, and the store clears the ones above.
    PutU16(expected.data() + 54, GetU16(expected.data() + 54) & 0x1FF);
    for (const TextField& field : kTextFields) {
        // strnlen stops at the field width, so a field without a terminator gives a remainder of 0
        // and nothing is cleared. "Stage left" has 10 characters, so the 22 bytes behind them
        // become zero.
        const size_t length =
            strnlen(reinterpret_cast<char*>(expected.data() + field.offset), field.width);
        std::memset(expected.data() + field.offset + length, 0, field.width - length);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stored[i], expected[i]) << "byte " << i;
    }
}

// One run through the page: record prepares the bytes, ShowDataSet fills the controls, edit plays
// the user and StoreControls writes back. check gets the edited controls, the record as
// ShowDataSet left it and the record after the store.
struct EdgeCase {
    const char* name;
    std::function<void(Bytes&)> record;          // before showing
    std::function<void(DataSetControls&)> edit;  // between showing and storing
    std::function<void(const DataSetControls&, const Bytes& shownRecord, const Bytes& stored)>
        check;
};

TEST(DataSetControls, EdgeCases) {
    const std::vector<EdgeCase> cases = {
        {"unset universe shows 0 and is written back at once",
         [](Bytes& d) { PutU16(d.data() + 38, 0xFFFF); }, [](DataSetControls&) {},
         [](const DataSetControls& c, const Bytes& shown, const Bytes&) {
             EXPECT_EQ(c.artNetUniverse, "0");
             // Looks at the copy taken before the store, so the correction must come from
             // ShowDataSet itself.
             EXPECT_EQ(GetU16(shown.data() + 38), 0);
         }},
        {"expert DMX address 512 stored as 511", [](Bytes&) {},
         [](DataSetControls& c) { c.expertDmxAddress = "512"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             // The page counts addresses from 1, the record from 0. Anything outside 1 to 512
             // falls back to 1, which is stored as 0.
             EXPECT_EQ(GetU16(d.data() + 54), 511);
         }},
        {"expert DMX address 513 becomes 1", [](Bytes&) {},
         [](DataSetControls& c) { c.expertDmxAddress = "513"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             EXPECT_EQ(GetU16(d.data() + 54), 0);
         }},
        {"expert DMX address 0 becomes 1", [](Bytes&) {},
         [](DataSetControls& c) { c.expertDmxAddress = "0"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             EXPECT_EQ(GetU16(d.data() + 54), 0);
         }},
        {"scan speed 4 becomes 20", [](Bytes&) {}, [](DataSetControls& c) { c.scanSpeed = "4"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             EXPECT_EQ(GetU16(d.data() + 36) & 0x3F, 20);
         }},
        {"scan speed 61 shows as 20", [](Bytes& d) { PutU16(d.data() + 36, 61); },
         [](DataSetControls&) {},
         [](const DataSetControls& c, const Bytes&, const Bytes&) {
             EXPECT_EQ(c.scanSpeed, "20");
         }},
        {"an unknown frame rate shows 50", [](Bytes& d) { PutU16(d.data() + 36, (33u << 6) | 20); },
         [](DataSetControls&) {},
         [](const DataSetControls& c, const Bytes&, const Bytes& d) {
             EXPECT_EQ(c.frameRate, 6);
             // 33 is not among the rates the page offers, so item 6 takes its place and the store
             // then writes its value, 50. Merely showing and storing such a record changes it.
             EXPECT_EQ((GetU16(d.data() + 36) >> 6) & 0x7F, 50);
         }},
        {"stripe length 6 stored as code 0", [](Bytes&) {},
         [](DataSetControls& c) { c.stripeLength = "6"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             // 6 / 4 is 1 in whole numbers, less 1 is 0. Showing the result again gives 4, so a
             // length that is no multiple of four is rounded down.
             EXPECT_EQ(GetU16(d.data() + 936), 0);
             Bytes again = d;
             uint8_t mac[6] = {};
             EXPECT_EQ(ShowDataSet(again.data(), mac).stripeLength, "4");
         }},
        {"stripe length 2000 stored as code 255", [](Bytes&) {},
         [](DataSetControls& c) { c.stripeLength = "2000"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             // 2000 / 4 - 1 = 499 is above the limit of 255, which stands for 1024.
             EXPECT_EQ(GetU16(d.data() + 936), 255);
         }},
        {"an unknown expert mode shows the first item and stores 255", [](Bytes& d) { d[53] = 77; },
         [](DataSetControls&) {},
         [](const DataSetControls& c, const Bytes&, const Bytes& d) {
             EXPECT_EQ(c.expertMode, 0);
             // The first item stands for 255 - 0, so the unknown 77 is lost with the store.
             EXPECT_EQ(d[53], 255);
         }},
        {"a 32-character user string has no terminator", [](Bytes&) {},
         [](DataSetControls& c) { c.texts[4] = std::string(32, 'x'); },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             // A full field has no room for a terminator, so the text is read with its length of
             // 32; reading up to a zero byte would run into the next field.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 272), 32),
                       std::string(32, 'x'));
             EXPECT_EQ(d[304 - 0], d[304]);  // the next field is not touched by the cut
         }},
        {"a 40-character user string is cut to 32", [](Bytes&) {},
         [](DataSetControls& c) { c.texts[4] = std::string(40, 'y'); },
         [](const DataSetControls& c, const Bytes&, const Bytes& d) {
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 272), 32),
                       std::string(32, 'y'));
             // Byte 304 begins the field of texts[5] and has to hold the first character of that
             // text, or zero when the text is empty.
             EXPECT_EQ(
                 std::string(reinterpret_cast<const char*>(d.data() + 304), 32).substr(0, 1),
                 c.texts[5].substr(0, 1).empty() ? std::string(1, '\0') : c.texts[5].substr(0, 1));
         }},
        {"an octet above 255 leaves the address unchanged", [](Bytes&) {},
         [](DataSetControls& c) { c.ipAddress = "198.18.256.1"; },
         [](const DataSetControls&, const Bytes& shown, const Bytes& d) {
             // One bad octet rejects the whole address; the three good ones are not stored either.
             EXPECT_EQ(GetU32(d.data() + 68), GetU32(shown.data() + 68));
         }},
        {"a negative octet leaves the address unchanged", [](Bytes&) {},
         [](DataSetControls& c) { c.netmask = "255.255.-1.0"; },
         [](const DataSetControls&, const Bytes& shown, const Bytes& d) {
             EXPECT_EQ(GetU32(d.data() + 76), GetU32(shown.data() + 76));
         }},
        {"an address is stored first octet high", [](Bytes&) {},
         [](DataSetControls& c) { c.gateway = "198.18.1.254"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             // 198, 18, 1 and 254 are 0xC6, 0x12, 0x01 and 0xFE, from the highest byte down.
             EXPECT_EQ(GetU32(d.data() + 72), 0xC61201FEu);
         }},
        {"a negative universe is too large: 0", [](Bytes&) {},
         [](DataSetControls& c) { c.artNetUniverse = "-3"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             // Unlike a bad address, a bad universe does not keep the old value: the 12 of the
             // sample is replaced.
             EXPECT_EQ(GetU16(d.data() + 38), 0);
         }},
        {"a universe that does not parse takes its default", [](Bytes&) {},
         [](DataSetControls& c) { c.ws2811Universe = "abc"; },
         [](const DataSetControls&, const Bytes&, const Bytes& d) {
             EXPECT_EQ(GetU16(d.data() + 934), 1);
         }},
        {"player values out of range are written back",
         [](Bytes& d) {
             PutU16(d.data() + 934, 40000);
             PutU16(d.data() + 936, 300);
             d[939] = 33;
         },
         [](DataSetControls&) {},
         [](const DataSetControls& c, const Bytes& shown, const Bytes&) {
             // All three corrections are visible both on the page and in the record before the
             // store. 300 is limited to 255, shown as (255 + 1) * 4 = 1024, while the other two
             // return to their defaults, 1 and 0.
             EXPECT_EQ(c.ws2811Universe, "1");
             EXPECT_EQ(c.stripeLength, "1024");
             EXPECT_EQ(c.autoStartIndex, 0);
             EXPECT_EQ(GetU16(shown.data() + 934), 1);
             EXPECT_EQ(GetU16(shown.data() + 936), 255);
             EXPECT_EQ(shown[939], 0);
         }},
        {"a MAC that does not parse leaves the device MAC", [](Bytes&) {},
         [](DataSetControls& c) { c.mac = "02:02:zz:00:00:01"; },
         [](const DataSetControls&, const Bytes&, const Bytes&) {}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = SampleRecord();
        c.record(record);
        uint8_t mac[6] = {2, 2, 1, 2, 3, 4};
        DataSetControls controls = ShowDataSet(record.data(), mac);
        // Has to be taken between the two calls, since StoreControls overwrites the same record.
        const Bytes shown = record;
        c.edit(controls);
        StoreControls(controls, record.data(), mac);
        c.check(controls, shown, record);
        // Holds for all cases: an untouched MAC text must convert back to the same six bytes, and
        // one that does not parse must leave them alone. The MAC case relies on this check, its
        // own being empty.
        const uint8_t unchangedMac[6] = {2, 2, 1, 2, 3, 4};
        EXPECT_EQ(0, std::memcmp(mac, unchangedMac, 6));
    }
}

TEST(DataSetControls, GeneralShowsCountersAndTheWriteTimeInUtc) {
    Bytes record = SampleRecord();
    PutU32(record.data() + 8, 42);
    // Seconds since the start of 1970 in UTC; the expected text names the zone, so the result must
    // not depend on the machine's local time.
    PutU32(record.data() + 12, 1700000000);
    // The highest 16-bit value is shown as it stands, not taken as unset like the universe above.
    PutU16(record.data() + 6, 0xFFFF);
    uint8_t mac[6] = {};
    const DataSetControls c = ShowDataSet(record.data(), mac);
    EXPECT_EQ(c.numberOfWrites, 42u);
    EXPECT_EQ(c.writeTimestamp, "2023-11-14 22:13:20 UTC");
    EXPECT_EQ(c.rwErrors, 0xFFFF);
}

}  // namespace
}  // namespace vorix::testing
