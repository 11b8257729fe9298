/*
 * Turns one signed number into one action on the player's controls: non-negative codes pick a
 * show, a negative range sets volume presets, and single negative codes press buttons or nudge a
 * bar.
 */
#include "webcontrol/PlayerCommands.h"

#include "webcontrol/HttpRequest.h"

namespace vorix::webcontrol {

void RunCommand(int code, PlayerControls& controls) {
    if (code >= 0) {
        controls.SelectShow(code);
        return;
    }
    // Codes count downwards, so the upper bound is tested first; -10 gives 0 and -12 would give
    // 200.
    if (code <= kVolumePreset0 && code >= kVolumePreset100) {
        controls.SetVolume(-code * 100 - 1000);
        return;
    }
    switch (code) {
        case kPlay:
            controls.ClickPlay();
            break;
        case kStop:
            controls.ClickStop();
            break;
        case kVolumeDown:
            controls.SetVolume(controls.Volume() - 10);
            break;
        case kVolumeUp:
            controls.SetVolume(controls.Volume() + 10);
            break;
        case kPositionBack75:
            // No clamping here: at position 50 this passes -25 and relies on the control to limit
            // it.
            controls.SetPosition(controls.Position() - 75);
            break;
        case kPositionBack250:
            controls.SetPosition(controls.Position() - 250);
            break;
        case kPositionAhead75:
            controls.SetPosition(controls.Position() + 75);
            break;
        case kPositionAhead250:
            controls.SetPosition(controls.Position() + 250);
            break;
        default:
            break;
    }
}

}  // namespace vorix::webcontrol
