/*
 * Writes a device's stored settings as editable KEY=VALUE text, reads such text back and builds
 * the record to restore from it. FormatSettingsBackup takes the setting lines from the record
 * itself, ParseSettingsBackup collects edited lines without applying them, and BackupRecord then
 * stores those whose text differs from what the record yields. Parsing must therefore succeed
 * before BackupRecord is called. The escape pair keeps a value on one line, so the parser can work
 * line by line.
 */
#include "maintenance/SettingsBackup.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>

#include "maintenance/DataSetControls.h"
#include "maintenance/HexDigit.h"
#include "maintenance/SettingKeys.h"

namespace vorix::maintenance {
namespace {

constexpr char kFormat[] = "VorixNET settings 1";

std::string UtcText(uint64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// Decodes two digits per byte, high half first: "A5" gives 10 << 4 | 5 = 165. The length is tested
// first, so the indexing stays inside the text. A bad digit further on leaves the bytes before it
// already written, so the record is not usable after false.
bool ParseRecord(const std::string& hex, std::array<uint8_t, kConfigBlockSize>& record) {
    if (hex.size() != 2 * kConfigBlockSize) {
        return false;
    }
    for (size_t i = 0; i < kConfigBlockSize; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        record[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

}  // namespace

std::string EscapeSettingText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Unsigned, because a plain char may be signed: 0xE9 would then be negative, pass the test
        // below 0x20 for the wrong reason and print as FFFFFFE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Four characters such as \xE9 and the terminator fill the five bytes exactly.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Inverse of EscapeSettingText. The two arguments must be different strings, since out is cleared
// before text is read. After false, out holds the part decoded before the bad escape.
bool UnescapeSettingText(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Moves on to the character after the backslash; a backslash that ends the text has none
        // and is refused.
        if (++i == text.size()) {
            return false;
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Exactly two digits are needed, and a missing one counts as a bad digit. For \x41
                // the index stands on the x; adding 2 puts it on the 1, and the loop's own step
                // then leaves the escape.
                const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    return false;
                }
                out += static_cast<char>(high << 4 | low);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

std::string FormatSettingsBackup(const SettingsBackup& backup) {
    std::string text =
        "# Stored settings of a Vorix interface. Edit the settings below and restore with\n"
        "# vorixctl settings DEVICE restore FILE; the record carries the rest.\n";
    // Has to stay the first line that is neither blank nor a comment, because the parser refuses
    // the text otherwise.
    text += std::string("format=") + kFormat + "\n";
    text += "device_id=" + EscapeSettingText(backup.deviceId) + "\n";
    text += "name=" + EscapeSettingText(backup.name) + "\n";
    text += "time=" + UtcText(backup.unixTime) + "\n";
    text += "unix_time=" + std::to_string(backup.unixTime) + "\n";
    text += "record=";
    for (const uint8_t byte : backup.record) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += hex;
    }
    text += "\n";
    // The same getters on the same record serve as the baseline in BackupRecord, so a line left
    // unedited compares equal there.
    const DataSetControls controls = ControlsOf(backup.record.data());
    for (const SettingKey& key : SettingKeys()) {
        text += std::string(key.name) + "=" + EscapeSettingText(key.get(controls)) + "\n";
    }
    return text;
}

// Starts from an empty backup and fills it line by line, so after false it may hold the lines read
// before the bad one.
bool ParseSettingsBackup(const std::string& text, SettingsBackup& backup, std::string& error) {
    backup = SettingsBackup{};
    std::istringstream lines(text);
    std::string line;
    bool format = false;
    bool record = false;
    std::set<std::string> seen;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // A file saved with CRLF line ends leaves a carriage return here. One that belongs to a
        // value is written as \r by the escaping and is not touched.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them: name=A=B
        // gives the value A=B.
        const size_t equals = line.find('=');
        const std::string where = "line " + std::to_string(number) + ": ";
        // Until the format line is accepted, other lines get this message, so a foreign file is
        // named as such and not blamed for one bad line.
        if (!format && (equals == std::string::npos || line.substr(0, equals) != "format")) {
            error = "not a settings backup (it does not start with format=" + std::string(kFormat) +
                    ")";
            return false;
        }
        if (equals == std::string::npos) {
            error = where + "not KEY=VALUE";
            return false;
        }
        const std::string key = line.substr(0, equals);
        std::string value;
        if (!UnescapeSettingText(line.substr(equals + 1), value)) {
            error = where + "a bad escape in the value of " + key;
            return false;
        }
        // Covers the format and time lines too, not just the setting keys.
        if (!seen.insert(key).second) {
            error = where + key + " is given twice";
            return false;
        }
        if (!format) {
            if (key != "format" || value != kFormat) {
                error =
                    "not a settings backup (it does not start with format=" + std::string(kFormat) +
                    ")";
                return false;
            }
            format = true;
        } else if (key == "device_id") {
            backup.deviceId = value;
        } else if (key == "name") {
            backup.name = value;
        } else if (key == "time") {
            // For the reader; unix_time is the time.
        } else if (key == "unix_time") {
            // The conversion stops at the first character that is no digit, so 12x leaves end on
            // the x. An empty value leaves end on the terminator and needs its own test.
            char* end = nullptr;
            backup.unixTime = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != 0) {
                error = where + "unix_time is not a number";
                return false;
            }
        } else if (key == "record") {
            if (!ParseRecord(value, backup.record)) {
                error = where + "the record is not 2048 bytes in hexadecimal";
                return false;
            }
            record = true;
        } else if (FindSettingKey(key) != nullptr) {
            // Kept as text, in file order; whether the value fits its key is decided in
            // BackupRecord. The lookup also guarantees that BackupRecord finds the key again.
            backup.settings.emplace_back(key, value);
        } else {
            error = where + "unknown key " + key;
            return false;
        }
    }
    if (!format) {
        error = "not a settings backup (empty)";
        return false;
    }
    // Checked after the last line because the keys after format may come in any order. The name
    // and the times may be missing and keep their defaults.
    if (!record || backup.deviceId.empty()) {
        error = record ? "the backup names no device_id" : "the backup holds no record";
        return false;
    }
    return true;
}

// The names in backup.settings must be known keys, as the parser ensures, because the lookup
// result is dereferenced directly. When an edit is refused, record already holds the backup's
// unedited bytes.
bool BackupRecord(const SettingsBackup& backup, uint8_t* record, std::string& error) {
    std::memcpy(record, backup.record.data(), kConfigBlockSize);
    // The baseline stays untouched while edits gather in a second copy, so a line is compared with
    // the record and not with earlier edits.
    const DataSetControls stored = ControlsOf(record);
    DataSetControls edited = stored;
    bool changed = false;
    for (const auto& [name, value] : backup.settings) {
        const SettingKey& key = *FindSettingKey(name);
        // Skipping equal values lets shown-only keys stay in the file, since ApplySetting would
        // refuse them. The comparison is by text: a flag shown as true but written as 1 counts as
        // changed.
        if (value == key.get(stored)) {
            continue;
        }
        if (!ApplySetting(key, value, edited, error)) {
            return false;
        }
        changed = true;
    }
    // Without a change the record goes out byte for byte as backed up, with no write-backs
    // applied.
    if (changed) {
        // As the page does: showing the record applies its write-backs, then the controls are
        // stored into it.
        uint8_t mac[6] = {};
        ShowDataSet(record, mac);
        StoreControls(edited, record, mac);
    }
    return true;
}

}  // namespace vorix::maintenance
