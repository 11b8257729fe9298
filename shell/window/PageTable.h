#pragma once
// The pages of the window's page control, in tab order, and how each is made. A new page is
// its subsystem's pages/ folder plus its row here.
#include <array>
#include <optional>
#include <string>

#include "maintenance/SetupModeHooks.h"
#include "pagekit/Page.h"

namespace vorix::shell {

// The pages of PageControl in tab order; the table below follows it.
enum class Page {
    ManualControl,
    Player,
    Debug,
    Ilda,
    Firmware,
    Audio,
    SdCard,
    AutoProgram,
    Settings,
    Sampler,
    Geometry,
    ColorMapping,
    ColorCorrection,
    Safety,
    ArtNet,
    SetupMode,
    About,
};
inline constexpr int kPageCount = 17;

// What pages take from the start-up besides their host.
struct PageEnvironment {
    maintenance::SetupModeHooks setupMode;
};

using PageFactory = pagekit::Page* (*)(pagekit::PageHost& host, const PageEnvironment& environment);

struct PageRow {
    Page page;
    const char* caption;
    const char* designName;
    bool shownAtStart;
    PageFactory make;
};

extern const std::array<PageRow, kPageCount> kPageTable;

// The page that is hidden in normal use and that a DefaultPage value equal to its caption opens
// ("Player", "ILDA", "Debug", "ArtNet", "Color Correction", "Safety"); nothing for any other
// value.
std::optional<Page> HiddenPageCaptioned(const std::string& caption);

}  // namespace vorix::shell
