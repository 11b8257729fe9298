// vorixctl animations: the exports of the window's ILDA page for an animation set saved as
// .acf, without a window: the .set image, the SD card images, or the write into a device.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/AnimationConfig.h"
#include "content/AnimationImageFiles.h"
#include "content/AnimationSet.h"
#include "devicelink/DeviceClose.h"
#include "maintenance/AnimationsToDevice.h"
#include "maintenance/FirmwareFlash.h"
#include "maintenance/FlashRunPorts.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

// kNone means that no output option has been met yet. TakeOutput does not succeed with it, so a
// successful choice names a real output.
enum class AnimationOutput : uint8_t { kNone, kImage, kSdFolder, kDevice };

// target is a file, a directory or a device name, depending on output.
struct OutputChoice {
    AnimationOutput output = AnimationOutput::kNone;
    std::string target;
};

// Takes "--image FILE", "--sd-folder DIR" and "--write DEVICE" (exactly one of them) out of
// arguments; the rest go to the common parser.
bool TakeOutput(CommandArgs& arguments, OutputChoice& choice, std::string& error) {
    // Each entry is matched in two spellings by the loop below, as "--image FILE" and
    // "--image=FILE". A new output needs an entry here and a case in RunAnimations.
    const struct {
        const char* option;
        AnimationOutput output;
    } options[] = {{"--image", AnimationOutput::kImage},
                   {"--sd-folder", AnimationOutput::kSdFolder},
                   {"--write", AnimationOutput::kDevice}};
    CommandArgs rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool taken = false;
        for (const auto& o : options) {
            const std::string name = o.option;
            std::string value;
            if (argument == name) {
                if (i + 1 >= arguments.size()) {
                    error = name + " needs a value";
                    return false;
                }
                // Steps over the value, so that it is not also put into rest as a positional word.
                value = arguments[++i];
            } else if (argument.rfind(name + "=", 0) == 0) {
                // The "=" is part of the match, so a longer word such as "--images" is not
                // mistaken for --image; it goes to rest and is judged by the common parser.
                value = argument.substr(name.size() + 1);
            } else {
                continue;
            }
            // Also catches the same option given twice, since any earlier choice has already moved
            // output away from kNone.
            if (choice.output != AnimationOutput::kNone) {
                error = "give one of --image, --sd-folder and --write";
                return false;
            }
            choice = {o.output, value};
            taken = true;
            break;
        }
        if (!taken) {
            rest.push_back(argument);
        }
    }
    if (choice.output == AnimationOutput::kNone) {
        error = "give one of --image, --sd-folder and --write";
        return false;
    }
    // The caller's list is replaced only on success. From "a.acf --image=b.set --json" the words
    // "a.acf" and "--json" remain.
    arguments = std::move(rest);
    return true;
}

// What each output branch hands to the common printing at the end of RunAnimations. result stays 0
// for the image and SD card outputs.
struct Report {
    int status = kExitOk;
    std::string text;                // what was done, or why not
    std::vector<std::string> files;  // written
    int result = 0;                  // of the device write
};

// Opens the one named device, writes the set and translates the outcome into an exit status.
// opened owns the device until the function returns, so the handle is used only while its owner
// exists.
Report WriteToDevice(content::AnimationSet& set, const std::string& device, bool force) {
    Report report;
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    // The status of a failed opening is passed on unchanged, so the exit code keeps the reason
    // that the short text leaves out.
    report.status = OpenNamedDevices({{device}, force, close_options::kNoBlanking}, opened);
    if (report.status != kExitOk) {
        report.text = "the device could not be opened";
        return report;
    }
    maintenance::SystemFlashRunClock clock;
    const maintenance::AnimationWriteOutcome outcome =
        maintenance::WriteAnimationsToDevice(set, clock, opened[0]->handle());
    report.result = outcome.result;
    // The box text wins when there is one. Otherwise only the first line of the memo is kept, up
    // to the first carriage return; without one, find returns npos and the whole memo is used.
    report.text =
        outcome.box.empty() ? outcome.memo.substr(0, outcome.memo.find('\r')) : outcome.box;
    // An unsupported kind of device or an animation that is too long counts as a refusal; any
    // other nonzero result is a failure. Zero leaves the status as kExitOk from the opening.
    if (outcome.result == maintenance::kFlashUnsupportedKind ||
        outcome.result == maintenance::kAnimationTooLong) {
        report.status = kExitRefused;
    } else if (outcome.result != 0) {
        report.status = kExitFailed;
    }
    return report;
}

}  // namespace

int RunAnimations(const CommandArgs& arguments) {
    // A copy, because TakeOutput removes the output options, which the common parser is not told
    // about.
    CommandArgs rest = arguments;
    OutputChoice choice;
    std::string error;
    if (!TakeOutput(rest, choice, error)) {
        return UsageError("animations", error);
    }
    CommandArguments parsed;
    // Exactly one positional word is asked for, the configuration, which is what makes
    // positional[0] below valid. --force is accepted with every output but used only by the device
    // write.
    if (!ParseOrReport("animations", rest, {.json = true, .force = true}, 1, 1, parsed)) {
        return kExitUsage;
    }
    const std::string& config = parsed.positional[0];
    // The error_code overload reports trouble as false instead of throwing. A missing file is a
    // failure of the run, not a usage error.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(config, missing)) {
        std::fprintf(stderr, "vorixctl animations: cannot open %s\n", config.c_str());
        return kExitFailed;
    }
    // The page's load mode at start: the standard palette.
    content::AnimationSet set;
    // Problems found while loading do not stop the export. They are printed at the end and leave
    // the exit status alone.
    const std::vector<std::string> problems =
        content::LoadAnimationConfig(set, config, content::PaletteMode::kTableA);
    int frames = 0;
    for (int p = 0; p < set.count(); ++p) {
        frames += set.AnimationAt(p)->frameCount;
    }

    Report report;
    switch (choice.output) {
        case AnimationOutput::kImage: {
            const content::ImageFileResult saved = content::SaveAnimationImage(set, choice.target);
            // Three outcomes come from two fields: done is success, not done with a message is a
            // refusal, and not done without a message is a failed write.
            report.status = saved.done              ? kExitOk
                            : saved.message.empty() ? kExitFailed
                                                    : kExitRefused;
            report.text = saved.done              ? "image written"
                          : saved.message.empty() ? "cannot write " + choice.target
                                                  : saved.message;
            if (saved.done) {
                report.files.push_back(choice.target);
            }
            break;
        }
        case AnimationOutput::kSdFolder: {
            content::SdImagesResult saved = content::SaveSdImages(set, choice.target);
            // Moved out before the checks, so files already written are listed even when the
            // status is a refusal or a failure. The count check below reads report.files for the
            // same reason, as saved.written has been moved from.
            report.files = std::move(saved.written);
            if (!saved.refusal.empty()) {
                report.status = kExitRefused;
                report.text = saved.refusal.substr(0, saved.refusal.find('\r'));
            } else if (static_cast<int>(report.files.size()) != set.count()) {
                // One written file is expected for each animation: with 3 animations and 2 files
                // the run counts as failed, though both files are listed.
                report.status = kExitFailed;
                report.text = "some SD card images could not be written";
            } else {
                report.text = "SD card images written";
            }
            break;
        }
        case AnimationOutput::kDevice:
            report = WriteToDevice(set, choice.target, parsed.force);
            break;
        case AnimationOutput::kNone:
            break;
    }

    if (parsed.json) {
        // The JSON object goes to stdout whatever the outcome, so a caller has to look at the exit
        // status too. Strings that come from outside are escaped; the numbers need no escaping.
        std::printf(
            "{\"config\": \"%s\", \"animations\": %d, \"frames\": %d, \"points\": %lld, "
            "\"result\": %d, \"text\": \"%s\", \"files\": [",
            JsonEscaped(config).c_str(), set.count(), frames,
            static_cast<long long>(set.totalPoints()), report.result,
            JsonEscaped(report.text).c_str());
        for (size_t i = 0; i < report.files.size(); ++i) {
            std::printf("%s\"%s\"", i == 0 ? "" : ", ", JsonEscaped(report.files[i]).c_str());
        }
        std::printf("], \"problems\": [");
        for (size_t i = 0; i < problems.size(); ++i) {
            std::printf("%s\"%s\"", i == 0 ? "" : ", ", JsonEscaped(problems[i]).c_str());
        }
        std::printf("]}\n");
    } else {
        std::printf("%s: %d animations, %d frames, %lld points\n", config.c_str(), set.count(),
                    frames, static_cast<long long>(set.totalPoints()));
        for (const std::string& problem : problems) {
            std::printf("problem: %s\n", problem.c_str());
        }
        for (const std::string& file : report.files) {
            std::printf("wrote %s\n", file.c_str());
        }
        // Only the closing message moves to stderr on failure. The summary, problems and written
        // files above it stay on stdout.
        std::FILE* to = report.status == kExitOk ? stdout : stderr;
        std::fprintf(to, "%s%s\n",
                     report.status == kExitOk ? "" : "vorixctl animations: ", report.text.c_str());
    }
    return report.status;
}

}  // namespace vorix::ctl
