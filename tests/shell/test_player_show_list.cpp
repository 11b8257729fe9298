/*
 * Builds a small folder tree on disk and checks which files ShowFilesWithPrefix returns for a path
 * prefix. SetUp creates the tree for each test, List puts the root in front of the prefix, and
 * Path forms the full paths to compare with.
 */
#include "content/PlayerShowList.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include "ScratchFolder.h"

namespace vorix::content {
namespace {

class PlayerShowList : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        // A directory whose name ends in .ini; it must not be listed.
        std::filesystem::create_directories(root_ / "shows" / "folder.ini");
        std::filesystem::create_directories(root_ / "shows" / "sub");
        // Beside three show files stand near misses: other endings, a file one folder deeper and
        // one outside the folder.
        for (const char* name :
             {"shows/abc.ini", "shows/abcdef.ini", "shows/show1.ini", "shows/abc.txt",
              "shows/abc.ini.bak", "shows/sub/inner.ini", "shows-extra.ini"}) {
            std::ofstream(root_ / name) << "[Show]\n";
        }
    }

    std::set<std::string> List(const std::string& prefixBelowRoot) const {
        const std::vector<std::string> files =
            ShowFilesWithPrefix(root_.string() + "/" + prefixBelowRoot);
        // The set makes the comparison independent of the listing order.
        return {files.begin(), files.end()};
    }
    std::string Path(const std::string& belowRoot) const {
        return root_.string() + "/" + belowRoot;
    }

    // Must be declared before root_, which is initialised from it.
    vorix::testing::ScratchFolder folder_{"vorix-shows"};
    const std::filesystem::path& root_ = folder_.path();
};

TEST_F(PlayerShowList, RegularIniFilesMatchingThePrefix) {
    EXPECT_EQ(List("shows/"),
              (std::set<std::string>{Path("shows/abc.ini"), Path("shows/abcdef.ini"),
                                     Path("shows/show1.ini")}));
    EXPECT_EQ(List("shows/abc"),
              (std::set<std::string>{Path("shows/abc.ini"), Path("shows/abcdef.ini")}));
    // Without the trailing "/" the prefix names files beside the folder.
    EXPECT_EQ(List("shows"), (std::set<std::string>{Path("shows-extra.ini")}));
    EXPECT_EQ(List("shows/zzz"), std::set<std::string>{});
}

TEST_F(PlayerShowList, MissingFolderListsNothing) {
    EXPECT_EQ(List("missing/"), std::set<std::string>{});
    EXPECT_EQ(List("missing/abc"), std::set<std::string>{});
}

}  // namespace
}  // namespace vorix::content
