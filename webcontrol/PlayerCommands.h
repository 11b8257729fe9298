#pragma once
// The web control's commands to the sampler player: what each code does to the player's
// controls, and the hand-over through which the server thread reaches the window thread.
#include <optional>

#include "webcontrol/ControlPage.h"

namespace vorix::webcontrol {

// The sampler player's controls as the commands use them (window thread). The track bars keep
// their ranges themselves and run their change handlers as usual.
class PlayerControls {
  public:
    virtual ~PlayerControls() = default;
    // Item index of the show selector (none when beyond its items), then its change handler.
    virtual void SelectShow(int index) = 0;
    virtual void ClickPlay() = 0;
    virtual void ClickStop() = 0;
    virtual int Volume() const = 0;
    virtual void SetVolume(int position) = 0;
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual PlayerView View() const = 0;
};

// Runs command code on controls; unknown codes do nothing.
void RunCommand(int code, PlayerControls& controls);

// The server thread's way into the window thread.
class WindowCommands {
  public:
    virtual ~WindowCommands() = default;
    // Runs command (when given) in the window thread, waits for it and reads the player's view
    // there afterwards. Empty when the window is going and nothing ran.
    virtual std::optional<PlayerView> Serve(std::optional<int> command) = 0;
};

}  // namespace vorix::webcontrol
