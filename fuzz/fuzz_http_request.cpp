// Any bytes as a request to the control page: reading them never reads past them, a request is
// only ever a GET of the page, its command is one the page's table or show list can give, and
// a name from the request never reaches the page as markup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webcontrol/ControlPage.h"
#include "webcontrol/HttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::webcontrol;
    if (size > kMaxRequestBytes) {
        return 0;
    }
    // Owned bytes: the sanitizers see any read beyond them.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto line = SplitRequestLine(text);
    const auto request = ParseRequest(text);
    if (request && (!line || line->method != "GET" ||
                    line->target.substr(0, line->target.find('?')) != kPagePath)) {
        std::abort();
    }
    if (request) {
        const auto command = CommandOf(*request);
        if (command && *command < 0 && (*command < kVolumePreset100 || *command == -9)) {
            std::abort();
        }
        if (command && *command >= 0 && (!request->show || *request->show != *command)) {
            std::abort();
        }
        if (request->button) {
            const std::string page = BuildPage({{std::string(*request->button)}, 1000}, 0);
            if (EscapeName(*request->button).find_first_of("<>") != std::string::npos ||
                page.find("<option value=0 selected>") == std::string::npos) {
                std::abort();
            }
        }
    }
    return 0;
}
