/*
 * Holds the table from which the window builds its tabs, and the lookup that opens a hidden page
 * by its caption. BuildPages walks the rows in order, calls each row's factory with the window as
 * host and adds the result as a tab; ApplyInitialState then applies each row's starting
 * visibility. Row position, tab index and Page value are used interchangeably, so they must agree.
 */
#include "shell/window/PageTable.h"

#include "artnet/pages/ArtNetPage.h"
#include "content/pages/IldaPage.h"
#include "content/pages/PlayerPage.h"
#include "correction/pages/ColorCorrectionPage.h"
#include "correction/pages/ColorMappingPage.h"
#include "correction/pages/GeometryPage.h"
#include "maintenance/AnimationsToDevice.h"
#include "maintenance/FlashRunPorts.h"
#include "maintenance/pages/AutoProgramPage.h"
#include "maintenance/pages/FirmwarePage.h"
#include "maintenance/pages/SdCardPage.h"
#include "maintenance/pages/SettingsPage.h"
#include "maintenance/pages/SetupModePage.h"
#include "sampler/pages/SamplerPage.h"
#include "shell/pages/AboutPage.h"
#include "shell/pages/AudioPage.h"
#include "shell/pages/DebugPage.h"
#include "shell/pages/ManualControlPage.h"

namespace vorix::shell {
namespace {

// Factory for pages that need only the host. The environment parameter is unused but gives every
// factory the same call form. No parent is passed: the tab widget takes ownership when the page is
// added.
template <class PageClass>
pagekit::Page* Make(pagekit::PageHost& host, const PageEnvironment&) {
    return new PageClass(host);
}

pagekit::Page* MakeSetupMode(pagekit::PageHost& host, const PageEnvironment& environment) {
    return new maintenance::SetupModePage(host, environment.setupMode);
}

// "Write to device" of the ILDA page: the maintenance library's device write on real time.
pagekit::Page* MakeIlda(pagekit::PageHost& host, const PageEnvironment&) {
    // The lambda runs when the page starts a write, not when the page is built. Each write gets
    // its own clock, which lives until the call returns, and only the memo and box of the outcome
    // go back to the page.
    return new content::IldaPage(host, [](content::AnimationSet& set, DeviceHandle device,
                                          const content::AnimationWriteProgress& progress) {
        maintenance::SystemFlashRunClock clock;
        const maintenance::AnimationWriteOutcome outcome =
            maintenance::WriteAnimationsToDevice(set, clock, device, progress);
        return content::AnimationDeviceWrite{outcome.memo, outcome.box};
    });
}

}  // namespace

// Keep the rows in Page order: BuildPages checks this only with Q_ASSERT, and the window casts the
// AutoProgram and Sampler entries to their concrete classes. The flag is just the starting state;
// start-up and device selection can change it later.
const std::array<PageRow, kPageCount> kPageTable = {{
    {Page::ManualControl, "Manual Control", "TabSheet_ManualControl", true,
     Make<ManualControlPage>},
    {Page::Player, "Player", "TabSheet_Player", false, Make<content::PlayerPage>},
    {Page::Debug, "Debug", "TabSheet_Debug", false, Make<DebugPage>},
    {Page::Ilda, "ILDA", "TabSheet_ILDA", false, MakeIlda},
    {Page::Firmware, "Firmware", "TabSheet_Firmware", true, Make<maintenance::FirmwarePage>},
    {Page::Audio, "Audio", "TabSheet_Audio", false, Make<AudioPage>},
    {Page::SdCard, "SD Card", "TabSheet_SD_Card", false, Make<maintenance::SdCardPage>},
    {Page::AutoProgram, "AutoProgram", "TabSheet_AutoProgram", false,
     Make<maintenance::AutoProgramPage>},
    {Page::Settings, "Settings", "TabSheet_Settings", false, Make<maintenance::SettingsPage>},
    {Page::Sampler, "Sampler", "TabSheet_Sampler", false, Make<sampler::SamplerPage>},
    {Page::Geometry, "Geometry", "TabSheet_Geometry", false, Make<correction::GeometryPage>},
    {Page::ColorMapping, "Color Mapping", "TabSheet_ColorMapping", false,
     Make<correction::ColorMappingPage>},
    {Page::ColorCorrection, "Color Correction", "TabSheet_ColorCorrection", false,
     Make<correction::ColorCorrectionPage>},
    {Page::Safety, "Safety", "TabSheet_Safety", false, Make<correction::SafetyPage>},
    {Page::ArtNet, "ArtNet", "TabSheet_ArtNet", false, Make<artnet::ArtNetPage>},
    {Page::SetupMode, "Setup Mode", "TabSheet_SetupMode", true, MakeSetupMode},
    {Page::About, "About", "TabSheet_About", true, Make<AboutPage>},
}};

// ApplyDefaultPage asks here only after no page has accepted the configured default itself. The
// match is exact, including case: "Player" finds Page::Player, "player" finds nothing.
std::optional<Page> HiddenPageCaptioned(const std::string& caption) {
    constexpr Page kHiddenPages[] = {Page::Player,          Page::Ilda,  Page::Debug, Page::ArtNet,
                                     Page::ColorCorrection, Page::Safety};
    for (Page hidden : kHiddenPages) {
        if (caption == kPageTable[static_cast<size_t>(hidden)].caption) {
            return hidden;
        }
    }
    // Captions outside the list, such as "Sampler", also end here, and the caller then leaves the
    // active page unchanged.
    return std::nullopt;
}

}  // namespace vorix::shell
