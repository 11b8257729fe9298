// Feeds arbitrary text to the audio command reader: it must never crash, and what it accepts
// must hold together (an open has a path and an alias, numbers stay in their ranges).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/AudioCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vorix::AudioCommand command;
    if (vorix::ParseAudioCommand(text, command) != vorix::AudioResult::kOk) {
        return 0;
    }
    if (command.alias.empty() ||
        (command.verb == vorix::AudioVerb::kOpen && command.path.empty()) ||
        (command.verb == vorix::AudioVerb::kSeekTo && command.value < 0) ||
        (command.verb == vorix::AudioVerb::kSetVolume &&
         (command.value < 0 || command.value > vorix::kMaxAudioVolume))) {
        std::abort();
    }
    return 0;
}
