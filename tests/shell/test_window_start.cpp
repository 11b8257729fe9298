// The window's title, where it opens, and the discovery filter it starts with.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "shell/DeviceStartup.h"
#include "shell/WindowPlacement.h"
#include "shell/WindowTitle.h"

namespace vorix::shell {
namespace {

TEST(WindowTitle, NormalAndBatchMode) {
    // The comparison is exact, runs of blanks included. Batch mode changes the program name and
    // nothing after it.
    EXPECT_EQ(WindowTitle(false), "Tarvis Admin Tool   v1.38       (Dez  8 2020)");
    EXPECT_EQ(WindowTitle(true), "Tarvis Programer   v1.38       (Dez  8 2020)");
}

TEST(WindowPlacement, MovesToTheCornerOnlyWhenPartOfItIsOffScreen) {
    struct Case {
        WindowRect window;
        WindowRect expected;
    };
    // On a screen of 1024 x 768 a window fits while left + width is at most 1024 and top + height
    // at most 768: 224 + 800 = 1024 fits, 225 + 800 = 1025 does not. A window that does not fit
    // goes to 0,0 instead of being shifted by the overhang, and keeps its size.
    const Case cases[] = {
        {{100, 50, 800, 600}, {100, 50, 800, 600}},
        {{224, 168, 800, 600}, {224, 168, 800, 600}},  // fits exactly
        {{225, 168, 800, 600}, {0, 0, 800, 600}},
        {{224, 169, 800, 600}, {0, 0, 800, 600}},
        {{900, 700, 800, 600}, {0, 0, 800, 600}},
        {{0, 0, 1100, 600}, {0, 0, 1100, 600}},  // larger than the screen: the corner it is
    };
    for (const Case& c : cases) {
        const WindowRect placed = OnScreen(c.window, 1024, 768);
        SCOPED_TRACE(testing::Message() << "window " << c.window.left << "," << c.window.top << " "
                                        << c.window.width << "x" << c.window.height);
        EXPECT_EQ(placed.left, c.expected.left);
        EXPECT_EQ(placed.top, c.expected.top);
        EXPECT_EQ(placed.width, c.expected.width);
        EXPECT_EQ(placed.height, c.expected.height);
    }
}

TEST(StartupFilter, NamePatternAndHardwareIdOnly) {
    struct Case {
        std::string filterName;
        int32_t hardwareId;
        std::string expectedName;
    };
    // The HardwareId is passed on unchanged, 0 and -1 included, and the pattern keeps its
    // asterisk.
    const Case cases[] = {
        {"Stage*", 7, "Stage*"},
        {"", 0, ""},
        {"", -1, ""},
        {std::string(31, 'n'), 0, std::string(31, 'n')},
        // Longer than the settings keep: the field still ends in a 0 byte.
        {std::string(40, 'n'), 3, std::string(31, 'n')},
    };
    for (const Case& c : cases) {
        StartupSettings settings;
        settings.filterName = c.filterName;
        settings.filterHardwareId = c.hardwareId;
        DeviceFilter expected;
        // Zeroing the whole object, any padding included, is what makes the memcmp below
        // meaningful: StartupFilter must leave zeros after the name and in the fields it does not
        // set.
        std::memset(&expected, 0, sizeof expected);
        // Copies no terminator; the byte after the name is already 0.
        std::memcpy(expected.name, c.expectedName.data(), c.expectedName.size());
        expected.hardwareId = c.hardwareId;

        const DeviceFilter filter = StartupFilter(settings);
        EXPECT_EQ(std::memcmp(&filter, &expected, sizeof filter), 0)
            << "name \"" << c.filterName << "\", HardwareId " << c.hardwareId;
    }
}

}  // namespace
}  // namespace vorix::shell
