// The projector sections of the settings file: written, read back, bound by identity or name,
// with every other line of the file kept.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "ScratchFolder.h"
#include "correction/ProjectorConfigFile.h"
#include "platform/IniFile.h"
#include "platform/SettingsLocation.h"

namespace vorix::correction {
namespace {

// Exercises the projector sections of the settings file in both directions: records are stored
// with WriteProjectorConfig, and file text is loaded into fresh records with LoadProjectorConfig
// or resolved with ResolveProjectorConfigText. The fixture gives a test its own scratch folder and
// file path, owns the records, and wraps them in ListedProjector entries that carry the identity
// and name used for binding. Text and Value read the file from disk again at each call, so checks
// see what was really stored. Fill and ExpectSame serve the round trips, one setting the fields
// and the other comparing them.
class ProjectorFile : public ::testing::Test {
  protected:
    // folder_ is declared before path_ and so is constructed first. With the two swapped, this
    // would ask an unconstructed folder for its path.
    ProjectorFile() : path_((folder_.path() / "VorixNET.ini").string()) {}

    ProjectorCorrection& NewRecord() {
        // Records are held through pointers, so the references handed out stay valid when the
        // vector grows; a test keeps several at once.
        records_.push_back(std::make_unique<ProjectorCorrection>());
        records_.back()->Reset();
        return *records_.back();
    }
    ListedProjector Device(ProjectorCorrection& record, const std::string& id,
                           const std::string& name) {
        // The entry points at the record and does not own it. The last number appears in the file
        // as the eight digits 01020304.
        return ListedProjector{&record, id, name, "127.0.0.1", 0x01020304u};
    }
    // Binary mode keeps \r\n as given. The temporary stream is closed at the end of the statement,
    // so the text is in the file before the next call reads it.
    void WriteText(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Value(const std::string& section, const std::string& key) const {
        // The fallback tells an absent key from one stored with an empty value.
        return IniFile(path_).ReadString(section, key, "<missing>");
    }

    testing::ScratchFolder folder_;
    std::string path_;
    std::vector<std::unique_ptr<ProjectorCorrection>> records_;
    Relaxed<double> global_{1.0};
};

// Gives every field of a record a value of its own, exact in single precision.
void Fill(ProjectorCorrection& c, int seed) {
    // Numbers are stored with six decimals and come back in single precision. The fractions used
    // here are sums of powers of two with few decimals, so 0.0625 survives both steps, while 0.1
    // would not compare equal afterwards.
    const double s = seed;
    c.geo_correction_enabled = 1;
    c.color_correction_mode = seed % 3;
    c.Master_Level = 0.25 * s;
    c.geo_swap_xy = seed % 2;
    c.geo_size_x = -0.5 * s;
    c.geo_size_y = 0.75;
    c.geo_shift_x = 0.125 * s;
    c.geo_shift_y = -0.25;
    for (int ch = 0; ch < kCorrectionChannels; ++ch) {
        ChannelCorrection& k = c.channel[ch];
        k.t_rise = 0.5 + ch;
        k.t_fall = 0.25 + s;
        k.factor_fix = 1.5;
        k.factor_cor = -0.5 * ch;
        k.limit_cor = 80.0;
        k.blankshift_on = 20.0 * ch;
        k.blankshift_off = -40.0 * s;
        k.shift_filter_fac = 2.5;
        // Gives 3 to 7 points, below the limit of 8 that loading applies.
        k.curve_points = 3 + ch % 5;
        for (int i = 0; i < k.curve_points; ++i) {
            k.curve_point_x[i] = i * 1000 + seed;
            k.curve_point_y[i] = 65535 - i * 77 - ch;
        }
        k.mixing_mode = (seed + ch) % 2;
        for (int m = 0; m < kCorrectionChannels; ++m) {
            k.mapping_source[m] = 0.125 * ((m + ch + seed) % 9);
        }
        // Color_6, at index 5, gets the longest profile with 2 + 5 x 7 = 37 points, below the 50
        // that loading allows. Its last x is 36 x 60 + 5 = 2165, inside the hue range that ends at
        // 3600.
        k.HSV_points = 2 + ch * 7;
        for (int i = 0; i < k.HSV_points; ++i) {
            k.HSV_point_x[i] = i * 60 + ch;
            k.HSV_point_y[i] = (i * 13 + seed) % 256;
        }
        k.HSV_saturation_damping = 0.5;
    }
    c.safety_action = seed % 5;
    c.overload_action = 2;
    c.safety_minimum_speed = 300.0 + s;
    c.safety_speed_increment_limit = 12.0;
    c.safety_point_increment = -4.0;
    c.safety_point_decrement = 0.5;
    c.safety_zone_mode = 3;
    c.safety_zone_x1 = 10 + seed;
    c.safety_zone_x2 = 20;
    c.safety_zone_y1 = 30;
    c.safety_zone_y2 = 40;
    c.overload_factor = 0.0625;
    c.overload_limit = 700.0;
    c.DetectLdsStop = 1;
}

// Uses plain equality, which suits values that survive the file exactly, as those from Fill do.
// The lookup tables are not compared.
void ExpectSame(const ProjectorCorrection& a, const ProjectorCorrection& b) {
    EXPECT_EQ(a.geo_correction_enabled, b.geo_correction_enabled);
    EXPECT_EQ(a.color_correction_mode, b.color_correction_mode);
    EXPECT_EQ(a.Master_Level, b.Master_Level);
    EXPECT_EQ(a.geo_swap_xy, b.geo_swap_xy);
    EXPECT_EQ(a.geo_size_x, b.geo_size_x);
    EXPECT_EQ(a.geo_size_y, b.geo_size_y);
    EXPECT_EQ(a.geo_shift_x, b.geo_shift_x);
    EXPECT_EQ(a.geo_shift_y, b.geo_shift_y);
    for (int ch = 0; ch < kCorrectionChannels; ++ch) {
        const ChannelCorrection& x = a.channel[ch];
        const ChannelCorrection& y = b.channel[ch];
        EXPECT_EQ(x.t_rise, y.t_rise);
        EXPECT_EQ(x.t_fall, y.t_fall);
        EXPECT_EQ(x.factor_fix, y.factor_fix);
        EXPECT_EQ(x.factor_cor, y.factor_cor);
        EXPECT_EQ(x.limit_cor, y.limit_cor);
        EXPECT_EQ(x.blankshift_on, y.blankshift_on);
        EXPECT_EQ(x.blankshift_off, y.blankshift_off);
        EXPECT_EQ(x.shift_filter_fac, y.shift_filter_fac);
        // A mismatch ends the function here, because the loop below would otherwise compare nodes
        // that one of the records does not use. Nodes from the count on are left out, since they
        // are not part of the curve.
        ASSERT_EQ(x.curve_points, y.curve_points);
        for (int i = 0; i < x.curve_points; ++i) {
            EXPECT_EQ(x.curve_point_x[i], y.curve_point_x[i]);
            EXPECT_EQ(x.curve_point_y[i], y.curve_point_y[i]);
        }
        EXPECT_EQ(x.mixing_mode, y.mixing_mode);
        for (int m = 0; m < kCorrectionChannels; ++m) {
            EXPECT_EQ(x.mapping_source[m], y.mapping_source[m]);
        }
        ASSERT_EQ(x.HSV_points, y.HSV_points);
        for (int i = 0; i < x.HSV_points; ++i) {
            EXPECT_EQ(x.HSV_point_x[i], y.HSV_point_x[i]);
            EXPECT_EQ(x.HSV_point_y[i], y.HSV_point_y[i]);
        }
        EXPECT_EQ(x.HSV_saturation_damping, y.HSV_saturation_damping);
    }
    EXPECT_EQ(a.safety_action, b.safety_action);
    EXPECT_EQ(a.overload_action, b.overload_action);
    EXPECT_EQ(a.safety_minimum_speed, b.safety_minimum_speed);
    EXPECT_EQ(a.safety_speed_increment_limit, b.safety_speed_increment_limit);
    EXPECT_EQ(a.safety_point_increment, b.safety_point_increment);
    EXPECT_EQ(a.safety_point_decrement, b.safety_point_decrement);
    EXPECT_EQ(a.safety_zone_mode, b.safety_zone_mode);
    EXPECT_EQ(a.safety_zone_x1, b.safety_zone_x1);
    EXPECT_EQ(a.safety_zone_x2, b.safety_zone_x2);
    EXPECT_EQ(a.safety_zone_y1, b.safety_zone_y1);
    EXPECT_EQ(a.safety_zone_y2, b.safety_zone_y2);
    EXPECT_EQ(a.overload_factor, b.overload_factor);
    EXPECT_EQ(a.overload_limit, b.overload_limit);
    EXPECT_EQ(a.DetectLdsStop, b.DetectLdsStop);
}

// The empty entry keeps its place in the numbering: four entries are counted, the third gets a
// number but no connection and no Device_ID, and the last device stays number 04 instead of moving
// up.
TEST_F(ProjectorFile, ThreeDevicesWrittenComeBackByIdentityInAnotherOrder) {
    ProjectorCorrection& a = NewRecord();
    ProjectorCorrection& b = NewRecord();
    ProjectorCorrection& c = NewRecord();
    Fill(a, 1);
    Fill(b, 2);
    Fill(c, 3);
    ASSERT_TRUE(WriteProjectorConfig(
        path_,
        {Device(a, "00000001:00000002:00000003", "A"), Device(b, "00000004:00000005:00000006", ""),
         ListedProjector{},  // an entry that resolves to no slot
         Device(c, "00000007:00000008:00000009", "C")},
        0.5));
    // The key is looked up with a capital O here but written as Number_of_Projectors, so lookups
    // have to ignore case.
    EXPECT_EQ(Value("Global", "Number_Of_Projectors"), "4");
    EXPECT_EQ(Value("Global", "Master_Level"), "0.500000");
    EXPECT_EQ(Value("Global", "Physical_Device_03_controlled_by"), "03");
    EXPECT_EQ(Value("Global", "Physical_Device_03_connected_to"), "<missing>");
    EXPECT_EQ(Value("Global", "Physical_Device_04_connected_to"), "01020304");
    EXPECT_EQ(Value("Projector_02", "Device_IP"), "127.0.0.1");
    EXPECT_EQ(Value("Projector_03", "Device_ID"), "<missing>");

    ProjectorCorrection& c2 = NewRecord();
    ProjectorCorrection& a2 = NewRecord();
    ProjectorCorrection& b2 = NewRecord();
    // The order is now C, A, B, and C has a name other than the stored one, so neither position
    // nor name can produce its match.
    LoadProjectorConfig(path_,
                        {Device(c2, "00000007:00000008:00000009", "other name"),
                         Device(a2, "00000001:00000002:00000003", ""),
                         Device(b2, "00000004:00000005:00000006", "")},
                        global_);
    EXPECT_EQ(global_.load(), 0.5);
    ExpectSame(a2, a);
    ExpectSame(b2, b);
    ExpectSame(c2, c);
}

// Without a settings file anywhere, the first write creates the user's configuration folder.
TEST_F(ProjectorFile, TheFirstWriteCreatesTheConfigurationFolder) {
    const char* saved = getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may change or free the string that getenv points to.
    const std::string previous = saved ? saved : "";
    // From here on the checks are EXPECT and not ASSERT. A failed ASSERT would return early and
    // leave the variable pointing into the scratch folder for the tests that follow.
    setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
    const std::string path = SettingsFilePath("VorixNET.ini");
    EXPECT_EQ(path, (folder_.path() / "config/VorixNET/VorixNET.ini").string());
    ProjectorCorrection& a = NewRecord();
    // Two folders are missing at this point, config and VorixNET inside it, and both have to exist
    // before the file can be opened.
    EXPECT_TRUE(WriteProjectorConfig(path, {Device(a, "A", "N")}, 1.0));
    EXPECT_EQ(IniFile(path).ReadString("Projector_01", "Device_ID"), "A");
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}

TEST_F(ProjectorFile, KeysAreWrittenInOrderAndSpelling) {
    ProjectorCorrection& a = NewRecord();
    ASSERT_TRUE(WriteProjectorConfig(path_, {Device(a, "A", "N")}, 1.0));
    const std::string text = Text();
    const char* inOrder[] = {"[Global]",
                             "Inifile_Version=1",
                             "Tool_Version=138",
                             "Master_Level=1.000000",
                             "Number_of_Projectors=1",
                             "Physical_Device_01_controlled_by=01",
                             "Physical_Device_01_connected_to=01020304",
                             "[Projector_01]",
                             "Device_ID=A",
                             "Device_IP=127.0.0.1",
                             "Device_Friendly_Name=N",
                             "geo_correction_enabled=0",
                             "geo_swap_xy=0",
                             "geo_size_x=1.000000",
                             "geo_size_y=1.000000",
                             "geo_shift_x=0.000000",
                             "geo_shift_y=0.000000",
                             "Master_Level=1.000000",
                             "color_correction_mode=0",
                             "Color_1__curve_points=2",
                             "Color_1__mixing_mode=0",
                             "Color_1__mapping_source_1=1.000000",
                             "Color_1__mapping_source_6=0.000000",
                             "Color_1__curve_point_x_000=0",
                             "Color_1__curve_point_y_000=0",
                             "Color_1__curve_point_x_001=65535",
                             "Color_1__HSV_points=6",
                             "Color_1__HSV_saturation_damping=1.000000",
                             "Color_1__HSV_point_x_005=3600",
                             "Color_1__HSV_point_y_005=255",
                             "Color_1__t_rise=0.100000",
                             "Color_1__t_fall=0.500000",
                             "Color_1__factor_fix=1.000000",
                             "Color_1__factor_cor=0.000000",
                             "Color_1__limit_cor=10000.000000",
                             "Color_1__blankshift_on=0.000000",
                             "Color_1__blankshift_off=0.000000",
                             "Color_1__shift_filter_fac=0.000000",
                             "Color_2__curve_points=2",
                             "Color_6__shift_filter_fac=0.000000",
                             "safety_action=0",
                             "safety_minimum_speed=100.000000",
                             "safety_speed_increment_limit=1000.000000",
                             "safety_point_increment=0.000000",
                             "safety_point_decrement=0.700000",
                             "safety_zone_mode=0",
                             "safety_zone_x1=0",
                             "safety_zone_x2=65535",
                             "safety_zone_y1=32768",
                             "safety_zone_y2=65535",
                             "overload_action=0",
                             "overload_factor=0.100000",
                             "overload_limit=500.000000",
                             "DetectLdsStop=0"};
    size_t at = 0;
    for (const char* line : inOrder) {
        // The added line break pins the end of the value, so Color_1__curve_points=2 does not
        // match a line that ends in 20. Searching on from the last match enforces the order and
        // lets Master_Level=1.000000 be found twice, first under [Global] and then under
        // [Projector_01].
        const size_t found = text.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
}

// Identities are compared in the counted sections before names come into play. For "mine" and
// "Stage", section 1 already has the name, yet section 2 wins with level 0.5. For "unknown" and
// "Stage" no identity fits, so the first section with that name gives 0.25.
TEST_F(ProjectorFile, BindingByIdentityFirstThenByName) {
    // The four levels differ from each other and from the default 1.0, so the level alone shows
    // which section was read, or that none was.
    WriteText(
        "[Global]\nNumber_Of_Projectors=3\n"
        "[Projector_01]\nDevice_ID=other\nDevice_Friendly_Name=Stage\nMaster_Level=0.25\n"
        "[Projector_02]\nDevice_ID=mine\nDevice_Friendly_Name=Stage\nMaster_Level=0.5\n"
        "[Projector_03]\nDevice_ID=\nDevice_Friendly_Name=Side\nMaster_Level=0.75\n"
        "[Projector_04]\nDevice_ID=late\nMaster_Level=0.125\n");
    struct Case {
        const char* what;
        const char* id;
        const char* name;
        double level;
        int section;  // what vorixctl correction reports
        bool byName;
    };
    const Case cases[] = {
        {"own identity wins over a shared name earlier", "mine", "Stage", 0.5, 2, false},
        {"name binds when the identity is elsewhere", "unknown", "Stage", 0.25, 1, true},
        {"an empty identity in the file never matches", "", "Side", 0.75, 3, true},
        {"an empty name binds only by identity", "nobody", "", 1.0, 0, false},
        {"sections past the count are never searched", "late", "", 1.0, 0, false},
        {"identity is compared exactly", "MINE", "", 1.0, 0, false},
    };
    // Both ways of reading, from the file and from its text, get a fresh record. A case that binds
    // to nothing must show the defaults and not values left by the case before.
    for (const Case& c : cases) {
        ProjectorCorrection& record = NewRecord();
        LoadProjectorConfig(path_, {Device(record, c.id, c.name)}, global_);
        EXPECT_EQ(record.Master_Level, c.level) << c.what;

        ProjectorCorrection& shown = NewRecord();
        const ResolvedProjector resolved =
            ResolveProjectorConfigText(Text(), Device(shown, c.id, c.name));
        EXPECT_EQ(resolved.section, c.section) << c.what;
        EXPECT_EQ(resolved.byName, c.byName) << c.what;
        EXPECT_EQ(resolved.sectionName,
                  c.section == 0 ? "" : "Projector_0" + std::to_string(c.section))
            << c.what;
        EXPECT_EQ(shown.Master_Level, c.level) << c.what;
    }
}

// What vorixctl correction prints is what "Write INI File" stored: every key, in the file's
// order and spelling, and the global level.
TEST_F(ProjectorFile, ResolvedKeysAreTheStoredSection) {
    ProjectorCorrection& stored = NewRecord();
    Fill(stored, 3);
    ASSERT_TRUE(WriteProjectorConfig(path_, {Device(stored, "mine", "Stage")}, 0.625));
    ProjectorCorrection& shown = NewRecord();
    const ResolvedProjector resolved =
        ResolveProjectorConfigText(Text(), Device(shown, "mine", "Stage"));
    EXPECT_EQ(resolved.section, 1);
    EXPECT_FALSE(resolved.byName);
    EXPECT_EQ(resolved.globalMasterLevel, 0.625);
    const IniFile file(path_);
    const std::vector<std::string> keys = file.Keys("Projector_01");
    // The loop uses one index for both lists, so a difference in length has to stop the test
    // first.
    ASSERT_EQ(resolved.keys.size(), keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(resolved.keys[k].first, keys[k]);
        // Compared as text, so the number of decimals has to agree as well as the value.
        EXPECT_EQ(resolved.keys[k].second, file.ReadString("Projector_01", keys[k])) << keys[k];
    }
}

// Counts and values that are too large are cut to the limits: 12 curve points become 8, 1000 hue
// points become 50, x = -5 becomes 0 and y = 999 becomes 255. The counts 1 and 0 are ignored
// instead, so the defaults stay: 2 curve points for the first channel and 5 hue points for the
// second.
TEST_F(ProjectorFile, CountsAndNodesFromTheFileAreKeptInRange) {
    // Section and key names differ in case from what the writer produces and still have to be
    // found; the identity, in contrast, is compared exactly.
    std::string text = "[global]\nnumber_of_projectors=1\n[PROJECTOR_01]\nDevice_ID=d\n";
    text += "Color_3__curve_points=12\n";
    for (int i = 0; i < 12; ++i) {
        text += "Color_3__curve_point_x_" + std::string(i < 10 ? "00" : "0") + std::to_string(i) +
                "=" + std::to_string(i * 100) + "\n";
        text += "Color_3__curve_point_y_" + std::string(i < 10 ? "00" : "0") + std::to_string(i) +
                "=" + std::to_string(i * 200) + "\n";
    }
    text += "Color_1__curve_points=1\nColor_1__HSV_points=1000\n";
    text += "Color_1__HSV_point_x_000=-5\nColor_1__HSV_point_y_000=999\n";
    text += "Color_2__HSV_points=0\ngeo_size_x=abc\ngeo_size_y=1e38\n";
    WriteText(text);
    ProjectorCorrection& record = NewRecord();
    LoadProjectorConfig(path_, {Device(record, "d", "")}, global_);
    const ChannelCorrection& blue = record.channel[2];
    EXPECT_EQ(blue.curve_points, 8);
    // Node 7 is the last one kept, with its own x = 7 x 100 and y = 7 x 200; nodes 8 to 11 are
    // dropped.
    EXPECT_EQ(blue.curve_point_x[7], 700);
    EXPECT_EQ(blue.curve_point_y[7], 1400);
    EXPECT_EQ(record.channel[0].curve_points, 2);  // 1 is ignored
    EXPECT_EQ(record.channel[0].HSV_points, 50);
    EXPECT_EQ(record.channel[0].HSV_point_x[0], 0);
    EXPECT_EQ(record.channel[0].HSV_point_y[0], 255);
    EXPECT_EQ(record.channel[1].HSV_points, 5);  // 0 is ignored
    EXPECT_EQ(record.geo_size_x, 1.0);
    // 1e38 still fits single precision, whose largest value is about 3.4e38, but it is rounded
    // there, hence a loose bound instead of equality.
    EXPECT_GT(record.geo_size_y, 1e37);
}

// 0.1 has no exact binary form. It comes back as the nearest single precision number, about
// 0.1000000015, which differs from the double 0.1. Six decimals hide the difference, since both
// print as 0.100000, so loading and writing again does not make the stored value drift.
TEST_F(ProjectorFile, ATenthComesBackInSinglePrecisionAndIsWrittenTheSame) {
    ProjectorCorrection& record = NewRecord();
    record.geo_shift_x = 0.1;
    ASSERT_TRUE(WriteProjectorConfig(path_, {Device(record, "d", "")}, 1.0));
    EXPECT_EQ(Value("Projector_01", "geo_shift_x"), "0.100000");
    ProjectorCorrection& back = NewRecord();
    LoadProjectorConfig(path_, {Device(back, "d", "")}, global_);
    EXPECT_EQ(back.geo_shift_x, static_cast<double>(0.1f));
    ASSERT_TRUE(WriteProjectorConfig(path_, {Device(back, "d", "")}, 1.0));
    EXPECT_EQ(Value("Projector_01", "geo_shift_x"), "0.100000");
}

TEST_F(ProjectorFile, LineBreaksCommentsAndUntouchedKeysStay) {
    WriteText(
        "; settings\r\n[Global]\r\nWebServer=1\r\n; projectors below\r\n[Projector_01]\r\n"
        "Device_ID=d\r\nColor_1__curve_point_x_007=123\r\n");
    ProjectorCorrection& record = NewRecord();
    ASSERT_TRUE(WriteProjectorConfig(path_, {Device(record, "d", "")}, 1.0));
    const std::string text = Text();
    EXPECT_EQ(text.rfind("; settings\r\n[Global]\r\nWebServer=1\r\n", 0), 0u);
    // The comment still stands directly above its section, so the keys added to [Global] have to
    // go in before it.
    EXPECT_NE(text.find("; projectors below\r\n[Projector_01]\r\nDevice_ID=d\r\n"),
              std::string::npos);
    // A default curve has 2 points, so index 7 is not among the keys written and its old value
    // stays.
    EXPECT_NE(text.find("Color_1__curve_point_x_007=123\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    size_t bare = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Counts line feeds with no carriage return before them, which would come from added lines
        // that ignore the file's own line ending. The test for i == 0 keeps text[i - 1] from
        // reading before the start.
        bare += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    }
    EXPECT_EQ(bare, 0u);
}

// Two listed devices take over sections 1 and 2. Section 1 holds a projector that is not in the
// list, so its content moves to number 4, one past the old count of 3, and the count grows to 4.
// Section 3 has an empty identity and does not push the number further.
TEST_F(ProjectorFile, AnUnlistedProjectorsSectionMovesBehindAllOthers) {
    WriteText(
        "[Global]\nNumber_of_Projectors=3\n"
        "[Projector_01]\nDevice_ID=absent\nDevice_Friendly_Name=Old\ngeo_size_x=0.5\n"
        "Color_1__curve_point_x_005=42\n"
        "[Projector_02]\nDevice_ID=listed\n"
        "[Projector_03]\nDevice_ID=\n");
    ProjectorCorrection& first = NewRecord();
    ProjectorCorrection& second = NewRecord();
    // "listed" now stands first; section 2 belongs to it, so only section 1 moves.
    ASSERT_TRUE(
        WriteProjectorConfig(path_, {Device(first, "new", ""), Device(second, "listed", "")}, 1.0));
    EXPECT_EQ(Value("Projector_04", "Device_ID"), "absent");
    EXPECT_EQ(Value("Projector_04", "Device_Friendly_Name"), "Old");
    // Still 0.5 and not 0.500000: the section moves as text, without a trip through a record and
    // its number format.
    EXPECT_EQ(Value("Projector_04", "geo_size_x"), "0.5");
    EXPECT_EQ(Value("Projector_04", "Color_1__curve_point_x_005"), "42");
    EXPECT_EQ(Value("Projector_01", "Device_ID"), "new");
    EXPECT_EQ(Value("Global", "Number_of_Projectors"), "4");
    // Read back, the moved projector is found again.
    ProjectorCorrection& absent = NewRecord();
    // This depends on the raised count, because sections past the count are not searched.
    LoadProjectorConfig(path_, {Device(absent, "absent", "")}, global_);
    EXPECT_EQ(absent.geo_size_x, 0.5);
}

// Loading must leave usable tables behind even without a file, because sample correction looks
// curves up in the tables and not in the points.
TEST_F(ProjectorFile, MissingFileKeepsDefaultsAndBuildsTables) {
    ProjectorCorrection& record = NewRecord();
    // The default curve is a line from (0, 0) to (65535, 65535). With its end lowered to 0 it is 0
    // throughout, so even the last table entry becomes 0.
    record.channel[0].curve_point_y[1] = 0;  // a curve that darkens red
    LoadProjectorConfig(path_, {Device(record, "d", "")}, global_);
    const HeldTables held(record.tables);
    // The test does not call BuildCorrectionTables itself, so a 0 here shows that loading built
    // the table from the changed points.
    EXPECT_EQ(held.tables().channel[0].curve_lut[255], 0);
    EXPECT_EQ(held.tables().channel[1].curve_lut[255], 255);
    EXPECT_EQ(global_.load(), 1.0);
}

}  // namespace
}  // namespace vorix::correction
