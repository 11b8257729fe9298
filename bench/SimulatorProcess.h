#pragma once
// Runs vorix-devsim as a separate process for the load programs, so that the simulated
// devices' CPU time is not the client's. Devices sit on 127.0.77.1 .. 127.0.77.N.
//
// With VORIX_LOAD_DEVICES_FROM=A (an IPv4 address) the devices are served by a simulator
// started elsewhere, on A and the addresses after it; scripts/netns-load.sh runs one in a
// network namespace of its own, so that the receiving side's kernel work is not the client's.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetInterfaces.h"

namespace vorix::bench {

// The first device's address when a simulator started elsewhere serves them, else nullopt.
inline std::optional<uint32_t> ExternalDevicesFrom() {
    const char* text = std::getenv("VORIX_LOAD_DEVICES_FROM");
    return text != nullptr ? ParseIpv4(text) : std::nullopt;
}
inline uint32_t SimulatedAddressValue(int index) {
    static const std::optional<uint32_t> external = ExternalDevicesFrom();
    if (external) {
        // Network byte order: the next address is one more in host order.
        return htonl(ntohl(*external) + static_cast<uint32_t>(index));
    }
    return *ParseIpv4("127.0.77." + std::to_string(index + 1));
}
inline std::string SimulatedAddress(int index) {
    return FormatIpv4(SimulatedAddressValue(index));
}

class SimulatorProcess {
  public:
    // count devices, each with the extra keys (",key=value..."), e.g. ",app-date=2013011200";
    // options are further program options (such as "--play-log", FILE).
    SimulatorProcess(int count, const std::string& extraKeys = "",
                     const std::vector<std::string>& options = {}) {
        if (ExternalDevicesFrom()) {
            ready_ = true;  // served elsewhere; its report is printed there
            return;
        }
        std::vector<std::string> arguments = {VORIX_DEVSIM_PATH};
        for (int i = 0; i < count; ++i) {
            arguments.push_back("--device");
            arguments.push_back("address=" + SimulatedAddress(i) + extraKeys);
        }
        arguments.insert(arguments.end(), options.begin(), options.end());
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The simulator prints its devices, then the line that says it serves them.
        std::string printed;
        char buffer[512];
        ssize_t n;
        while (printed.find("Ctrl-C stops") == std::string::npos &&
               (n = read(fds[0], buffer, sizeof buffer)) > 0) {
            printed.append(buffer, static_cast<size_t>(n));
        }
        output_ = fds[0];  // kept open: a closed pipe would end the simulator on its next line
        ready_ = printed.find("Ctrl-C stops") != std::string::npos;
        if (!ready_) {
            std::fprintf(stderr, "vorix-devsim did not start:\n%s\n", printed.c_str());
        }
    }
    ~SimulatorProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (output_ >= 0) {
            close(output_);
        }
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool ready() const { return ready_; }

    // Stops the simulator and returns what it printed on its way out (what each device
    // received). Afterwards the destructor has nothing left to do.
    std::string StopAndReport() {
        std::string printed;
        if (pid_ <= 0) {
            return printed;
        }
        kill(pid_, SIGTERM);
        char buffer[512];
        ssize_t n;
        while (output_ >= 0 && (n = read(output_, buffer, sizeof buffer)) > 0) {
            printed.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return printed;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool ready_ = false;
};

}  // namespace vorix::bench
