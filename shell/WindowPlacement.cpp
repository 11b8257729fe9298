/*
 * Sends a window whose right or bottom edge passes the screen to 0, 0, size unchanged.
 */
#include "shell/WindowPlacement.h"

namespace vorix::shell {

WindowRect OnScreen(WindowRect window, int screenWidth, int screenHeight) {
    if (window.left + window.width > screenWidth || window.top + window.height > screenHeight) {
        window.left = 0;
        window.top = 0;
    }
    return window;
}

}  // namespace vorix::shell
