#pragma once
// The texts of the SD Card page: list items, the covering panel's progress, and the status
// lines after a selection, a copy, a delete and a format, each exactly as the page shows it.
#include <cstdint>
#include <string>

namespace vorix::maintenance {

// "%s   (%5.3fkB)": a list item, the size in kilobytes.
std::string CardListItemText(const std::string& name, uint64_t size);

// "SD card operation in progress. Please wait... %5.1f%%": bytes sent of the selected total
// (100 when the total is 0).
std::string CardPanelText(uint64_t sent, uint64_t selectedTotal);

// "%d out of %d files(s) selected (%1.0fkB)", or "No files selected." when none is checked.
std::string CardSelectionText(int checked, int items, uint64_t checkedBytes);

// After a copy: "%d out of %d selected file(s) successfully copied. %1.0fkB within %1.1fs =
// %1.0fkB/s", followed by " (cnt=%d)" for copies to the card (failedAttempts >= 0), or
// "No files selected." when nothing was selected. The rate is 0 below 11 ms.
std::string CardCopyText(int copied, int selected, uint64_t bytes, int64_t milliseconds,
                         int failedAttempts);
inline constexpr int kNoAttemptCount = -1;  // copies from the card show no cnt

// "%d out of %d selected file(s) successfully deleted."
std::string CardDeleteText(int deleted, int checked);

// "SD card successfully formatted within %1.1f seconds." or "Formatting of SD card failed with
// error code: " and the result.
std::string CardFormatText(int result, int64_t milliseconds);

// "%d file(s), %dMB out of %dMB available": with s = sectors per cluster / 2 (kilobytes per
// cluster), s x free clusters / 1024 and s x clusters / 1024 in whole megabytes.
std::string CardFreeSpaceText(int files, uint32_t freeClusters, uint32_t sectorsPerCluster,
                              uint32_t clusters);
inline constexpr const char* kNoCardText = "No SD card detected!";

}  // namespace vorix::maintenance
