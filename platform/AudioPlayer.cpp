#include "platform/AudioPlayer.h"

#include <mpv/client.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/AsciiCase.h"
#include "platform/AudioClock.h"
#include "platform/Clock.h"

namespace vorix {
namespace {

constexpr uint64_t kEndReachedId = 1;  // reply id of the observed "eof-reached"

// Reading the core's clock waits for the core's lock (about 0.1 ms, more while it decodes);
// between readings the clock is carried forward, so a worker polling every millisecond costs
// the core little.
constexpr uint64_t kCoreReadIntervalUs = 5'000;

// Settings that keep the core to one local audio file: no user configuration, scripts, key
// bindings, window, video, subtitles, companion files, references out of the file (playlists
// inside media, network) or saved positions; paused at the start; at the end it stays loaded.
constexpr const char* kCoreOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"terminal", "no"},
    {"vid", "no"},
    {"sid", "no"},
    {"audio-display", "no"},
    {"audio-file-auto", "no"},
    {"sub-auto", "no"},
    {"cover-art-auto", "no"},
    {"access-references", "no"},
    {"demuxer", "lavf"},  // the media library only: the core's own playlist reader stays out
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"pause", "yes"},
    {"hr-seek", "yes"},
    {"gapless-audio", "no"},
};

struct CoreDeleter {
    void operator()(mpv_handle* handle) const { mpv_terminate_destroy(handle); }
};
using CoreHandle = std::unique_ptr<mpv_handle, CoreDeleter>;

bool SameAlias(const std::string& a, const std::string& b) {
    return ToLowerAscii(a) == ToLowerAscii(b);
}

std::optional<double> ReadDouble(mpv_handle* handle, const char* name) {
    double value = 0;
    if (mpv_get_property(handle, name, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string Milliseconds(double ms) {
    return std::to_string(std::llround(ms));
}

}  // namespace

// A seek's way through the core: until playback restarts after it, the core's clock still
// shows the old position and must not be read.
enum class SeekState {
    kNone,
    kSent,     // the command went out
    kStarted,  // the core announced the seek; its playback restart ends it
};

struct AudioPlayer::Core {
    // Set by the core (any of its threads) when events wait; looking for events costs about
    // 80 us even when there are none. Declared before the handle, which goes first.
    std::atomic<bool> eventsWaiting{true};
    CoreHandle handle;
    std::string alias;
    AudioMode mode = AudioMode::kStopped;
    SeekState seek = SeekState::kNone;
    AudioClock clock;
    std::optional<uint64_t> lastReadUs;  // when the core's clock was last read while playing
};

AudioPlayer::AudioPlayer(Options options) : options_(std::move(options)) {}

AudioPlayer::~AudioPlayer() {
    const std::lock_guard lock(mutex_);
    Close();
}

AudioResult AudioPlayer::Send(std::string_view text, std::string* reply) {
    if (reply != nullptr) {
        reply->clear();
    }
    AudioCommand command;
    const AudioResult parsed = ParseAudioCommand(text, command);
    if (parsed != AudioResult::kOk) {
        return parsed;
    }
    const std::lock_guard lock(mutex_);
    if (command.verb == AudioVerb::kOpen) {
        return Open(command);
    }
    if (!core_ || !SameAlias(core_->alias, command.alias)) {
        return AudioResult::kNoSuchAlias;
    }
    DrainEvents();
    return Run(command, reply);
}

std::optional<double> AudioPlayer::CoreVolume() {
    const std::lock_guard lock(mutex_);
    return core_ ? ReadDouble(core_->handle.get(), "volume") : std::nullopt;
}

AudioResult AudioPlayer::Run(const AudioCommand& command, std::string* reply) {
    mpv_handle* handle = core_->handle.get();
    const auto answer = [reply](std::string text) {
        if (reply != nullptr) {
            *reply = std::move(text);
        }
        return AudioResult::kOk;
    };
    switch (command.verb) {
        case AudioVerb::kOpen:
            return AudioResult::kAliasInUse;  // handled before; kept for completeness
        case AudioVerb::kClose:
            Close();
            return AudioResult::kOk;
        case AudioVerb::kSetTimeFormatMilliseconds:
            return AudioResult::kOk;  // the only time format there is
        case AudioVerb::kStatusLength:
            return answer(Milliseconds(core_->clock.length()));
        case AudioVerb::kStatusPosition:
            return answer(Milliseconds(Position()));
        case AudioVerb::kStatusMode: {
            Position();  // notices the end
            constexpr const char* kModes[] = {"stopped", "playing", "paused"};
            return answer(kModes[static_cast<int>(core_->mode)]);
        }
        case AudioVerb::kPlay: {
            const double length = core_->clock.length();
            if (core_->mode == AudioMode::kPlaying ||
                (length > 0 && core_->clock.position() >= length)) {
                return AudioResult::kOk;  // already playing, or nothing left to play
            }
            int paused = 0;
            if (mpv_set_property(handle, "pause", MPV_FORMAT_FLAG, &paused) < 0) {
                return AudioResult::kDeviceFailed;
            }
            core_->mode = AudioMode::kPlaying;
            core_->clock.Start();
            core_->lastReadUs.reset();
            return AudioResult::kOk;
        }
        case AudioVerb::kPause:
            if (core_->mode == AudioMode::kPlaying) {
                Halt(AudioMode::kPaused);
            }
            return AudioResult::kOk;
        case AudioVerb::kStop:
            Halt(AudioMode::kStopped);
            return AudioResult::kOk;
        case AudioVerb::kSeekTo:
        case AudioVerb::kSeekToStart:
        case AudioVerb::kSeekToEnd: {
            Halt(AudioMode::kStopped);
            const double length = core_->clock.length();
            double to = command.verb == AudioVerb::kSeekTo      ? static_cast<double>(command.value)
                        : command.verb == AudioVerb::kSeekToEnd ? length
                                                                : 0.0;
            if (length > 0) {
                to = std::min(to, length);
            }
            char seconds[32] = {};  // whatever the locale, with a point
            std::to_chars(seconds, seconds + sizeof seconds - 1, to / 1000.0);
            const char* args[] = {"seek", seconds, "absolute+exact", nullptr};
            if (mpv_command(handle, args) < 0) {
                return AudioResult::kDeviceFailed;
            }
            core_->seek = SeekState::kSent;
            core_->clock.Hold(to);
            return AudioResult::kOk;
        }
        case AudioVerb::kSetVolume: {
            double volume = static_cast<double>(command.value) * 100.0 / kMaxAudioVolume;
            return mpv_set_property(handle, "volume", MPV_FORMAT_DOUBLE, &volume) < 0
                       ? AudioResult::kDeviceFailed
                       : AudioResult::kOk;
        }
    }
    return AudioResult::kUnknownCommand;
}

AudioResult AudioPlayer::Open(const AudioCommand& command) {
    if (core_) {
        return AudioResult::kAliasInUse;
    }
    struct stat info {};
    if (stat(command.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        access(command.path.c_str(), R_OK) != 0) {
        return AudioResult::kFileNotFound;
    }
    // An absolute path can never read as a protocol or an option.
    std::error_code error;
    const std::string path = std::filesystem::absolute(command.path, error).string();
    if (error) {
        return AudioResult::kFileNotFound;
    }

    auto core = std::make_unique<Core>();
    core->handle.reset(mpv_create());
    mpv_handle* handle = core->handle.get();
    if (handle == nullptr) {
        return AudioResult::kDeviceFailed;
    }
    mpv_set_wakeup_callback(
        handle, [](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); },
        &core->eventsWaiting);
    for (const auto& [name, value] : kCoreOptions) {
        if (mpv_set_option_string(handle, name, value) < 0) {
            return AudioResult::kDeviceFailed;
        }
    }
    std::string output = options_.audioOutput;
    if (const char* variable = std::getenv(kAudioOutputVariable); output.empty() && variable) {
        output = variable;
    }
    if ((!output.empty() && mpv_set_option_string(handle, "ao", output.c_str()) < 0) ||
        (!options_.audioDevice.empty() &&
         mpv_set_option_string(handle, "audio-device", options_.audioDevice.c_str()) < 0) ||
        mpv_initialize(handle) < 0 ||
        mpv_observe_property(handle, kEndReachedId, "eof-reached", MPV_FORMAT_FLAG) < 0) {
        return AudioResult::kDeviceFailed;
    }
    const char* args[] = {"loadfile", path.c_str(), "replace", nullptr};
    if (mpv_command(handle, args) < 0) {
        return AudioResult::kDeviceFailed;
    }

    const uint64_t deadline = SystemClock().NowUs() + uint64_t{options_.openTimeoutMs} * 1000u;
    for (;;) {
        const uint64_t now = SystemClock().NowUs();
        if (now >= deadline) {
            return AudioResult::kDeviceFailed;
        }
        const mpv_event* event = mpv_wait_event(handle, static_cast<double>(deadline - now) / 1e6);
        if (event->event_id == MPV_EVENT_FILE_LOADED) {
            break;
        }
        // Any end before the load (an error, or a playlist handing over to its entries) fails.
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) {
            return AudioResult::kNotAudio;
        }
    }
    int64_t audioTrack = 0;
    if (mpv_get_property(handle, "current-tracks/audio/id", MPV_FORMAT_INT64, &audioTrack) < 0) {
        return AudioResult::kNotAudio;
    }
    core_ = std::move(core);
    core_->alias = command.alias;
    const std::optional<double> seconds = ReadDouble(core_->handle.get(), "duration");
    core_->clock.Reset(seconds ? *seconds * 1000.0 : 0.0);
    return AudioResult::kOk;
}

void AudioPlayer::Close() {
    core_.reset();
}

void AudioPlayer::DrainEvents() {
    if (!core_->eventsWaiting.exchange(false)) {
        return;
    }
    for (;;) {
        const mpv_event* event = mpv_wait_event(core_->handle.get(), 0);
        switch (event->event_id) {
            case MPV_EVENT_NONE:
                return;
            case MPV_EVENT_SEEK:
                if (core_->seek == SeekState::kSent) {
                    core_->seek = SeekState::kStarted;
                }
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                if (core_->seek == SeekState::kStarted) {
                    core_->seek = SeekState::kNone;
                }
                break;
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* change = static_cast<const mpv_event_property*>(event->data);
                // An end reported before a seek was carried out belongs to the old position.
                if (event->reply_userdata == kEndReachedId && core_->seek == SeekState::kNone &&
                    change->format == MPV_FORMAT_FLAG && *static_cast<int*>(change->data) != 0 &&
                    core_->mode == AudioMode::kPlaying) {
                    core_->clock.CoreDrained();
                }
                break;
            }
            default:
                break;
        }
    }
}

double AudioPlayer::Position() {
    if (core_->mode != AudioMode::kPlaying) {
        return core_->clock.position();
    }
    const uint64_t now = SystemClock().NowUs();
    std::optional<double> ms;
    if (core_->seek == SeekState::kNone &&
        (!core_->lastReadUs || now - *core_->lastReadUs >= kCoreReadIntervalUs)) {
        core_->lastReadUs = now;
        if (const std::optional<double> seconds = ReadDouble(core_->handle.get(), "audio-pts")) {
            ms = *seconds * 1000.0;
        }
    }
    const double position = core_->clock.Playing(ms, now);
    if (core_->clock.ended()) {
        // The core paused itself at the end and keeps the file, ready for a seek.
        core_->mode = AudioMode::kStopped;
        core_->clock.Hold(position);
    }
    return position;
}

void AudioPlayer::Halt(AudioMode mode) {
    if (core_->mode == AudioMode::kPlaying) {
        double at = Position();
        int paused = 1;
        mpv_set_property(core_->handle.get(), "pause", MPV_FORMAT_FLAG, &paused);
        // The core played on while the clock last read it: hold where the audio really
        // stopped, so that the next play goes on from there without a jump.
        if (core_->seek == SeekState::kNone && !core_->clock.ended()) {
            if (const std::optional<double> seconds =
                    ReadDouble(core_->handle.get(), "audio-pts")) {
                at = std::max(at, *seconds * 1000.0);
            }
        }
        core_->clock.Hold(at);
    }
    core_->mode = core_->mode == AudioMode::kStopped ? AudioMode::kStopped : mode;
}

}  // namespace vorix
