/*
 * Builds the page's status lines from plain numbers, holding no state. Most of the text goes
 * through Format, a printf into a fixed buffer, and sizes are divided by 1024 in floating point so
 * that fractions survive until the rounding in the format.
 */
#include "maintenance/CardPageTexts.h"

#include <cstdarg>
#include <cstdio>

namespace vorix::maintenance {
namespace {

// Also keeps a copy of 0 ms from dividing by zero.
constexpr int64_t kShortestTimedCopyMs = 11;

// The attribute lets the compiler check the arguments against the format. Results longer than 255
// characters are cut, so text of open length has to be joined outside.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace

std::string CardListItemText(const std::string& name, uint64_t size) {
    // The name is added outside Format so that a long one is not cut. 1,536 bytes show as
    // "(1.500kB)".
    return name + Format("   (%5.3fkB)", static_cast<double>(size) / 1024.0);
}

std::string CardPanelText(uint64_t sent, uint64_t selectedTotal) {
    const double percent =
        selectedTotal == 0 ? 100.0
                           : static_cast<double>(sent) * 100.0 / static_cast<double>(selectedTotal);
    // The width of 5 pads the number, so 50 shows as " 50.0%" and the text keeps its length up to
    // 100.0%.
    return Format("SD card operation in progress. Please wait... %5.1f%%", percent);
}

std::string CardSelectionText(int checked, int items, uint64_t checkedBytes) {
    if (checked == 0) {
        return "No files selected.";
    }
    return Format("%d out of %d files(s) selected (%1.0fkB)", checked, items,
                  static_cast<double>(checkedBytes) / 1024.0);
}

std::string CardCopyText(int copied, int selected, uint64_t bytes, int64_t milliseconds,
                         int failedAttempts) {
    if (selected == 0) {
        return "No files selected.";
    }
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    // 512,000 bytes in 2,000 ms are 500 kB / 2,000 * 1000 = 250 kB/s.
    const double rate = milliseconds < kShortestTimedCopyMs
                            ? 0.0
                            : kilobytes / static_cast<double>(milliseconds) * 1000.0;
    std::string text = Format(
        "%d out of %d selected file(s) successfully copied. %1.0fkB within %1.1fs = "
        "%1.0fkB/s",
        copied, selected, kilobytes, static_cast<double>(milliseconds) / 1000.0, rate);
    // A count of 0 is still shown, as " (cnt=0)"; only kNoAttemptCount suppresses it.
    if (failedAttempts != kNoAttemptCount) {
        text += Format(" (cnt=%d)", failedAttempts);
    }
    return text;
}

std::string CardDeleteText(int deleted, int checked) {
    return Format("%d out of %d selected file(s) successfully deleted.", deleted, checked);
}

std::string CardFormatText(int result, int64_t milliseconds) {
    if (result != 0) {
        return "Formatting of SD card failed with error code: " + std::to_string(result);
    }
    return Format("SD card successfully formatted within %1.1f seconds.",
                  static_cast<double>(milliseconds) / 1000.0);
}

std::string CardFreeSpaceText(int files, uint32_t freeClusters, uint32_t sectorsPerCluster,
                              uint32_t clusters) {
    // 64-bit products: a large card's kilobytes overflow 32 bits.
    const uint64_t kilobytesPerCluster = sectorsPerCluster / 2;
    // Multiplied before dividing, since a cluster is usually far smaller than a megabyte: 4 kB *
    // 1,000 / 1024 gives 3, while 4 / 1024 first would give 0. The casts match %llu, as uint64_t
    // is a different type on some platforms.
    return Format("%d file(s), %lluMB out of %lluMB available", files,
                  static_cast<unsigned long long>(kilobytesPerCluster * freeClusters / 1024),
                  static_cast<unsigned long long>(kilobytesPerCluster * clusters / 1024));
}

}  // namespace vorix::maintenance
