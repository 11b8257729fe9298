#pragma once
// Where the main window opens: its design position, moved to the top-left corner when any part
// of it would lie beyond the screen.
namespace vorix::shell {

struct WindowRect {
    int left, top, width, height;
};

WindowRect OnScreen(WindowRect window, int screenWidth, int screenHeight);

}  // namespace vorix::shell
