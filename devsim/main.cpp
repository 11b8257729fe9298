// vorix-devsim: runs simulated Vorix interfaces until SIGINT or SIGTERM.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "VorixVersion.h"
#include "devsim/CommandLine.h"
#include "devsim/DeviceKeys.h"
#include "devsim/SimHost.h"
#include "platform/NetInterfaces.h"

namespace {

// Set only around Run, so the signal handler never reaches a host that is not yet open or is being
// destroyed.
std::atomic<vorix::devsim::SimHost*> runningHost{nullptr};

// Runs in signal context, so whatever RequestStop does has to be async-signal-safe. With no host
// set, the signal is swallowed.
void OnStopSignal(int) {
    if (vorix::devsim::SimHost* host = runningHost.load()) {
        host->RequestStop();
    }
}

void InstallStopHandlers() {
    // Zeroed flags mean no SA_RESTART: an interruptible blocking call returns with EINTR instead
    // of resuming.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const char* StateText(const vorix::devsim::SimDeviceConfig& config) {
    return config.firmware == vorix::devsim::RunningFirmware::BootLoader ? "boot loader"
                                                                         : "application";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorix::devsim;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error)) {
        std::fprintf(stderr, "vorix-devsim: %s\nTry 'vorix-devsim --help'.\n", error.c_str());
        // Exit status 2 marks a bad command line; 1 marks a failure to open the host or the play
        // log.
        return 2;
    }
    if (commandLine.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("vorix-devsim %s\n", VORIX_VERSION_FULL);
        return 0;
    }
    if (commandLine.keysMarkdown) {
        std::fputs(DeviceKeyTable().c_str(), stdout);
        return 0;
    }

    SimHost host(commandLine.devices, commandLine.host);
    if (!host.Open(error)) {
        std::fprintf(stderr, "vorix-devsim: %s\n", error.c_str());
        return 1;
    }
    for (const SimDeviceConfig& config : commandLine.devices) {
        std::printf("%-15s %s  %-32s state %u, %s %u\n", vorix::FormatIpv4(config.address).c_str(),
                    FormatIdentity(config.identity).c_str(), config.name.c_str(), config.state,
                    StateText(config), RunningFirmwareDate(config));
    }
    std::printf("vorix-devsim: %zu device(s) on port %u, discovery on %s; Ctrl-C stops.\n",
                commandLine.devices.size(), commandLine.host.port,
                vorix::FormatIpv4(commandLine.host.discoveryAddress).c_str());
    // Into a pipe or file stdout is normally fully buffered, so without this a script waiting for
    // the list would see nothing while the simulator runs.
    std::fflush(stdout);

    std::FILE* playLog = nullptr;
    if (!commandLine.playLog.empty()) {
        playLog = std::fopen(commandLine.playLog.c_str(), "w");
        if (playLog == nullptr) {
            std::fprintf(stderr, "vorix-devsim: cannot write %s\n", commandLine.playLog.c_str());
            return 1;
        }
        std::setvbuf(playLog, nullptr, _IOLBF, 0);  // readers follow the file while it grows
        // Host index i is also used for commandLine.devices, here and in the summary, so both must
        // keep the same order and count.
        for (size_t i = 0; i < host.deviceCount(); ++i) {
            const std::string address = vorix::FormatIpv4(commandLine.devices[i].address);
            // The sink outlives this loop pass, so it holds its own copy of the address. The log
            // must stay open for as long as the devices can play.
            host.stoppedDevice(i).player().SetPlayStartSink([playLog, address](const PlayStart& s) {
                // Nanoseconds are written as milliseconds with three decimals, the rest cut off:
                // 1234567890 gives 1234 and 1234567 % 1000 = 567, so 1234.567.
                std::fprintf(playLog, "%s %llu.%03llu %u %u %u %u %u %u\n", address.c_str(),
                             static_cast<unsigned long long>(s.startNs / 1000000),
                             static_cast<unsigned long long>(s.startNs / 1000 % 1000), s.points,
                             s.first.x, s.first.y, s.first.red, s.first.green, s.first.blue);
            });
        }
    }
    // Stored before the handlers are installed; the other way round, a signal in between would be
    // caught but stop nothing.
    runningHost.store(&host);
    InstallStopHandlers();
    host.Run();
    // The handlers stay installed, so a further Ctrl-C during the summary finds null and does not
    // cut it short.
    runningHost.store(nullptr);
    // What each device received of sample output: the blocks, the counter gaps and how
    // evenly they came.
    for (size_t i = 0; i < host.deviceCount(); ++i) {
        const SampleReceiver& samples = host.stoppedDevice(i).samples();
        if (samples.counters().blocks == 0) {
            continue;
        }
        std::printf("%-15s sample blocks %llu, gaps %llu, spacing max %.3f ms, 99.9%% %.3f ms\n",
                    vorix::FormatIpv4(commandLine.devices[i].address).c_str(),
                    static_cast<unsigned long long>(samples.counters().blocks),
                    static_cast<unsigned long long>(samples.counters().gaps),
                    samples.spacing().maximumMs(), samples.spacing().PercentileMs(0.999));
    }
    // Closed only after Run has returned, because the play-start sinks write to it.
    if (playLog != nullptr) {
        std::fclose(playLog);
    }
    std::printf("vorix-devsim: stopped.\n");
    return 0;
}
