// Settings by key and their backup file: every key reaches its own field and only that one,
// values take the Settings page's limits, and a backup keeps every byte of the record.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "devicelink/ByteOrder.h"
#include "devicelink/ConfigBlock.h"
#include "maintenance/DataSetControls.h"
#include "maintenance/SettingKeys.h"
#include "maintenance/SettingsBackup.h"

namespace vorix::maintenance {
namespace {

using Record = std::array<uint8_t, kConfigBlockSize>;

// A sealed record with every field at a plain value and some bytes the program does not
// interpret.
Record SampleRecord() {
    // Starts from zeros, so bytes not set below are known as well.
    Record record{};
    PutU32(record.data() + 8, 41);
    PutU32(record.data() + 12, 1700000000);
    PutU16(record.data() + 34, 0x0F | 0xF0 | 0x300);  // every source list at its first item
    // Two values share this word: 20 in the low six bits and 25 from bit 6 up. The shift binds
    // before the OR, giving 20 + 1600 = 1620.
    PutU16(record.data() + 36, 20 | 25 << 6);
    record[40] = 0x08;
    record[53] = 255;
    PutU16(record.data() + 936, 59);
    record[354] = 0x7C;  // LED mode and converter choice at their first items
    // Copies the 10 characters without a terminator; the zeroed record already has a zero after
    // them.
    std::memcpy(record.data() + 272, "Stage left", 10);
    // This byte and the one at 2000 are markers that the backup test looks for after an edit.
    record[1000] = 0xA5;
    record[2000] = 0x5A;
    // Sealing comes last. A test that changes bytes afterwards has to seal the record again.
    SealConfigBlock(record.data());
    return record;
}

// The controls after the values went through the page's store and show again.
DataSetControls StoredAndShown(const DataSetControls& controls, Record record) {
    // The record is taken by value, so each call stores into a fresh copy and the caller's sample
    // stays as it was. The MAC bytes are only an argument here; nothing looks at them afterwards.
    uint8_t mac[6] = {};
    StoreControls(controls, record.data(), mac);
    return ControlsOf(record.data());
}

// A value of the key's kind that the sample record does not hold.
std::string OtherValue(const SettingKey& key, const DataSetControls& controls) {
    // A new kind needs a case here. Without one the function returns an empty string.
    switch (key.kind) {
        case SettingKind::Text:
            return "Edited";
        case SettingKind::Number:
            return "12";
        case SettingKind::Address:
            return "198.18.1.3";
        case SettingKind::Flag:
            return key.get(controls) == "true" ? "false" : "true";
        case SettingKind::Choice:
            // The last item differs from the stored one because the sample record holds its
            // choices at their first items. A list with a single item would fail the caller's
            // check.
            return key.items.back();
    }
    return {};
}

// Edits one key at a time, stores the result into a copy of the record and reads all keys back
// from its bytes. Two keys that share bits by mistake show up here, which comparing the edited
// controls alone would not reveal.
TEST(SettingKeys, EveryWritableKeyStoresIntoItsOwnFieldOnly) {
    const Record record = SampleRecord();
    const DataSetControls before = ControlsOf(record.data());
    for (const SettingKey& key : SettingKeys()) {
        if (!key.writable) {
            continue;
        }
        SCOPED_TRACE(key.name);
        const std::string value = OtherValue(key, before);
        // If the value were the one already stored, the test would pass even when nothing was
        // written.
        ASSERT_NE(value, key.get(before));
        DataSetControls edited = before;
        std::string error;
        ASSERT_TRUE(ApplySetting(key, value, edited, error)) << error;
        const DataSetControls after = StoredAndShown(edited, record);
        EXPECT_EQ(key.get(after), value);
        for (const SettingKey& other : SettingKeys()) {
            // Keys are told apart by address, which works only while SettingKeys() hands out the
            // same objects on each call.
            if (&other != &key) {
                EXPECT_EQ(other.get(after), other.get(before)) << other.name << " changed too";
            }
        }
    }
}

TEST(SettingKeys, ValuesTakeThePageLimitsOrAreRefused) {
    struct Case {
        const char* key;
        std::string value;
        bool accepted;
        std::string stored;  // accepted: the value read back
    };
    // A number out of range is accepted but reads back changed: 513 becomes 1 for the DMX address,
    // and 2000 becomes 1024 for the stripe length. Malformed numbers and addresses are refused.
    // Choices match in any case and read back in the list's own spelling, so "5MIN" returns
    // "5min". Text that is too long is cut, here from 40 characters to 32.
    const Case cases[] = {
        {"expert_dmx_address", "512", true, "512"},
        {"expert_dmx_address", "513", true, "1"},
        {"expert_dmx_address", "0", true, "1"},
        {"artnet_universe", "32768", true, "32768"},
        {"artnet_universe", "-1", true, "0"},
        {"dmx2artnet_universe", "32769", true, "0"},
        {"ws2811_universe", "40000", true, "1"},
        {"sd_scan_speed", "4", true, "20"},
        {"sd_scan_speed", "61", true, "20"},
        {"stripe_length", "6", true, "4"},
        {"stripe_length", "2000", true, "1024"},
        {"user_string2", std::string(40, 'x'), true, std::string(32, 'x')},
        {"user_serial1", "123456789", true, "12345678"},
        {"expert_mode", "ilda bridge receiver (internal ip)", true,
         "ILDA bridge receiver (Internal IP)"},
        {"bridge_watchdog", "5MIN", true, "5min"},
        {"autostart_file", "off", true, "OFF"},
        {"dj_mode", "On", true, "true"},
        {"art_poll_reply", "1", true, "true"},
        {"ip_address", "198.18.1.20", true, "198.18.1.20"},
        {"artnet_universe", "12a", false, ""},
        {"artnet_universe", "", false, ""},
        {"ip_address", "1.2.3.256", false, ""},
        {"ip_address", "1.2.3.-1", false, ""},
        {"gateway", "1.2.3", false, ""},
        {"dj_mode", "maybe", false, ""},
        {"sd_frame_rate", "30", false, ""},
        {"autostart_file", "33", false, ""},
        {"number_of_writes", "5", false, ""},
        {"led_mode", "standard blinker", false, ""},
        {"ilda_enabled", "true", false, ""},
    };
    const Record record = SampleRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const SettingKey* key = FindSettingKey(c.key);
        ASSERT_NE(key, nullptr);
        DataSetControls controls = ControlsOf(record.data());
        std::string error;
        ASSERT_EQ(ApplySetting(*key, c.value, controls, error), c.accepted) << error;
        if (c.accepted) {
            // Read back after storing, so a limit may be applied by ApplySetting or by
            // StoreControls; the test accepts either.
            EXPECT_EQ(key->get(StoredAndShown(controls, record)), c.stored);
        } else {
            // A refusal has to name the key, so that the user can find the setting.
            EXPECT_NE(error.find(c.key), std::string::npos) << error;
        }
    }
}

TEST(SettingsBackup, KeepsEveryByteOfTheRecordAndTheIdentity) {
    SettingsBackup backup;
    backup.deviceId = "7C7E0000:00000000:00000001";
    // The name holds a backslash followed by the letter n, which must not come back as a newline,
    // and also a real newline and two unprintable bytes.
    constexpr char kName[] = "Odd\\name\n\x01\xFF";
    backup.name = std::string(kName, sizeof kName - 1);
    backup.unixTime = 1797447774;
    backup.record = SampleRecord();
    // Text fields hold any byte: they must come back as they were.
    constexpr char kText[] = "tab\there=back\\slash\xC3\xA9";
    // These 21 bytes include an equals sign, which also separates key from value in the file, so a
    // line must not be split at a later one.
    std::memcpy(backup.record.data() + 304, kText, sizeof kText - 1);
    // The text was changed after SampleRecord had sealed the record.
    SealConfigBlock(backup.record.data());

    SettingsBackup read;
    std::string error;
    ASSERT_TRUE(ParseSettingsBackup(FormatSettingsBackup(backup), read, error)) << error;
    EXPECT_EQ(read.deviceId, backup.deviceId);
    EXPECT_EQ(read.name, backup.name);
    EXPECT_EQ(read.unixTime, backup.unixTime);
    EXPECT_TRUE(read.record == backup.record);
    Record record{};
    // BackupRecord combines the stored record with the key lines. With nothing edited, writing the
    // keys back must not change a single byte.
    ASSERT_TRUE(BackupRecord(read, record.data(), error)) << error;
    EXPECT_TRUE(record == backup.record) << "an unedited backup must restore byte for byte";
}

TEST(SettingsBackup, AnEditedKeyWinsOverTheRecord) {
    SettingsBackup backup;
    backup.deviceId = "7C7E0000:00000000:00000001";
    backup.record = SampleRecord();
    std::string text = FormatSettingsBackup(backup);
    const std::string line = "\nstripe_length=240\n";
    // The leading newline ties the match to the start of a line, so a longer key with the same
    // ending is not found instead.
    const size_t at = text.find("\nstripe_length=");
    ASSERT_NE(at, std::string::npos);
    // Replaces the old line with both its newlines. For a two-digit value the second newline is at
    // + 17, so 18 characters go. The search starts at + 1 to pass over the first newline.
    text.replace(at, text.find('\n', at + 1) - at + 1, line);

    SettingsBackup read;
    std::string error;
    ASSERT_TRUE(ParseSettingsBackup(text, read, error)) << error;
    Record record{};
    ASSERT_TRUE(BackupRecord(read, record.data(), error)) << error;
    EXPECT_EQ(FindSettingKey("stripe_length")->get(ControlsOf(record.data())), "240");
    // No key line carries the marker bytes, so they can only come from the stored record.
    EXPECT_EQ(record[1000], 0xA5);
    EXPECT_EQ(record[2000], 0x5A);
}

TEST(SettingsBackup, RefusesWhatIsNoBackup) {
    SettingsBackup backup;
    backup.deviceId = "7C7E0000:00000000:00000001";
    backup.record = SampleRecord();
    const std::string good = FormatSettingsBackup(backup);
    // Seven is the length of "record=", so this is the position of the first hexadecimal digit.
    const size_t record = good.find("record=") + 7;
    // Works on a copy of the good text. The searched text has to occur in it: replace throws when
    // find returns npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    // Apart from the first two rows, each text is the good backup with one change, so only that
    // change can cause the refusal. The short record loses two digits, which is one byte of 2048.
    // "key twice" works because the good text already has a netmask line.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"plain text", "hello\n", "not a settings backup"},
        {"another format", replaced("VorixNET settings 1", "VorixNET settings 2"), "format="},
        {"short record", std::string(good).erase(record, 2), "2048 bytes"},
        {"not hexadecimal", std::string(good).replace(record, 1, "G"), "2048 bytes"},
        {"unknown key", good + "colour=red\n", "unknown key colour"},
        {"key twice", good + "netmask=255.0.0.0\n", "netmask is given twice"},
        {"no identity", replaced("device_id=7C7E0000:00000000:00000001\n", ""), "device_id"},
        {"bad escape", good + "user_string2=a\\q\n", "escape"},
        {"no equals sign", good + "netmask\n", "not KEY=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsBackup read;
        std::string error;
        EXPECT_FALSE(ParseSettingsBackup(c.text, read, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(SettingsBackup, EscapesEveryByteReversibly) {
    // Takes in byte 0 too, so neither direction may treat the text as zero-terminated.
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string escaped = EscapeSettingText(all);
    for (const char c : escaped) {
        // Bytes from 0x80 up fail this check whether char is signed, where they are negative, or
        // unsigned, where they exceed 0x7F.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(c) << " left raw";
    }
    std::string back;
    ASSERT_TRUE(UnescapeSettingText(escaped, back));
    EXPECT_EQ(back, all);
    // A lone backslash, one hexadecimal digit instead of two, digits that are not hexadecimal, and
    // an unknown escape letter.
    for (const char* bad : {"\\", "\\x4", "\\xZZ", "\\u0041"}) {
        EXPECT_FALSE(UnescapeSettingText(bad, back)) << bad;
    }
}

}  // namespace
}  // namespace vorix::maintenance
