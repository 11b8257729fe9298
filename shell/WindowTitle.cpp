/*
 * Builds the window title from the version constants; %02d pads the minor number, so a minor of 5
 * reads v1.05.
 */
#include "shell/WindowTitle.h"

#include <cstdio>

namespace vorix::shell {

std::string WindowTitle(bool batchMode) {
    char title[96];
    std::snprintf(title, sizeof title,
                  batchMode ? "Tarvis Programer   v%d.%02d       (%s)"
                            : "Tarvis Admin Tool   v%d.%02d       (%s)",
                  kVersionMajor, kVersionMinor, kBuildDate);
    return title;
}

}  // namespace vorix::shell
