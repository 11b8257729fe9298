/*
 * Carries projector correction settings between INI text and the live ProjectorCorrection records.
 * Loading parses the text once into an IniBatch, binds each listed device to a numbered section,
 * lays the keys found over the record's current values and then rebuilds the record's tables.
 * Writing goes by list position instead: entry i owns section i + 1, and a section there that
 * belongs to an unlisted projector is copied behind the others before it is overwritten. The
 * resolving path runs the same binding and reading for one device, then returns the record as the
 * writer would put it. Reader and writer must agree on key names and ranges.
 */
#include "correction/ProjectorConfigFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "devicelink/CorrectionTableRules.h"
#include "devicelink/DeviceTable.h"
#include "platform/AsciiCase.h"
#include "platform/IniBatch.h"
#include "platform/IniFile.h"
#include "platform/SettingsLocation.h"

namespace vorix::correction {
namespace {

constexpr const char* kGlobal = "Global";
constexpr const char* kProjectorPrefix = "Projector_";

// The format must hold exactly one int conversion. A result longer than 63 characters would be
// cut, which the formats used here stay well below.
std::string Numbered(const char* format, int number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, number);
    return buffer;
}

// Two digits are a minimum, not a limit: 3 gives Projector_03 and 120 gives Projector_120.
std::string SectionOf(int number) {
    return Numbered("Projector_%02d", number);
}

// Channels count from 0 in the code and from 1 in the file, so channel 0 with "t_rise" becomes
// Color_1__t_rise.
std::string ChannelKey(int channel, const char* name) {
    return "Color_" + std::to_string(channel + 1) + "__" + name;
}

// Unlike the channel, the node number stays zero-based: channel 0, "curve_point_x_" and node 7
// give Color_1__curve_point_x_007.
std::string NodeKey(int channel, const char* name, int node) {
    return ChannelKey(channel, name) + Numbered("%03d", node);
}

// "%f" of the 64-bit value, without the locale's decimal separator.
std::string Real(double value) {
    // Sized for the largest double in fixed notation: a sign, 309 digits, the point and 6 decimals
    // make 317 characters. The conversion therefore cannot run out of room, and its error code is
    // not consulted.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// The keys of one section as one read of the file gives them.
class SectionReader {
  public:
    // Keeps a reference to the batch, so the batch must outlive the reader; the section name is
    // its own copy.
    SectionReader(const IniBatch& file, std::string section)
        : file_(file), section_(std::move(section)) {}

    // A missing key and an empty value look the same to the caller. BindingSection and the
    // relocation in WriteProjectorConfig both treat that as "no owner given".
    std::string Text(const std::string& key) const {
        const std::string* value = file_.Find(section_, key);
        return value != nullptr ? *value : std::string();
    }
    // The field stays as it is when the key is missing or does not parse.
    void Int(const std::string& key, int& field) const {
        const std::string* text = file_.Find(section_, key);
        int value = 0;
        if (text != nullptr && ParseIniInt(*text, value)) {
            field = value;
        }
    }
    // Serves fields that are not a plain int, such as the relaxed atomics of the record. The local
    // is a plain int, so the inner call picks the overload above instead of recursing. The field
    // is stored back even when the key is missing, so a change made by another thread in between
    // would be overwritten.
    template <typename Field>
    void Int(const std::string& key, Field& field) const {
        int value = field;
        Int(key, value);
        field = value;
    }
    template <typename Field>
    void Real(const std::string& key, Field& field) const {
        const std::string* text = file_.Find(section_, key);
        // Parsed in single precision and then widened: the text 0.1 becomes about 0.1000000015 in
        // the record, and Real writes it back as 0.100000. Digits beyond float precision do not
        // survive a load.
        float value = 0.0f;
        if (text != nullptr && ParseIniFloat(*text, value)) {
            field = static_cast<double>(value);
        }
    }

  private:
    const IniBatch& file_;
    std::string section_;
};

// A node count from the file: below 2 is ignored, above the data's room is cut.
void ReadCount(const SectionReader& in, const std::string& key, int& count, int most) {
    // Starting from the present count sends a missing key through the same limits: a record count
    // above the room is cut too, while one below 2 is left alone.
    int value = count;
    in.Int(key, value);
    if (value >= 2) {
        count = std::min(value, most);
    }
}

// Nodes as the file gives them, in file order, each coordinate inside its range.
void ReadNodes(const SectionReader& in, int channel, const char* xName, const char* yName,
               int count, int* x, int* y, int xTop, int yTop) {
    // The count must already fit the arrays, which is why ReadProjector passes it through
    // ReadCount first. A node without a key keeps its present value but is still clamped, and
    // nodes from count on are not touched.
    for (int i = 0; i < count; ++i) {
        in.Int(NodeKey(channel, xName, i), x[i]);
        in.Int(NodeKey(channel, yName, i), y[i]);
        x[i] = std::clamp(x[i], 0, xTop);
        y[i] = std::clamp(y[i], 0, yTop);
    }
}

// Overlays the section on the record, field by field, so a partial section changes only what it
// names. Fields are stored one at a time while other threads may be reading them. The lookup
// tables are not refreshed here; a caller that wants the new nodes to take effect must rebuild
// them afterwards.
void ReadProjector(const SectionReader& in, ProjectorCorrection& c) {
    in.Int("geo_correction_enabled", c.geo_correction_enabled);
    in.Int("geo_swap_xy", c.geo_swap_xy);
    in.Real("geo_size_x", c.geo_size_x);
    in.Real("geo_size_y", c.geo_size_y);
    in.Real("geo_shift_x", c.geo_shift_x);
    in.Real("geo_shift_y", c.geo_shift_y);
    in.Real("Master_Level", c.Master_Level);
    in.Int("color_correction_mode", c.color_correction_mode);
    for (int ch = 0; ch < kCorrectionChannels; ++ch) {
        ChannelCorrection& channel = c.channel[ch];
        // Must come before the curve's ReadNodes call below, which uses the count as its loop
        // limit; the same holds for HSV_points.
        ReadCount(in, ChannelKey(ch, "curve_points"), channel.curve_points, kMaxCurvePoints);
        in.Int(ChannelKey(ch, "mixing_mode"), channel.mixing_mode);
        for (int k = 0; k < kCorrectionChannels; ++k) {
            in.Real(ChannelKey(ch, "mapping_source_") + std::to_string(k + 1),
                    channel.mapping_source[k]);
        }
        ReadNodes(in, ch, "curve_point_x_", "curve_point_y_", channel.curve_points,
                  channel.curve_point_x, channel.curve_point_y, 65535, 65535);
        ReadCount(in, ChannelKey(ch, "HSV_points"), channel.HSV_points, kMaxHsvPoints);
        in.Real(ChannelKey(ch, "HSV_saturation_damping"), channel.HSV_saturation_damping);
        // x is a hue in tenths of a degree, so 3600 is the full circle, and y is a byte level.
        ReadNodes(in, ch, "HSV_point_x_", "HSV_point_y_", channel.HSV_points, channel.HSV_point_x,
                  channel.HSV_point_y, 3600, 255);
        in.Real(ChannelKey(ch, "t_rise"), channel.t_rise);
        in.Real(ChannelKey(ch, "t_fall"), channel.t_fall);
        in.Real(ChannelKey(ch, "factor_fix"), channel.factor_fix);
        in.Real(ChannelKey(ch, "factor_cor"), channel.factor_cor);
        in.Real(ChannelKey(ch, "limit_cor"), channel.limit_cor);
        in.Real(ChannelKey(ch, "blankshift_on"), channel.blankshift_on);
        in.Real(ChannelKey(ch, "blankshift_off"), channel.blankshift_off);
        in.Real(ChannelKey(ch, "shift_filter_fac"), channel.shift_filter_fac);
    }
    in.Int("safety_action", c.safety_action);
    in.Real("safety_minimum_speed", c.safety_minimum_speed);
    in.Real("safety_speed_increment_limit", c.safety_speed_increment_limit);
    in.Real("safety_point_increment", c.safety_point_increment);
    in.Real("safety_point_decrement", c.safety_point_decrement);
    in.Int("safety_zone_mode", c.safety_zone_mode);
    in.Int("safety_zone_x1", c.safety_zone_x1);
    in.Int("safety_zone_x2", c.safety_zone_x2);
    in.Int("safety_zone_y1", c.safety_zone_y1);
    in.Int("safety_zone_y2", c.safety_zone_y2);
    in.Int("overload_action", c.overload_action);
    in.Real("overload_factor", c.overload_factor);
    in.Real("overload_limit", c.overload_limit);
    in.Int("DetectLdsStop", c.DetectLdsStop);
}

// The outcome of BindingSection; byName tells a match by friendly name from one by identity.
struct Binding {
    int section = 0;  // 1..sections, 0 for none
    bool byName = false;
};

// The section bound to the device: its exact identity first, then its friendly name, so that a
// shared name never takes a device away from its own section.
Binding BindingSection(const IniBatch& file, int sections, const ListedProjector& device) {
    // The identity pass runs over all sections before any name is compared. If section 1 carries
    // the device's name and section 4 its identity, the result is section 4. Within a pass the
    // lowest number wins, and sections above the stated count are not looked at.
    for (int j = 1; j <= sections; ++j) {
        const std::string id = SectionReader(file, SectionOf(j)).Text("Device_ID");
        if (!id.empty() && id == device.deviceId) {
            return {j, false};
        }
    }
    // A device without a friendly name skips this pass; otherwise it would match the first section
    // that lacks the key, since Text gives an empty string there.
    for (int j = 1; j <= sections && !device.friendlyName.empty(); ++j) {
        const std::string name = SectionReader(file, SectionOf(j)).Text("Device_Friendly_Name");
        if (name == device.friendlyName) {
            return {j, true};
        }
    }
    return {};
}

// The counterpart of SectionReader: Int and Real turn their value into text and go through Text,
// which sets the key in the batch. It refers to the batch, which must outlive it.
class SectionWriter {
  public:
    SectionWriter(IniBatch& file, std::string section)
        : file_(file), section_(std::move(section)) {}
    void Text(const std::string& key, const std::string& value) { file_.Set(section_, key, value); }
    void Int(const std::string& key, int value) { Text(key, std::to_string(value)); }
    // The qualification is needed because the member's own name hides the free function Real.
    void Real(const std::string& key, double value) { Text(key, correction::Real(value)); }

  private:
    IniBatch& file_;
    std::string section_;
};

// Needs a device with a record; callers check for null. It sets keys and removes none, so node
// keys beyond a count that has shrunk may remain in the section. They do no harm, because
// ReadNodes stops at the count.
void WriteProjector(SectionWriter& out, const ListedProjector& device) {
    const ProjectorCorrection& c = *device.correction;
    out.Text("Device_ID", device.deviceId);
    out.Text("Device_IP", device.ipText);
    out.Text("Device_Friendly_Name", device.friendlyName);
    out.Int("geo_correction_enabled", c.geo_correction_enabled);
    out.Int("geo_swap_xy", c.geo_swap_xy);
    out.Real("geo_size_x", c.geo_size_x);
    out.Real("geo_size_y", c.geo_size_y);
    out.Real("geo_shift_x", c.geo_shift_x);
    out.Real("geo_shift_y", c.geo_shift_y);
    out.Real("Master_Level", c.Master_Level);
    out.Int("color_correction_mode", c.color_correction_mode);
    for (int ch = 0; ch < kCorrectionChannels; ++ch) {
        const ChannelCorrection& channel = c.channel[ch];
        // The node loops run on these clamped copies, so they stay inside the arrays whatever
        // count the record holds; the count key itself gets the record's value.
        const int curvePoints = std::clamp(channel.curve_points, 0, kMaxCurvePoints);
        const int hsvPoints = std::clamp(channel.HSV_points, 0, kMaxHsvPoints);
        out.Int(ChannelKey(ch, "curve_points"), channel.curve_points);
        out.Int(ChannelKey(ch, "mixing_mode"), channel.mixing_mode);
        for (int k = 0; k < kCorrectionChannels; ++k) {
            out.Real(ChannelKey(ch, "mapping_source_") + std::to_string(k + 1),
                     channel.mapping_source[k]);
        }
        for (int i = 0; i < curvePoints; ++i) {
            out.Int(NodeKey(ch, "curve_point_x_", i), channel.curve_point_x[i]);
            out.Int(NodeKey(ch, "curve_point_y_", i), channel.curve_point_y[i]);
        }
        out.Int(ChannelKey(ch, "HSV_points"), channel.HSV_points);
        out.Real(ChannelKey(ch, "HSV_saturation_damping"), channel.HSV_saturation_damping);
        for (int i = 0; i < hsvPoints; ++i) {
            out.Int(NodeKey(ch, "HSV_point_x_", i), channel.HSV_point_x[i]);
            out.Int(NodeKey(ch, "HSV_point_y_", i), channel.HSV_point_y[i]);
        }
        out.Real(ChannelKey(ch, "t_rise"), channel.t_rise);
        out.Real(ChannelKey(ch, "t_fall"), channel.t_fall);
        out.Real(ChannelKey(ch, "factor_fix"), channel.factor_fix);
        out.Real(ChannelKey(ch, "factor_cor"), channel.factor_cor);
        out.Real(ChannelKey(ch, "limit_cor"), channel.limit_cor);
        out.Real(ChannelKey(ch, "blankshift_on"), channel.blankshift_on);
        out.Real(ChannelKey(ch, "blankshift_off"), channel.blankshift_off);
        out.Real(ChannelKey(ch, "shift_filter_fac"), channel.shift_filter_fac);
    }
    out.Int("safety_action", c.safety_action);
    out.Real("safety_minimum_speed", c.safety_minimum_speed);
    out.Real("safety_speed_increment_limit", c.safety_speed_increment_limit);
    out.Real("safety_point_increment", c.safety_point_increment);
    out.Real("safety_point_decrement", c.safety_point_decrement);
    out.Int("safety_zone_mode", c.safety_zone_mode);
    out.Int("safety_zone_x1", c.safety_zone_x1);
    out.Int("safety_zone_x2", c.safety_zone_x2);
    out.Int("safety_zone_y1", c.safety_zone_y1);
    out.Int("safety_zone_y2", c.safety_zone_y2);
    out.Int("overload_action", c.overload_action);
    out.Real("overload_factor", c.overload_factor);
    out.Real("overload_limit", c.overload_limit);
    out.Int("DetectLdsStop", c.DetectLdsStop);
}

// The highest n of the sections "Projector_n" in the file, 0 when there is none.
int HighestProjectorSection(const IniBatch& file) {
    // Case is folded, so "projector_12" counts as 12. The digits must reach the end of the name:
    // "Projector_3b" is skipped, as are zero, negative numbers and numbers too large for an int.
    int highest = 0;
    const std::string prefix = ToLowerAscii(kProjectorPrefix);
    for (const std::string& name : file.Sections()) {
        const std::string folded = ToLowerAscii(name);
        if (folded.size() > prefix.size() && folded.compare(0, prefix.size(), prefix) == 0) {
            int number = 0;
            const char* first = folded.data() + prefix.size();
            const char* last = folded.data() + folded.size();
            const auto result = std::from_chars(first, last, number);
            if (result.ec == std::errc() && result.ptr == last && number > 0) {
                highest = std::max(highest, number);
            }
        }
    }
    return highest;
}

}  // namespace

void LoadProjectorConfig(const std::string& path, const std::vector<ListedProjector>& list,
                         Relaxed<double>& globalMasterLevel) {
    LoadProjectorConfigText(IniFile(path).Text(), list, globalMasterLevel);
}

// Entries without a record are skipped. Keys missing from the Global section leave the master
// level as it was, and without a projector count no device is bound.
void LoadProjectorConfigText(std::string text, const std::vector<ListedProjector>& list,
                             Relaxed<double>& globalMasterLevel) {
    const IniBatch file(std::move(text));
    const SectionReader global(file, kGlobal);
    global.Real("Master_Level", globalMasterLevel);
    int sections = 0;
    global.Int("Number_Of_Projectors", sections);
    for (const ListedProjector& device : list) {
        if (device.correction == nullptr) {
            continue;
        }
        const int section = BindingSection(file, sections, device).section;
        if (section != 0) {
            ReadProjector(SectionReader(file, SectionOf(section)), *device.correction);
        }
        // Also done for a device that found no section, whose nodes are those already in the
        // record. It has to follow ReadProjector, because the colour stages take curves and hue
        // levels from the tables and not from the nodes.
        RebuildCorrectionTables(*device.correction);
    }
}

// Changes the record of the given device, which must not be null, but does not rebuild its tables.
ResolvedProjector ResolveProjectorConfigText(std::string text, const ListedProjector& device) {
    const IniBatch file(std::move(text));
    const SectionReader global(file, kGlobal);
    ResolvedProjector resolved;
    // Wrapped so that the level goes through the same reader as in a load; without the key the
    // default of ResolvedProjector remains.
    Relaxed<double> level(resolved.globalMasterLevel);
    global.Real("Master_Level", level);
    resolved.globalMasterLevel = level.load();
    int sections = 0;
    global.Int("Number_Of_Projectors", sections);
    const Binding binding = BindingSection(file, sections, device);
    resolved.section = binding.section;
    resolved.byName = binding.byName;
    if (binding.section != 0) {
        resolved.sectionName = SectionOf(binding.section);
        ReadProjector(SectionReader(file, resolved.sectionName), *device.correction);
    }
    // The record is written to an empty batch, so the keys returned are exactly those
    // WriteProjector sets, with defaults filled in and values clamped. Section 1 is just a place
    // to put them, independent of the section bound.
    IniBatch written("");
    SectionWriter out(written, SectionOf(1));
    WriteProjector(out, device);
    resolved.keys = written.Entries(SectionOf(1));
    return resolved;
}

bool WriteProjectorConfig(const std::string& path, const std::vector<ListedProjector>& list,
                          double globalMasterLevel) {
    const int count = static_cast<int>(list.size());
    // An entry without a record writes no section, so its identity is left out; its section, if in
    // the way, is moved like that of an unlisted projector.
    std::set<std::string> listedIds;
    for (const ListedProjector& device : list) {
        if (device.correction != nullptr) {
            listedIds.insert(device.deviceId);
        }
    }
    // The first write of a user without any settings file creates ~/.config/VorixNET.
    if (!PrepareSettingsFolder(path)) {
        return false;
    }
    return IniFile(path).Update([&](IniBatch& file) {
        int highest = HighestProjectorSection(file);
        int fileCount = 0;
        SectionReader(file, kGlobal).Int("Number_Of_Projectors", fileCount);
        int relocatedTop = 0;
        // Another projector's section in the way: its keys move, unchanged, behind all others.
        for (int i = 0; i < count; ++i) {
            if (list[static_cast<size_t>(i)].correction == nullptr) {
                continue;
            }
            const std::string section = SectionOf(i + 1);
            const std::string owner = SectionReader(file, section).Text("Device_ID");
            // A section without an identity is taken over in place. One owned by a listed device
            // needs no copy, because that device's settings are written from its record to its own
            // position.
            if (owner.empty() || listedIds.count(owner) != 0) {
                continue;
            }
            // Past both the file's sections and the positions this write fills. With 2 listed
            // devices, sections up to 3 and a stranger in section 2, the stranger goes to 4; a
            // second one would go to 5, since highest moves along.
            const int target = std::max(highest, count) + 1;
            const std::string moved = SectionOf(target);
            for (const auto& [key, value] : file.Entries(section)) {
                file.Set(moved, key, value);
            }
            highest = target;
            relocatedTop = target;
        }
        SectionWriter global(file, kGlobal);
        global.Text("Inifile_Version", "1");
        global.Text("Tool_Version", "138");
        global.Real("Master_Level", globalMasterLevel);
        // The count never drops below the file's own, and it covers relocated sections, because
        // BindingSection searches only up to it. In the example above, max(2, 3, 4) gives 4.
        global.Int("Number_of_Projectors", std::max({count, fileCount, relocatedTop}));
        for (int i = 0; i < count; ++i) {
            const ListedProjector& device = list[static_cast<size_t>(i)];
            global.Text(Numbered("Physical_Device_%02d_controlled_by", i + 1),
                        Numbered("%02d", i + 1));
            if (device.correction != nullptr) {
                char identity[16];
                std::snprintf(identity, sizeof identity, "%08X", device.identityXor);
                global.Text(Numbered("Physical_Device_%02d_connected_to", i + 1), identity);
            }
        }
        // Runs after the relocation loop has finished, so the keys of a displaced projector are
        // copied before its section is overwritten.
        for (int i = 0; i < count; ++i) {
            const ListedProjector& device = list[static_cast<size_t>(i)];
            if (device.correction != nullptr) {
                SectionWriter out(file, SectionOf(i + 1));
                WriteProjector(out, device);
            }
        }
    });
}

// The entry points at the record inside the device table, so loading through it changes the live
// correction. The slot index must be valid.
ListedProjector ListedProjectorOfSlot(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    ListedProjector entry;
    entry.correction = &slot.correction;
    DeviceTexts texts = DeviceTextsOf(slotIndex);
    entry.deviceId = std::move(texts.identity);
    entry.friendlyName = std::move(texts.name);
    entry.ipText = std::move(texts.ip);
    const uint32_t* identity = slot.device.info.identity;
    // Three identity words folded into one by XOR: 1, 2 and 4 give 7, which the writer prints as
    // 00000007.
    entry.identityXor = identity[0] ^ identity[1] ^ identity[2];
    return entry;
}

// A device without a slot leaves a default entry in its place rather than shortening the list,
// because the list index decides the section number. A negative count gives an empty list.
std::vector<ListedProjector> ListedProjectorsOfDeviceTable(int count) {
    std::vector<ListedProjector> list(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const int slotIndex = SlotOfDevice(DeviceOfListIndex(i));
        if (slotIndex != kNoDevice) {
            list[static_cast<size_t>(i)] = ListedProjectorOfSlot(slotIndex);
        }
    }
    return list;
}

}  // namespace vorix::correction
