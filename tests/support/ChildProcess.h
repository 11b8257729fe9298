#pragma once
// Runs a helper program (the simulated interface, vorixctl, ip) from a network test.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorix::testing {

// Starts arguments[0] with the given arguments; kills it (SIGTERM, then SIGKILL) when destroyed.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            std::vector<char*> argv;
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        output_ = fds[0];
    }
    ~ChildProcess() {
        Stop();
        if (output_ >= 0) {
            close(output_);
        }
    }

    // Waits until the program printed text (on stdout or stderr) or timeoutMs passed.
    bool WaitForOutput(const std::string& text, int timeoutMs = 10000) {
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            pollfd readable{output_, POLLIN, 0};
            if (poll(&readable, 1, 10) > 0) {
                char buffer[1024];
                const ssize_t n = read(output_, buffer, sizeof buffer);
                if (n <= 0) {
                    return printed_.find(text) != std::string::npos;
                }
                printed_.append(buffer, static_cast<size_t>(n));
            }
            if (printed_.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    const std::string& printed() const { return printed_; }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Whether the process is still running (it may have failed at start).
    bool Running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
    // Ends the program at once (SIGKILL): for a simulated device, a power cut.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }
    void Stop() {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, &status_, WNOHANG) != 0) {
                pid_ = -1;
                return;
            }
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    int output_ = -1;
    std::string printed_;
};

// Runs a shell command and returns its standard output; exitCode receives its exit status.
inline std::string RunCommand(const std::string& command, int* exitCode = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (exitCode)
            *exitCode = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

}  // namespace vorix::testing
