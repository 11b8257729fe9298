#pragma once
// A backup of a device's stored settings as an editable text file: the device's identity and
// name, the time of the backup, the whole record (so that the bytes this program does not
// interpret come back too) and every setting by key. Keys edited in the file win over the
// record when it is restored. Pure: the caller reads and writes the file.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devicelink/ConfigBlock.h"

namespace vorix::maintenance {

struct SettingsBackup {
    std::string deviceId;  // "%08X:%08X:%08X"
    std::string name;      // the device's name when it was backed up
    uint64_t unixTime = 0;
    std::array<uint8_t, kConfigBlockSize> record{};
    // The settings as the file lists them (key, value), in file order.
    std::vector<std::pair<std::string, std::string>> settings;
};

// The file text; the settings are those of the record (backup.settings is not used).
std::string FormatSettingsBackup(const SettingsBackup& backup);

// Reads a file text. False with error for a text that is not such a backup, a record that
// is not 2,048 bytes of hexadecimal, an unknown key or a key given twice. The record's
// integrity is not checked here.
bool ParseSettingsBackup(const std::string& text, SettingsBackup& backup, std::string& error);

// The record the backup stands for: its record, and when a listed setting differs from the
// record's, the settings stored into it as the Settings page stores its controls. False with
// error for a changed shown-only key or a value that does not fit its key.
bool BackupRecord(const SettingsBackup& backup, uint8_t* record, std::string& error);

// Values in the file and in plain output: backslash, control and non-ASCII bytes escaped as
// \\, \n, \r, \t and \xHH, so that every byte of a text field survives.
std::string EscapeSettingText(const std::string& text);
bool UnescapeSettingText(const std::string& text, std::string& out);

}  // namespace vorix::maintenance
