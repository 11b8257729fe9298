#pragma once
// The projector sections of VorixNET.ini: each listed device's correction record is read at
// start-up (bound to its section by device identity, else by friendly name) and written by
// "Write INI File".
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devicelink/ProjectorCorrection.h"

namespace vorix::correction {

// One entry of the device selection list, in list order.
struct ListedProjector {
    ProjectorCorrection* correction = nullptr;  // nullptr: the entry resolves to no slot
    std::string deviceId;                       // "%08X:%08X:%08X"
    std::string friendlyName;                   // empty when the device has none
    std::string ipText;
    uint32_t identityXor = 0;  // the three identity words as the slot keeps them, XORed
};

// Reads the global level (when the file has it) and the section of every listed device into its
// record, then rebuilds the tables of every listed device, whether a section matched or not.
void LoadProjectorConfig(const std::string& path, const std::vector<ListedProjector>& list,
                         Relaxed<double>& globalMasterLevel);

// The same on the file's text already read (also the fuzzing entry point).
void LoadProjectorConfigText(std::string text, const std::vector<ListedProjector>& list,
                             Relaxed<double>& globalMasterLevel);

// What the file gives one device, for display: the section bound to it (0: none, its record
// keeps what it had), whether it was bound by friendly name rather than identity, the global
// level, and the device's keys as "Write INI File" would write them after the read. Reads the
// section into device.correction, which must be set.
struct ResolvedProjector {
    int section = 0;
    std::string sectionName;  // as the file spells it ("Projector_02"); empty for none
    bool byName = false;
    double globalMasterLevel = 1.0;
    std::vector<std::pair<std::string, std::string>> keys;
};
ResolvedProjector ResolveProjectorConfigText(std::string text, const ListedProjector& device);

// Writes the global projector keys and one section per listed device (section i + 1 for list
// index i), keeping every other line of the file. A section about to be written that belongs
// to a device not in the list is first copied to a new section after all others. One read and
// one replacement of the file; false when it cannot be read or written. A file in the user's
// configuration folder gets that folder created first.
bool WriteProjectorConfig(const std::string& path, const std::vector<ListedProjector>& list,
                          double globalMasterLevel);

// The entry of an open slot.
ListedProjector ListedProjectorOfSlot(int slotIndex);

// The device selection list of the device table: count entries, in list order.
std::vector<ListedProjector> ListedProjectorsOfDeviceTable(int count);

}  // namespace vorix::correction
