/*
 * Runs the USB throughput test against a pseudo-terminal that sends back what it receives, so no
 * hardware is needed. A scratch folder plays the parts of the sysfs and dev trees: the code finds
 * a node's name in the first and opens it through the second, where a symlink leads to the
 * terminal. The terminal has to exist before that link is made, and it has to outlive the run
 * because its thread does the echoing. Further tests cover a node that cannot be opened and the
 * wording of the result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ScratchFolder.h"
#include "maintenance/UsbThroughput.h"

namespace vorix::testing {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the text is flushed and the file closed before the function
// returns. The newline means that a reader of the file has to cope with a line end after the ID.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

// A raw pseudo-terminal whose far end echoes everything back, as the interface does.
class EchoingTerminal {
  public:
    EchoingTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            // The name stays empty and no thread starts; the test checks slaveName() before it
            // goes on.
            return;
        }
        slaveName_ = ptsname(master_);
        // Held open so that the slave keeps its settings between opens.
        slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(slave_, &raw);
        // Raw mode turns off line buffering, the terminal's own echo and the translation of
        // control characters, which would otherwise alter the bytes on their way.
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        echo_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd readable{master_, POLLIN, 0};
                // The 20 ms timeout lets the loop look at stop_ again even when nothing arrives; a
                // plain blocking read could keep the destructor waiting in join().
                if (poll(&readable, 1, 20) > 0) {
                    const ssize_t n = read(master_, buffer, sizeof buffer);
                    if (n > 0 && write(master_, buffer, static_cast<size_t>(n)) != n) {
                        break;
                    }
                }
            }
        });
    }
    ~EchoingTerminal() {
        // The order matters: the thread uses master_ until it is joined, so the descriptors are
        // closed only afterwards.
        stop_ = true;
        if (echo_.joinable()) {
            echo_.join();
        }
        close(slave_);
        close(master_);
    }
    const std::string& slaveName() const { return slaveName_; }
    termios Settings() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::atomic<bool> stop_{false};
    std::thread echo_;
};

// Compares the flag words and control characters one by one, as a bytewise comparison could also
// trip over padding.
bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

TEST(UsbThroughput, EchoingInterfaceIsTestedAndItsLineSettingsStay) {
    ScratchFolder folder("vorix-usb");
    EchoingTerminal terminal;
    ASSERT_FALSE(terminal.slaveName().empty());
    const fs::path sysfs = folder.path() / "sys";
    const fs::path dev = folder.path() / "dev";
    WriteText(sysfs / "1-1" / "idVendor", "0483");
    WriteText(sysfs / "1-1" / "idProduct", "5740");
    // The directory under tty gives the serial node its name, here ttyACM0.
    fs::create_directories(sysfs / "1-1" / "1-1:1.0" / "tty" / "ttyACM0");
    WriteText(sysfs / "1-2" / "idVendor", "0483");  // no serial node: left out
    WriteText(sysfs / "1-2" / "idProduct", "5740");
    WriteText(sysfs / "2-1" / "idVendor", "1d6b");  // another product
    WriteText(sysfs / "2-1" / "idProduct", "0002");
    fs::create_directories(sysfs / "2-1" / "2-1:1.0" / "tty" / "ttyUSB9");
    fs::create_directories(dev);
    fs::create_symlink(terminal.slaveName(), dev / "ttyACM0");
    const maintenance::UsbRoots roots{sysfs.string(), dev.string()};

    EXPECT_EQ(maintenance::UsbSerialNodes(roots),
              std::vector<std::string>{(dev / "ttyACM0").string()});
    // Read before the run, so that the last check can tell whether the line settings were put
    // back.
    const termios before = terminal.Settings();
    const auto text = maintenance::RunUsbThroughputTest(roots);
    ASSERT_TRUE(text.has_value());
    // An echo later than 10 ms counts as an error of its round: on a busy machine some may be.
    int ms = -1, bytes = -1, errors = -1, rate = -1;
    ASSERT_EQ(std::sscanf(text->c_str(), "Zeit:%d, Bytes:%d, Fehler:%d, kB/s:%d", &ms, &bytes,
                          &errors, &rate),
              4)
        << *text;
    // At least 204800 bytes must come through; the upper bound is 1000 times 2048 bytes.
    EXPECT_GT(bytes, 2048 * 100) << *text;
    EXPECT_LE(bytes, 2048000) << *text;
    EXPECT_LT(errors, 900) << *text;
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

TEST(UsbThroughput, NothingTestedWithoutAnOpenableNode) {
    ScratchFolder folder("vorix-usb");
    const fs::path sysfs = folder.path() / "sys";
    WriteText(sysfs / "1-1" / "idVendor", "0483");
    WriteText(sysfs / "1-1" / "idProduct", "5740");
    fs::create_directories(sysfs / "1-1" / "1-1:1.0" / "tty" / "ttyACM0");
    const maintenance::UsbRoots roots{sysfs.string(), (folder.path() / "dev").string()};
    // The ID files and the tty entry are there, but the dev folder was never created, so opening
    // the node fails and no result comes back.
    EXPECT_FALSE(maintenance::RunUsbThroughputTest(roots).has_value());
}

TEST(UsbThroughput, ResultTextAndARateOfZeroWithoutTime) {
    // A kB is 1024 bytes here: 2048000 bytes in 1000 ms are 2000 kB in one second.
    EXPECT_EQ(maintenance::UsbResultText(1000, 2048000, 3),
              "Zeit:1000, Bytes:2048000, Fehler:3, kB/s:2000");
    EXPECT_EQ(maintenance::UsbResultText(0, 2048000, 0), "Zeit:0, Bytes:2048000, Fehler:0, kB/s:0");
}

}  // namespace
}  // namespace vorix::testing
