/*
 * Finds the serial nodes of matching USB devices by walking sysfs, then times an echo exchange on
 * one node after the other. The node list feeds TestNode, which opens a node, alternates writes
 * and reads under a short deadline each, and has UsbResultText turn its counts into text. A node
 * that cannot be opened or set up gives no text and does not end the run. All of it happens in the
 * caller's thread, which is blocked until the last node is done.
 */
#include "maintenance/UsbThroughput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vorix::maintenance {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVendor = "0483";
constexpr const char* kProduct = "5740";
constexpr int kRounds = 1000;
constexpr size_t kBlock = 2048;
constexpr size_t kLettered = 1024;
constexpr int kTimeoutMs = 10;

// A missing or unreadable file gives an empty line, which matches neither id, so entries without
// these files drop out.
std::string FirstLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Moves bytes within the 10 ms a call may take; -1 when the call itself failed.
template <typename Step>
ssize_t Within10Ms(int fd, short events, size_t length, Step step) {
    // One deadline covers the whole block, however many partial steps it takes. A timeout returns
    // the bytes moved so far, which can be 0; a step that fails before any byte moved gives -1.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    size_t done = 0;
    while (done < length) {
        pollfd ready{fd, events, 0};
        const int left = RemainingMs(deadline);
        if (poll(&ready, 1, left) <= 0) {
            break;
        }
        const ssize_t n = step(done);
        if (n < 0) {
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
        // With no time left, poll has only looked without waiting, so this step was the last. Less
        // than 1 ms counts as none.
        if (left == 0) {
            break;
        }
    }
    return static_cast<ssize_t>(done);
}

std::optional<std::string> TestNode(const std::string& node) {
    // O_NONBLOCK makes a step move only what fits at once; a blocking write of 2,048 bytes could
    // outlast the deadline.
    const int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    termios settings{};
    if (ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &settings) != 0 ||
        tcsetattr(fd, TCSANOW, &settings) != 0) {
        close(fd);
        return std::nullopt;
    }
    std::array<uint8_t, kBlock> sent{};
    // The first half starts at 65, reaches 255 at index 190 and goes on with 0 at 191; the second
    // half keeps the zeros of the initialisation.
    for (size_t i = 0; i < kLettered; ++i) {
        sent[i] = static_cast<uint8_t>((i + 65) & 0xFF);
    }
    std::array<uint8_t, kBlock> received{};
    long long total = 0;
    int errors = 0;
    const Clock::time_point start = Clock::now();
    // A node that neither takes nor returns bytes uses both 10 ms limits in a round, about 20
    // seconds in all, and counts two errors each time.
    for (int round = 0; round < kRounds; ++round) {
        const ssize_t written = Within10Ms(fd, POLLOUT, kBlock, [&](size_t done) {
            return write(fd, sent.data() + done, kBlock - done);
        });
        if (written < 0) {
            continue;
        }
        if (static_cast<size_t>(written) < kBlock) {
            ++errors;
        }
        const ssize_t read = Within10Ms(fd, POLLIN, kBlock, [&](size_t done) {
            return ::read(fd, received.data() + done, kBlock - done);
        });
        // A failed read gives -1, which must not lower the total; it still counts as an error
        // below.
        total += std::max<ssize_t>(read, 0);
        if (read < static_cast<ssize_t>(kBlock)) {
            ++errors;
        }
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    close(fd);
    return UsbResultText(static_cast<int>(ms), static_cast<int>(total), errors);
}

}  // namespace

std::vector<std::string> UsbSerialNodes(const UsbRoots& roots) {
    std::vector<fs::path> devices;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(roots.sysfs, error)) {
        if (FirstLine(entry.path() / "idVendor") == kVendor &&
            FirstLine(entry.path() / "idProduct") == kProduct) {
            devices.push_back(entry.path());
        }
    }
    // Directory order is unspecified. Sorting the paths as text makes the run repeatable, with
    // 1-10 before 1-2.
    std::sort(devices.begin(), devices.end());
    std::vector<std::string> nodes;
    for (const fs::path& device : devices) {
        std::vector<std::string> ttys;
        for (const auto& interface : fs::directory_iterator(device, error)) {
            const fs::path tty = interface.path() / "tty";
            if (!fs::is_directory(tty, error)) {
                continue;
            }
            for (const auto& name : fs::directory_iterator(tty, error)) {
                ttys.push_back((fs::path(roots.dev) / name.path().filename()).string());
            }
        }
        std::sort(ttys.begin(), ttys.end());
        nodes.insert(nodes.end(), ttys.begin(), ttys.end());
    }
    return nodes;
}

// For 2,048,000 bytes in 4,000 ms the rate is 512,000 bytes per second, shifted right by 10 to
// 500. The product is formed in long long, as an int would overflow from 2,147,484 bytes on.
std::string UsbResultText(int milliseconds, int bytes, int errors) {
    // No time measured gives no rate rather than a division by zero.
    const long long rate =
        milliseconds > 0 ? ((static_cast<long long>(bytes) * 1000 / milliseconds) >> 10) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "Zeit:%i, Bytes:%i, Fehler:%i, kB/s:%i", milliseconds, bytes,
                  errors, static_cast<int>(rate));
    return text;
}

std::optional<std::string> RunUsbThroughputTest(const UsbRoots& roots) {
    std::optional<std::string> last;
    for (const std::string& node : UsbSerialNodes(roots)) {
        if (auto text = TestNode(node)) {
            // A later node without a result leaves the earlier text standing.
            last = std::move(text);
        }
    }
    return last;
}

}  // namespace vorix::maintenance
