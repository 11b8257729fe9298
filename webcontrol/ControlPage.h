#pragma once
// The control page and the answer that carries it, built from the show list and the volume.
// Pure functions.
#include <string>
#include <string_view>
#include <vector>

namespace vorix::webcontrol {

// What the page shows of the sampler player, read in the window thread.
struct PlayerView {
    std::vector<std::string> showNames;  // show files without folder and extension, in order
    int volumePosition = 0;              // 1..1000
};

// name with "&", "<" and ">" written as entities, so that a file name cannot add markup.
std::string EscapeName(std::string_view name);

// The page: the show selector (entry selectedShow marked), the volume and the buttons.
std::string BuildPage(const PlayerView& view, int selectedShow);

// The status line and headers for page, followed by page.
std::string BuildResponse(const std::string& page);

}  // namespace vorix::webcontrol
