// Card paths a device's file-system variant can carry.
#include <gtest/gtest.h>

#include <string>

#include "maintenance/CardFileCopy.h"
#include "maintenance/CardNames.h"

namespace vorix::maintenance {
namespace {

TEST(CardNames, PathsEachVariantCarries) {
    struct Case {
        std::string path;
        bool variant1;
        bool variant2;
    };
    // Variant 1 takes names of up to 8 characters with an extension of up to 3, in either case; a
    // ninth letter, a fourth extension letter, a second dot, a space or a trailing dot needs
    // variant 2. Empty parts, dot parts, colon, question mark, backslash and control characters
    // fit neither. A leading slash is allowed, but not alone.
    const Case cases[] = {
        {"001.ILD", true, true},
        {"/SHOWS/001.ild", true, true},
        {"DMXCONF", true, true},
        {"LONGNAME9.ILD", false, true},
        {"show.ilda", false, true},
        {"two.dots.ild", false, true},
        {"with space.ild", false, true},
        {"NAME.", false, true},
        {"", false, false},
        {"/", false, false},
        {"SHOWS//001.ILD", false, false},
        {"../001.ILD", false, false},
        {"SHOWS/./001.ILD", false, false},
        {"A:B.ILD", false, false},
        {"ASK?.ILD", false, false},
        {"BACK\\SLASH", false, false},
        {std::string("TAB\t.ILD"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardPathFits(1, c.path), c.variant1) << c.path;
        EXPECT_EQ(CardPathFits(2, c.path), c.variant2) << c.path;
        // An unknown variant carries nothing, not even the names both known ones accept.
        EXPECT_FALSE(CardPathFits(0, c.path)) << "unknown variant: " << c.path;
    }
}

// Card names that would leave the local folder, hide, or carry control characters never become
// local files.
TEST(CardNames, OnlyPlainNamesBecomeLocalFiles) {
    // The name must be a single path part, so any slash rules it out, and a leading dot covers
    // ".", ".." and hidden files alike. Control characters include 0x7F, which lies above the
    // printable range.
    const std::pair<std::string, bool> cases[] = {
        {"001.ILD", true},
        {"show 1.ild", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"../001.ILD", false},
        {"SHOWS/001.ILD", false},
        {"/etc/passwd", false},
        {"BACK\\SLASH", true},  // a backslash is a plain character on this side
        {"NEW\nLINE", false},
        {std::string("BELL\a.ILD"), false},
        {std::string("DEL\x7F.ILD"), false},
    };
    for (const auto& [name, plain] : cases) {
        EXPECT_EQ(IsPlainLocalName(name), plain) << name;
    }
}

}  // namespace
}  // namespace vorix::maintenance
