#pragma once
// The pixels of a straight line, in order from its start (Bresenham): the previews draw their
// segments with it.
#include <cstdlib>

namespace vorix {

// Calls plot(x, y) for every pixel from (x0, y0) to (x1, y1); the end pixel only when withEnd
// (a pen leaves it out, and the next segment starts there).
template <class Plot>
void ForEachLinePixel(int x0, int y0, int x1, int y1, bool withEnd, Plot&& plot) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        if (x0 == x1 && y0 == y1) {
            if (withEnd) {
                plot(x0, y0);
            }
            return;
        }
        plot(x0, y0);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

}  // namespace vorix
