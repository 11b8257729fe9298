/*
 * Checks INI handling on text in memory, without files: lookup in a parsed document, number
 * parsing, and edits that set or remove one key. Names match without regard to case, the first of
 * several equal keys wins, and sections of the same name are read as one. The edits take the full
 * text and return a new one, so their rows compare the complete result and would show a stray
 * change anywhere. The number parsers report success separately from the value they store.
 */
#include <cfloat>
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "platform/IniFile.h"

namespace vorix {
namespace {

using namespace std::string_literals;

TEST(IniDocumentTest, FindFollowsPrivateProfileRules) {
    // The text sets one trap per rule. webserver_port=99 and the 7 under [GLOBAL] lose to the
    // earlier 80 and 3, yet Show_Folder, which stands only in that second block, is still found. A
    // matching pair of quotes is removed and the blanks inside it stay, while Half keeps its lone
    // opening quote.
    const IniDocument document = IniDocument::Parse(
        "orphan=1\n"
        "[Global]\n"
        "  Number_Of_Projectors = 3 \n"
        ";Webserver_Port=81\n"
        "Webserver_Port=80\n"
        "webserver_port=99\n"
        "Quoted = \"  spaced  \"\n"
        "Half=\"open\n"
        "Empty=\n"
        "junk line\n"
        "[ Projector_01 ]\r\n"
        "geo_size_x=0.5\r\n"
        "[GLOBAL]\n"
        "Show_Folder=C:\\shows\n"
        "Number_of_projectors=7\n"
        "[Last]\n"
        "tail=no newline");
    const struct {
        const char* section;
        const char* key;
        const char* value;  // nullptr: not found
    } cases[] = {
        {"Global", "number_of_projectors", "3"},
        {"global", "WEBSERVER_PORT", "80"},
        {"Global", "Quoted", "  spaced  "},
        {"Global", "Half", "\"open"},
        {"Global", "Empty", ""},
        {"Global", "junk line", nullptr},
        {"Global", ";Webserver_Port", nullptr},
        {"", "orphan", nullptr},
        {"Global", "orphan", nullptr},
        {"projector_01", "Geo_Size_X", "0.5"},
        {"Global", "Show_Folder", "C:\\shows"},
        {"Last", "tail", "no newline"},
        {"Global", "Missing", nullptr},
        {"Missing", "Empty", nullptr},
    };
    for (const auto& c : cases) {
        const std::string* value = document.Find(c.section, c.key);
        // A missing key and an empty value are different results: "junk line" gives nullptr, while
        // "Empty=" gives a pointer to an empty string.
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.section << "/" << c.key;
        } else {
            ASSERT_NE(value, nullptr) << c.section << "/" << c.key;
            EXPECT_EQ(*value, c.value) << c.section << "/" << c.key;
        }
    }
    // The repeated section is listed once, in its first spelling and at its first position.
    EXPECT_EQ(document.Sections(), (std::vector<std::string>{"Global", "Projector_01", "Last"}));
    // Keys joins both [Global] blocks and leaves out later duplicates, so Show_Folder follows
    // Empty and the second Number_of_projectors is not listed.
    EXPECT_EQ(document.Keys("global"),
              (std::vector<std::string>{"Number_Of_Projectors", "Webserver_Port", "Quoted", "Half",
                                        "Empty", "Show_Folder"}));
}

TEST(IniDocumentTest, ValuesAreCutTo255Characters) {
    // Longer than the limit of 255. The quoted value must also come back as 255 x's, which needs
    // the quotes removed before the cut; cutting first would lose the closing quote and keep the
    // opening one.
    const std::string longValue(300, 'x');
    const IniDocument document =
        IniDocument::Parse("[s]\nplain=" + longValue + "\nquoted=\"" + longValue + "\"\n");
    for (const char* key : {"plain", "quoted"}) {
        ASSERT_NE(document.Find("s", key), nullptr);
        EXPECT_EQ(*document.Find("s", key), std::string(IniFile::kMaxValueLength, 'x')) << key;
    }
}

TEST(IniDocumentTest, NulBytesAreOrdinaryCharacters) {
    // The s suffix keeps the full length of the literal; without it the text would end at the
    // first NUL. The last lookup shows that names are not shortened at a NUL either.
    const IniDocument document = IniDocument::Parse("[a\0b]\nk\0=v\0\n"s);
    ASSERT_NE(document.Find("a\0b"s, "k\0"s), nullptr);
    EXPECT_EQ(*document.Find("a\0b"s, "k\0"s), "v\0"s);
    EXPECT_EQ(document.Find("a", "k"), nullptr);
}

// The rows cover the edges of "%d"; the common cases are read through files in IniFileTest.
TEST(IniDocumentTest, ParseIniIntEdges) {
    // Parsing stops at the first character that does not fit, so "0x1A" reads as 0. A number out
    // of range still succeeds and is clamped: 2147483648, one above INT_MAX, gives INT_MAX.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"+5", true, 5},
        {"\t\n 8", true, 8},
        {"-", false, 0},
        {"+", false, 0},
        {"- 5", false, 0},
        {"0x1A", true, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", true, INT_MAX},
        {"-99999999999999999999", true, INT_MIN},
        {"00012", true, 12},
    };
    for (const auto& c : cases) {
        // No row expects 1234, so finding it afterwards proves that a failed parse left the output
        // alone.
        int value = 1234;
        EXPECT_EQ(ParseIniInt(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 1234) << '"' << c.text << '"';
    }
}

TEST(IniDocumentTest, ParseIniFloatEdges) {
    // An exponent without digits is ignored, so "1e+" reads as 1, but a mantissa without digits
    // fails, as in "-.e1". Values too large become FLT_MAX with their sign, values too small
    // become 0, and a zero mantissa stays 0 even with the exponent 99999.
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5e3", true, 1500.0f},
        {"-2.5E-1", true, -0.25f},
        {"1e", true, 1.0f},
        {"1e+", true, 1.0f},
        {".5", true, 0.5f},
        {"5.", true, 5.0f},
        {"+.25x", true, 0.25f},
        {"0x1A", true, 0.0f},
        {".", false, 0},
        {"-.e1", false, 0},
        {"e5", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1e39", true, FLT_MAX},
        {"-1e99999", true, -FLT_MAX},
        {"1e-60", true, 0.0f},
        {"0.0000e99999", true, 0.0f},
    };
    for (const auto& c : cases) {
        float value = 1234.0f;
        EXPECT_EQ(ParseIniFloat(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 1234.0f) << '"' << c.text << '"';
    }
}

TEST(IniDocumentTest, SetIniValueChangesOnlyTheOneKey) {
    // The blank line and the comment between the sections show where a new [Global] key lands:
    // after "B = 2", not directly above [Projector_01].
    const std::string base =
        "; settings\n"
        "[Global]\n"
        "A=1\n"
        "B = 2\n"
        "\n"
        "; projectors\n"
        "[Projector_01]\n"
        "x=1\n";
    const struct {
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        // existing key: only its value changes, its spelling and spacing stay
        {base, "global", "b", "5",
         "; settings\n[Global]\nA=1\nB = 5\n\n; projectors\n[Projector_01]\nx=1\n"},
        {"[G]\nNumber_Of_Projectors=3\n", "G", "Number_of_Projectors", "4",
         "[G]\nNumber_Of_Projectors=4\n"},
        // new key: after the section's last key, before its blank lines and comments
        {base, "Global", "C", "3",
         "; settings\n[Global]\nA=1\nB = 2\nC=3\n\n; projectors\n[Projector_01]\nx=1\n"},
        {"[a]\n[b]\nk=1\n", "a", "j", "v", "[a]\nj=v\n[b]\nk=1\n"},
        {"[a]\nk=1", "a", "j", "v", "[a]\nk=1\nj=v\n"},
        // a repeated section: its later key is found, new keys go to the first one
        {"[a]\nk=1\n[b]\n[A]\nj=1\n", "a", "j", "2", "[a]\nk=1\n[b]\n[A]\nj=2\n"},
        {"[a]\nk=1\n[b]\n[A]\nj=1\n", "a", "m", "2", "[a]\nk=1\nm=2\n[b]\n[A]\nj=1\n"},
        // keys before the first section belong to none
        {"k=1\n[a]\n", "a", "k", "v", "k=1\n[a]\nk=v\n"},
        // new section: at the end, after one blank line
        {base, "New", "k", "v", base + "\n[New]\nk=v\n"},
        {"[a]\nk=1\n\n", "b", "k", "v", "[a]\nk=1\n\n[b]\nk=v\n"},
        {"[a]\nk=1", "b", "j", "v", "[a]\nk=1\n\n[b]\nj=v\n"},
        {"", "a", "k", "v", "[a]\nk=v\n"},
        // a file with CRLF line breaks keeps them
        {"[a]\r\nk=1\r\n", "a", "k", "2", "[a]\r\nk=2\r\n"},
        {"[a]\r\nk=1\r\n", "a", "j", "v", "[a]\r\nk=1\r\nj=v\r\n"},
        {"[a]\r\nk=1\r\n", "b", "j", "v", "[a]\r\nk=1\r\n\r\n[b]\r\nj=v\r\n"},
        // a value cannot break the line
        {"[a]\nk=1\n", "a", "k", "x\ny", "[a]\nk=x\n"},
    };
    for (const auto& c : cases) {
        // An empty optional is never equal to a string, so a refused write fails the row as well.
        EXPECT_EQ(SetIniValue(c.before, c.section, c.key, c.value), c.after)
            << c.section << "/" << c.key << " in\n"
            << c.before;
    }
}

TEST(IniDocumentTest, SetIniValueRefusesNamesThatWouldNotReadBack) {
    // Written out, these names would be read as something else: "k=1" as key k, ";k" as a comment,
    // "[k" as the start of a section line. Outer blanks would be trimmed, and a line break would
    // split the line.
    const struct {
        const char* section;
        const char* key;
    } cases[] = {{"a", ""},   {"a", "k=1"}, {"a", " k"}, {"a", "k\t"},  {"a", "k\n"},
                 {"a", ";k"}, {"a", "[k"},  {"a]", "k"}, {"a\nb", "k"}, {" a", "k"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(SetIniValue("[a]\nk=1\n", c.section, c.key, "v").has_value())
            << '"' << c.section << "\"/\"" << c.key << '"';
    }
}

TEST(IniDocumentTest, RemoveIniKeyDropsOnlyItsLine) {
    // k stands in both sections, so removing it from [b] must leave the one in [a]. The last line
    // has no line break, which makes j a case of its own.
    const std::string text = "[a]\nk=1\n[b]\nk=2\nj=3";
    EXPECT_EQ(RemoveIniKey(text, "B", "K"), "[a]\nk=1\n[b]\nj=3");
    // Only the line itself goes; the break that ends "k=2" stays, so the text now ends with one.
    EXPECT_EQ(RemoveIniKey(text, "b", "j"), "[a]\nk=1\n[b]\nk=2\n");
    // A section that does not exist is no error, and the text comes back unchanged.
    EXPECT_EQ(RemoveIniKey(text, "c", "k"), text);
}

}  // namespace
}  // namespace vorix
