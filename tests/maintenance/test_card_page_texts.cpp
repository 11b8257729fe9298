/*
 * Compares the sentences of the card page, built by plain functions from numbers, with the exact
 * text expected. Sizes go in as bytes, times as milliseconds and free space as clusters with their
 * sector count, so the table also fixes units, rounding and the behaviour at zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/CardPageTexts.h"

namespace vorix::maintenance {
namespace {

TEST(CardPageTexts, EveryTextAsThePageShowsIt) {
    struct Case {
        std::string got;
        std::string want;
    };
    // A total of 0 bytes reads as 100.0% and is never divided by. 10240 bytes in 11 ms give 10 /
    // 0.011 = 909kB/s. kNoAttemptCount removes the whole "(cnt=...)" part, while a count of 0 is
    // still printed. kB are rounded (5000 bytes are 4.88, shown as 5), whereas MB are cut off:
    // 31.25 shows as 31, and 10 clusters of one sector, 5 kB, as 0.
    const std::vector<Case> cases = {
        {CardListItemText("001.ILD", 1536), "001.ILD   (1.500kB)"},
        {CardListItemText("A", 0), "A   (0.000kB)"},
        {CardPanelText(512, 2048), "SD card operation in progress. Please wait...  25.0%"},
        {CardPanelText(0, 0), "SD card operation in progress. Please wait... 100.0%"},
        {CardSelectionText(0, 5, 0), "No files selected."},
        {CardSelectionText(2, 5, 3584), "2 out of 5 files(s) selected (4kB)"},  // 3.5 rounds up
        {CardCopyText(0, 0, 0, 0, 0), "No files selected."},
        {CardCopyText(2, 3, 102400, 2000, 4),
         "2 out of 3 selected file(s) successfully copied. 100kB within 2.0s = 50kB/s (cnt=4)"},
        // Below 11 ms the rate is 0 rather than a huge figure.
        {CardCopyText(1, 1, 10240, 10, 0),
         "1 out of 1 selected file(s) successfully copied. 10kB within 0.0s = 0kB/s (cnt=0)"},
        {CardCopyText(1, 1, 10240, 11, 0),
         "1 out of 1 selected file(s) successfully copied. 10kB within 0.0s = 909kB/s (cnt=0)"},
        {CardCopyText(1, 2, 5000, 1000, kNoAttemptCount),
         "1 out of 2 selected file(s) successfully copied. 5kB within 1.0s = 5kB/s"},
        {CardDeleteText(1, 3), "1 out of 3 selected file(s) successfully deleted."},
        {CardFormatText(3, 500), "Formatting of SD card failed with error code: 3"},
        {CardFormatText(0, 2345), "SD card successfully formatted within 2.3 seconds."},
        // 64 sectors = 32 kB per cluster: 1000 clusters are 31 MB (32000 / 1024 = 31.25).
        {CardFreeSpaceText(7, 1000, 64, 32768), "7 file(s), 31MB out of 1024MB available"},
        // 1 TB of clusters: the product does not wrap at 32 bits.
        {CardFreeSpaceText(0, 0x7FFFFFFF, 64, 0x7FFFFFFF),
         "0 file(s), 67108863MB out of 67108863MB available"},
        {CardFreeSpaceText(0, 10, 1, 10), "0 file(s), 0MB out of 0MB available"},
    };
    for (const Case& c : cases) {
        // EXPECT lets the loop go on, so one run shows every text that differs.
        EXPECT_EQ(c.got, c.want);
    }
}

}  // namespace
}  // namespace vorix::maintenance
