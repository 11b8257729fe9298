/*
 * Checks the list of files in a local card folder: which names can be selected, how names sort and
 * how many files are returned. The rules for names are tested on plain strings, the listing on
 * real files in scratch folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "maintenance/LocalCardFiles.h"

namespace vorix::maintenance {
namespace {

namespace fs = std::filesystem;

TEST(LocalCardFiles, OnlyThreeDigitIldaNamesAreSelectable) {
    struct Case {
        const char* name;
        bool selectable;
    };
    // The whole name has to match, so something before the digits or after the extension refuses
    // it, as in ".001.ild" and "001.ild.bak". Only the extension's case is free.
    const std::vector<Case> cases = {
        {"001.ild", true},      {"999.ILD", true},   {"123.Ild", true},  {"12.ild", false},
        {"0001.ild", false},    {"abc.ild", false},  {"123.txt", false}, {"12a.ild", false},
        {"001.ild.bak", false}, {"001.ilda", false}, {"001", false},     {"dmxconf", false},
        {".001.ild", false},    {"001ild", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSelectableLocalName(c.name), c.selectable) << c.name;
    }
}

TEST(LocalCardFiles, ListsFilesSortedWithoutRegardToCase) {
    testing::ScratchFolder folder("vorix-local-list");
    for (const char* name : {"b.ild", "A.ild", "a.txt", "001.ild", "C", "_x"}) {
        // The temporary stream closes at the end of the statement, so all 10 bytes are written
        // before the listing reads the size.
        std::ofstream(folder.path() / name) << std::string(10, 'x');
    }
    // A folder must not appear among the files.
    fs::create_directories(folder.path() / "AAA-folder");
    const std::vector<LocalCardFile> files = ListLocalCardFiles(folder.path().string());
    std::vector<std::string> names;
    for (const LocalCardFile& file : files) {
        names.push_back(file.name);
        EXPECT_EQ(file.size, 10u);
    }
    // "B" follows "a"; "_" (0x5F) sorts after the upper-cased letters.
    EXPECT_EQ(names, (std::vector<std::string>{"001.ild", "A.ild", "a.txt", "b.ild", "C", "_x"}));
}

// Equal apart from case is equal: a stable sort keeps such names in the order they came in.
TEST(LocalCardFiles, CaseDoesNotOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // The "_" rows fix the direction of folding: "Z" is 0x5A, "_" 0x5F and "z" 0x7A, so "z" sorts
    // before "_" only when letters are compared in upper case.
    const std::vector<Case> cases = {
        {"a", "A", false},   {"A", "a", false}, {"a", "B", true}, {"B", "a", false},
        {"ab", "AB", false}, {"a", "ab", true}, {"Z", "_", true}, {"z", "_", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST(LocalCardFiles, StopsAtAThousandFiles) {
    testing::ScratchFolder folder("vorix-local-many");
    // Five files more than the thousand that may be returned.
    for (int i = 0; i < 1005; ++i) {
        std::ofstream(folder.path() / ("f" + std::to_string(i))) << "x";
    }
    EXPECT_EQ(ListLocalCardFiles(folder.path().string()).size(), kMaxLocalCardFiles);
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(ListLocalCardFiles((folder.path() / "missing").string()).empty());
}

}  // namespace
}  // namespace vorix::maintenance
