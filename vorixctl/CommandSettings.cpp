// vorixctl settings: the device's stored settings by key, as the window's Settings page shows
// and stores them, plus backups of them in a file. Changes are written with the Settings
// page's "Store Data" run.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/ConfigBlock.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"
#include "maintenance/DataSetControls.h"
#include "maintenance/DataSetFixes.h"
#include "maintenance/FirmwareFlash.h"
#include "maintenance/LoadedFirmware.h"
#include "maintenance/SettingKeys.h"
#include "maintenance/SettingsBackup.h"
#include "platform/AsciiCase.h"
#include "vorixctl/Commands.h"
#include "vorixctl/ConsoleFlashPorts.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

using maintenance::DataSetControls;
using maintenance::SettingKey;
using maintenance::SettingKind;

enum class Action { Get, Set, Backup, Restore, Diff };

struct ActionName {
    const char* name;
    Action action;
};
// The words accepted on the command line. A new action needs a row here, a case in Prepare for its
// arguments and a case in RunSettings to run it.
constexpr ActionName kActions[] = {{"get", Action::Get},
                                   {"set", Action::Set},
                                   {"backup", Action::Backup},
                                   {"restore", Action::Restore},
                                   {"diff", Action::Diff}};

// Prints the reason and returns the exit status, so that callers can report and leave in one
// statement. Fail does the same with kExitFailed.
int Refuse(const std::string& reason) {
    std::fprintf(stderr, "vorixctl settings: %s\n", reason.c_str());
    return kExitRefused;
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "vorixctl settings: %s\n", reason.c_str());
    return kExitFailed;
}

// A value for JSON: numbers and flags bare, everything else a string.
std::string JsonValue(const SettingKey& key, const std::string& value) {
    // The text is passed on unchanged, so get must return a valid JSON literal for keys of these
    // two kinds.
    if (key.kind == SettingKind::Flag || key.kind == SettingKind::Number) {
        return value;
    }
    return "\"" + JsonEscaped(value) + "\"";
}

// Binary mode keeps the bytes as they are on every platform. Reaching the end of the file is
// normal, so only bad(), a real read error, counts as a failure afterwards; an empty file is read
// successfully as empty text.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), {});
    return !file.bad();
}

// Reads and checks a backup before anything is opened: a file that is no backup, or whose
// record fails its checksum, is refused.
int LoadBackup(const std::string& path, maintenance::SettingsBackup& backup,
               std::array<uint8_t, kConfigBlockSize>& record) {
    std::string text;
    if (!ReadText(path, text)) {
        return Refuse("cannot read " + path);
    }
    std::string error;
    if (!maintenance::ParseSettingsBackup(text, backup, error)) {
        return Refuse(path + ": " + error);
    }
    // The checksum is tested on the record as parsed, before BackupRecord fills the caller's copy.
    // On success both backup and record are filled; after a refusal neither may be used.
    if (CheckConfigBlock(backup.record.data()) != kConfigValid) {
        return Refuse(path + ": the record fails its checksum (damaged or edited by hand)");
    }
    if (!maintenance::BackupRecord(backup, record.data(), error)) {
        return Refuse(path + ": " + error);
    }
    return kExitOk;
}

// The Settings page's "Store Data" run for the slot's record, progress on stderr.
int StoreData(DeviceHandle handle, DeviceSlot& slot) {
    // One ports object fills two places in the context below. It and the clock and poll objects
    // are locals, so they live exactly as long as the run.
    ConsoleFlashPorts ports;
    maintenance::SystemFlashRunClock clock;
    maintenance::DeviceStatePoll poll;
    maintenance::FlashRunContext context{
        ports, clock, poll, ports, maintenance::ProgramFirmware().mask, 1};
    // The data written is the slot's own record, which is why Set and Restore change that record
    // in place before they call StoreData. Only kFlashDone means success.
    return maintenance::Vorix_Flash_Firmware(
        context, handle, nullptr, maintenance::kFlashCountWrite, slot.settings.dataSet, 0, 0);
}

// The keys' values; with the result of a write in JSON as {"result": N, "settings": {...}}.
void PrintSettings(const std::vector<const SettingKey*>& keys, const DataSetControls& controls,
                   bool json, std::optional<int> result) {
    if (json) {
        std::string text = "{";
        // With a result the settings are nested one level deeper, so the end of the text needs a
        // second closing brace: {"result": N, "settings": {"key": value}}.
        if (result) {
            text += "\"result\": " + std::to_string(*result) + ", \"settings\": {";
        }
        const char* separator = "";
        for (const SettingKey* key : keys) {
            text += separator + std::string("\"") + key->name +
                    "\": " + JsonValue(*key, key->get(controls));
            separator = ", ";
        }
        text += result ? "}}\n" : "}\n";
        std::fputs(text.c_str(), stdout);
        return;
    }
    // Text output leaves out the result of a write; there the exit status tells whether it
    // succeeded.
    for (const SettingKey* key : keys) {
        std::printf("%s=%s\n", key->name,
                    maintenance::EscapeSettingText(key->get(controls)).c_str());
    }
}

// Everything Prepare learns from the command line; which fields are filled depends on the action.
// The key pointers refer to entries of the table behind SettingKeys and FindSettingKey, so those
// entries must outlive the request.
struct Request {
    Action action = Action::Get;
    std::vector<const SettingKey*> keys;                            // get, set
    std::vector<std::pair<const SettingKey*, std::string>> values;  // set
    std::string file;                                               // backup, restore, diff
    maintenance::SettingsBackup backup;                             // restore, diff
    std::array<uint8_t, kConfigBlockSize> backupRecord{};           // restore, diff
};

// Checks the command line (and reads the backup) before the device is opened.
int Prepare(const CommandArguments& parsed, Request& request) {
    // The device is word 0, the action word 1, and the action's own arguments start at word 2.
    // RunSettings asks the parser for at least two words, which makes both of these exist.
    const std::string& name = parsed.positional[1];
    const ActionName* action = nullptr;
    for (const ActionName& candidate : kActions) {
        if (name == candidate.name) {
            action = &candidate;
        }
    }
    if (action == nullptr) {
        return UsageError("settings", "unknown action '" + name + "'");
    }
    request.action = action->action;
    const std::vector<std::string> rest(parsed.positional.begin() + 2, parsed.positional.end());
    switch (request.action) {
        case Action::Get:
            for (const std::string& keyName : rest) {
                const SettingKey* key = maintenance::FindSettingKey(keyName);
                if (key == nullptr) {
                    return UsageError("settings", "unknown key '" + keyName + "'");
                }
                request.keys.push_back(key);
            }
            // get without any key means all keys, in table order.
            if (request.keys.empty()) {
                for (const SettingKey& key : maintenance::SettingKeys()) {
                    request.keys.push_back(&key);
                }
            }
            return kExitOk;
        case Action::Set:
            if (rest.empty()) {
                return UsageError("settings", "set needs KEY=VALUE");
            }
            for (const std::string& assignment : rest) {
                // Splits at the first equals sign, so a value may contain more of them: KEY=a=b
                // sets KEY to a=b. A word with no equals sign ends in the same error as an unknown
                // key.
                const size_t equals = assignment.find('=');
                const SettingKey* key =
                    equals == std::string::npos
                        ? nullptr
                        : maintenance::FindSettingKey(assignment.substr(0, equals));
                if (key == nullptr) {
                    return UsageError("settings",
                                      "not KEY=VALUE with a known key: '" + assignment + "'");
                }
                // Compares table entries rather than the typed text, so any two spellings that
                // FindSettingKey maps to one key count as the same key.
                for (const auto& [earlier, value] : request.values) {
                    if (earlier == key) {
                        return UsageError("settings", std::string(key->name) + " is given twice");
                    }
                }
                std::string error;
                // A throwaway set of controls that only shows whether the value is acceptable. The
                // real controls come from the device later, and a bad value is thus reported
                // before a device is opened.
                DataSetControls trial;
                if (!maintenance::ApplySetting(*key, assignment.substr(equals + 1), trial, error)) {
                    return UsageError("settings", error);
                }
                request.values.emplace_back(key, assignment.substr(equals + 1));
                // The keys are recorded next to the values so that Set can print exactly the
                // settings it was asked to change.
                request.keys.push_back(key);
            }
            return kExitOk;
        case Action::Backup:
        case Action::Restore:
        case Action::Diff:
            if (rest.size() != 1) {
                return UsageError("settings", std::string(name) + " needs one FILE");
            }
            request.file = rest[0];
            // For a backup the file is the output, so nothing is read here. Restore and diff load
            // theirs now and stop at a bad file while no device is open yet.
            if (request.action == Action::Backup) {
                return kExitOk;
            }
            return LoadBackup(request.file, request.backup, request.backupRecord);
    }
    return kExitOk;
}

int Get(const Request& request, const DeviceSlot& slot, bool json) {
    PrintSettings(request.keys, maintenance::ControlsOf(slot.settings.dataSet), json, std::nullopt);
    return kExitOk;
}

int Set(const Request& request, DeviceHandle handle, DeviceSlot& slot, bool json) {
    // As the page: the record shown into the controls, the edits made, the controls stored.
    uint8_t* record = slot.settings.dataSet;
    uint8_t mac[6];
    // A local copy of the hardware address, needed twice: to turn the record into controls and to
    // turn the controls back into the record.
    std::memcpy(mac, slot.device.hardwareAddress, sizeof mac);
    DataSetControls controls = maintenance::ShowDataSet(record, mac);
    for (const auto& [key, value] : request.values) {
        std::string error;
        // The error is not looked at because Prepare has already put the same text through
        // ApplySetting.
        maintenance::ApplySetting(*key, value, controls, error);
    }
    maintenance::StoreControls(controls, record, mac);
    // Reads the record back, since storing may change a value to fit. If 300 was given and the
    // record now reads 255, the warning below names both. Only text and number keys are compared
    // with what was typed.
    const DataSetControls stored = maintenance::ControlsOf(record);
    for (const auto& [key, value] : request.values) {
        if ((key->kind == SettingKind::Text || key->kind == SettingKind::Number) &&
            key->get(stored) != value) {
            std::fprintf(stderr, "vorixctl settings: %s '%s' is out of range; storing '%s'\n",
                         key->name, maintenance::EscapeSettingText(value).c_str(),
                         maintenance::EscapeSettingText(key->get(stored)).c_str());
        }
    }
    // The values printed next are those now in the slot's record, whatever the result; only the
    // result and the exit status tell whether the device took them.
    const int result = StoreData(handle, slot);
    PrintSettings(request.keys, stored, json, result);
    return result == maintenance::kFlashDone ? kExitOk : kExitFailed;
}

int Backup(const Request& request, const DeviceSlot& slot, bool json) {
    maintenance::SettingsBackup backup;
    backup.deviceId = slot.device.identityText;
    backup.name = NameText(slot.device.nameText);
    backup.unixTime = static_cast<uint64_t>(std::time(nullptr));
    // Copies the raw record rather than the decoded settings, so the backup also holds bytes for
    // which there is no key.
    std::memcpy(backup.record.data(), slot.settings.dataSet, kConfigBlockSize);
    std::ofstream file(request.file, std::ios::binary | std::ios::trunc);
    file << maintenance::FormatSettingsBackup(backup);
    // Closing before the test matters: buffered data may reach the disk only now, and a write
    // error at that point shows in the stream's state.
    file.close();
    if (!file) {
        return Fail("cannot write " + request.file);
    }
    if (json) {
        std::printf("{\"file\": \"%s\", \"device_id\": \"%s\", \"name\": \"%s\", \"time\": %llu}\n",
                    JsonEscaped(request.file).c_str(), JsonEscaped(backup.deviceId).c_str(),
                    JsonEscaped(backup.name).c_str(),
                    static_cast<unsigned long long>(backup.unixTime));
    }
    return kExitOk;
}

int Restore(const Request& request, DeviceHandle handle, DeviceSlot& slot, bool force, bool json) {
    const std::string device = slot.device.identityText;
    // A backup belongs to one device, and its ID is compared without regard to case. With --force
    // another device's settings are accepted.
    if (ToUpperAscii(request.backup.deviceId) != ToUpperAscii(device) && !force) {
        return Refuse(request.file + " is a backup of " + request.backup.deviceId + " (" +
                      request.backup.name + "), not of " + device +
                      "; --force restores it all the same");
    }
    // The backup's settings under the device's own write counters: a restore is one more
    // write of this device, not a step back in its history.
    uint8_t* record = slot.settings.dataSet;
    std::array<uint8_t, kConfigBlockSize> restored = request.backupRecord;
    // Each pair is an offset and a width in bytes: 2 for the first counter and 4 for the other
    // two. The bytes go from the device's current record into the local copy, so the slot's record
    // is replaced only once the copy is complete.
    for (const auto& [offset, width] : {std::pair{maintenance::kRwErrorsOffset, size_t{2}},
                                        std::pair{maintenance::kWriteCountOffset, size_t{4}},
                                        std::pair{maintenance::kWriteTimestampOffset, size_t{4}}}) {
        std::memcpy(restored.data() + offset, record + offset, width);
    }
    // The counters were changed after LoadBackup had checked the record, so the old checksum no
    // longer fits and the block has to be sealed again. This must come after the loop and before
    // the copy into the slot.
    SealConfigBlock(restored.data());
    std::memcpy(record, restored.data(), kConfigBlockSize);
    const int result = StoreData(handle, slot);
    if (json) {
        std::printf("{\"result\": %d}\n", result);
    }
    return result == maintenance::kFlashDone ? kExitOk : kExitFailed;
}

// Both records are decoded by the same ControlsOf and compared as each key's text, so a difference
// in bytes that no compared key shows is not reported.
int Diff(const Request& request, const DeviceSlot& slot, bool json) {
    const DataSetControls device = maintenance::ControlsOf(slot.settings.dataSet);
    const DataSetControls backup = maintenance::ControlsOf(request.backupRecord.data());
    std::string text = json ? "[" : "";
    const char* separator = "";
    int differences = 0;
    for (const SettingKey& key : maintenance::SettingKeys()) {
        const std::string here = key.get(device);
        const std::string there = key.get(backup);
        // Keys not marked as compared are passed over even when their values differ, and they do
        // not affect the exit status.
        if (!key.compared || here == there) {
            continue;
        }
        ++differences;
        if (json) {
            text += separator + std::string("{\"key\": \"") + key.name +
                    "\", \"device\": " + JsonValue(key, here) +
                    ", \"backup\": " + JsonValue(key, there) + "}";
            separator = ", ";
        } else {
            text += std::string(key.name) + ": device=" + maintenance::EscapeSettingText(here) +
                    " backup=" + maintenance::EscapeSettingText(there) + "\n";
        }
    }
    // Equal settings give [] in JSON and no output at all in text.
    text += json ? "]\n" : "";
    std::fputs(text.c_str(), stdout);
    // A difference has an exit status of its own, so a script can tell it from an error without
    // reading the output.
    return differences == 0 ? kExitOk : kExitDiffers;
}

}  // namespace

int RunSettings(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("settings", arguments, {.json = true, .force = true}, 2, -1, parsed)) {
        return kExitUsage;
    }
    Request request;
    // Runs before any device is opened, so a wrong command line or a damaged backup leaves the
    // device alone.
    if (const int status = Prepare(parsed, request); status != kExitOk) {
        return status;
    }
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    const int status = OpenNamedDevices(
        {{parsed.positional[0]}, parsed.force, close_options::kNoBlanking}, opened);
    if (status != kExitOk) {
        return status;
    }
    const DeviceHandle handle = opened[0]->handle();
    // Looked up after opening, and null if the device has gone in the meantime. The actions below
    // take the slot by reference and rely on this check.
    DeviceSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        std::fprintf(stderr, "vorixctl: device %s went away\n", opened[0]->label().c_str());
        return kExitNoAnswer;
    }
    // One valid copy out of two is enough; only when both bits are clear does the command stop.
    // This holds for reading actions too, as they would otherwise show or save an invalid record.
    if ((slot->settings.dataSetStatus & (kConfigCopyAValid | kConfigCopyBValid)) == 0) {
        return Fail("the device holds no valid stored settings");
    }
    // Only set and restore change the device, and they are limited to hardware kind 2. Get, backup
    // and diff work with any kind.
    const bool writes = request.action == Action::Set || request.action == Action::Restore;
    if (writes && slot->device.hardwareKind != 2) {
        return Refuse(maintenance::kUnsupportedKindText);
    }
    switch (request.action) {
        case Action::Get:
            return Get(request, *slot, parsed.json);
        case Action::Set:
            return Set(request, handle, *slot, parsed.json);
        case Action::Backup:
            return Backup(request, *slot, parsed.json);
        case Action::Restore:
            return Restore(request, handle, *slot, parsed.force, parsed.json);
        case Action::Diff:
            return Diff(request, *slot, parsed.json);
    }
    return kExitOk;
}

}  // namespace vorix::ctl
