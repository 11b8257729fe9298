#pragma once
// The show players' audio as command strings (see platform/AudioCommand.h), behind an interface
// so that the playback can be driven by a fake in tests.
#include <string>
#include <string_view>

#include "platform/AudioCommand.h"

namespace vorix {
class AudioPlayer;
}

namespace vorix::sampler {

inline constexpr const char* kShowAudioAlias = "VorixAudio";

class ShowAudio {
  public:
    virtual ~ShowAudio() = default;
    virtual AudioResult Send(std::string_view command, std::string* reply = nullptr) = 0;
};

// No audio at all: every open fails.
class NullShowAudio final : public ShowAudio {
  public:
    AudioResult Send(std::string_view command, std::string* reply = nullptr) override {
        if (reply != nullptr) {
            reply->clear();
        }
        return command.starts_with("open") ? AudioResult::kFileNotFound : AudioResult::kOk;
    }
};

// The program's audio player as a ShowAudio.
class PlayerShowAudio final : public ShowAudio {
  public:
    explicit PlayerShowAudio(AudioPlayer& player) : player_(player) {}
    AudioResult Send(std::string_view command, std::string* reply = nullptr) override;

  private:
    AudioPlayer& player_;
};

}  // namespace vorix::sampler
