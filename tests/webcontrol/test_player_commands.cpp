// What each command code does to the sampler player's controls, with track bars that keep
// their ranges as the real ones do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "webcontrol/PlayerCommands.h"

namespace vorix::webcontrol {
namespace {

// Clicks and show changes are logged as text in order, while volume and position are plain fields
// that a test can preset directly, past the clamping of the setters.
class FakeControls final : public PlayerControls {
  public:
    void SelectShow(int index) override { actions.push_back("show " + std::to_string(index)); }
    void ClickPlay() override { actions.push_back("PLAY"); }
    void ClickStop() override { actions.push_back("STOP"); }
    int Volume() const override { return volume; }
    // The lowest volume is 1, not 0: the preset -10 works out to 10 x 100 - 1000 = 0 and ends up
    // as 1.
    void SetVolume(int value) override { volume = std::clamp(value, 1, 1000); }
    int Position() const override { return position; }
    void SetPosition(int value) override { position = std::clamp(value, 0, 999); }
    PlayerView View() const override { return {}; }

    std::vector<std::string> actions;
    int volume = 500;
    int position = 500;
};

TEST(PlayerCommands, EachCodeMovesItsControl) {
    struct Case {
        int code;
        int volumeBefore, positionBefore;
        int volumeAfter, positionAfter;
        std::vector<std::string> actions;
    };
    // Codes from 0 up select the show of that number. Volume steps are 10, position steps 75 or
    // 250, and the bar cuts off what goes too far: 995 + 10 stops at 1000, 50 - 75 at 0, and 900 +
    // 250 at 999.
    const Case cases[] = {
        {0, 500, 500, 500, 500, {"show 0"}},
        {7, 500, 500, 500, 500, {"show 7"}},
        {2147483647, 500, 500, 500, 500, {"show 2147483647"}},
        {-1, 500, 500, 500, 500, {"PLAY"}},
        {-2, 500, 500, 500, 500, {"STOP"}},
        {-3, 500, 500, 490, 500, {}},
        {-3, 5, 500, 1, 500, {}},
        {-4, 500, 500, 510, 500, {}},
        {-4, 995, 500, 1000, 500, {}},
        {-5, 500, 500, 500, 425, {}},
        {-5, 500, 50, 500, 0, {}},
        {-6, 500, 500, 500, 250, {}},
        {-7, 500, 500, 500, 575, {}},
        {-8, 500, 500, 500, 750, {}},
        {-8, 500, 900, 500, 999, {}},
        // Presets: |code| x 100 - 1000, the bar keeping its minimum 1.
        {-10, 500, 500, 1, 500, {}},
        {-11, 500, 500, 100, 500, {}},
        {-15, 500, 500, 500, 500, {}},
        {-20, 1000, 500, 1000, 500, {}},
        // Codes of no button do nothing.
        {-9, 500, 500, 500, 500, {}},
        {-21, 500, 500, 500, 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // New controls for each case, so no earlier action or value carries over. All three
        // results are compared, which also catches a code that moves a control it should leave
        // alone.
        FakeControls controls;
        controls.volume = c.volumeBefore;
        controls.position = c.positionBefore;
        RunCommand(c.code, controls);
        EXPECT_EQ(controls.volume, c.volumeAfter);
        EXPECT_EQ(controls.position, c.positionAfter);
        EXPECT_EQ(controls.actions, c.actions);
    }
}

}  // namespace
}  // namespace vorix::webcontrol
