#pragma once
// The USB serial throughput test of the Debug page ("USB Enum"): every interface attached by
// USB (vendor 0483, product 5740) that has a serial node is sent 1,000 blocks of 2,048 bytes,
// each read back as the interface echoes it.
#include <optional>
#include <string>
#include <vector>

namespace vorix::maintenance {

// Where the system lists USB devices and keeps device nodes; tests give folders of their own.
struct UsbRoots {
    std::string sysfs = "/sys/bus/usb/devices";
    std::string dev = "/dev";
};

// The serial nodes (dev root + tty name) of the 0483:5740 devices, in the order of their sysfs
// names; a device without a tty is left out.
std::vector<std::string> UsbSerialNodes(const UsbRoots& roots);

// "Zeit:%i, Bytes:%i, Fehler:%i, kB/s:%i": milliseconds, bytes read back, short writes and
// reads, and the rate (0 when no time passed).
std::string UsbResultText(int milliseconds, int bytes, int errors);

// Tests each node in turn: opened for reading and writing, exclusively, not as controlling
// terminal, its line settings read and set back unchanged; 1,000 rounds of writing 2,048 bytes
// (A, B, C, ... wrapping at 256) and reading up to 2,048 back, each within 10 ms. The text of
// the last node tested, nothing when none could be opened.
std::optional<std::string> RunUsbThroughputTest(const UsbRoots& roots);

}  // namespace vorix::maintenance
