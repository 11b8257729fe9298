#include "platform/MonitorPower.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace vorix {
namespace {

// Sets the session variables for one case and puts the old values back afterwards.
class SessionVariables {
  public:
    SessionVariables(std::optional<std::string> display, std::optional<std::string> wayland,
                     std::optional<std::string> sessionType) {
        Set("DISPLAY", display);
        Set("WAYLAND_DISPLAY", wayland);
        Set("XDG_SESSION_TYPE", sessionType);
    }
    ~SessionVariables() {
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    SessionVariables(const SessionVariables&) = delete;
    SessionVariables& operator=(const SessionVariables&) = delete;

  private:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(MonitorPowerTest, WithoutAnX11DisplayItSaysWhyAndSwitchesNothing) {
    struct Case {
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        std::optional<std::string> sessionType;
        const char* reasonHas;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "needs an X11 display"},
        {"", std::nullopt, "x11", "needs an X11 display"},
        {":0", "wayland-0", std::nullopt, "Wayland"},  // X11 programs there run on Xwayland
        {":0", std::nullopt, "wayland", "Wayland"},
        {":4711", std::nullopt, "x11", "cannot be opened"},  // no such server
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasonHas);
        const SessionVariables session(c.display, c.wayland, c.sessionType);
        const std::unique_ptr<MonitorPower> power = SystemMonitorPower();
        ASSERT_NE(power, nullptr);
        EXPECT_FALSE(power->Available());
        EXPECT_NE(power->Reason().find(c.reasonHas), std::string::npos) << power->Reason();
        EXPECT_FALSE(power->Blank());
        EXPECT_FALSE(power->Wake());
    }
}

// The power level a display reports through the DPMS extension, read the way a separate
// program would; nullopt when the display or the extension is missing.
std::optional<unsigned short> PowerLevel(const std::string& display) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr || xext == nullptr) {
        return std::nullopt;
    }
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
    auto query = reinterpret_cast<int (*)(void*, int*, int*)>(dlsym(xext, "DPMSQueryExtension"));
    auto info =
        reinterpret_cast<int (*)(void*, unsigned short*, unsigned char*)>(dlsym(xext, "DPMSInfo"));
    if (open == nullptr || close == nullptr || query == nullptr || info == nullptr) {
        return std::nullopt;
    }
    void* connection = open(display.c_str());
    if (connection == nullptr) {
        return std::nullopt;
    }
    int event = 0;
    int error = 0;
    unsigned short level = 0;
    unsigned char enabled = 0;
    const bool known =
        query(connection, &event, &error) != 0 && info(connection, &level, &enabled) != 0;
    close(connection);
    return known ? std::optional<unsigned short>(level) : std::nullopt;
}

// The first complete line of digits in text: the display number Xvfb announces.
std::string DisplayNumberIn(const std::string& text) {
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            return line;
        }
    }
    return {};
}

// A real X server without a screen (Xvfb, when installed), on a display number it picks itself
// and asked for the DPMS extension. Where it offers power management, Blank leaves the display
// off (level 3) and Wake on (level 0); where it does not (Debian's Xvfb builds so far), that
// must read as "not available", and the switching itself is skipped.
TEST(MonitorPowerTest, VirtualX11ServerIsSwitchedOffAndOnThroughDpms) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // -displayfd 1: the server writes the display number it chose to its standard output.
    testing::ChildProcess server(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "+extension", "DPMS"});
    std::string number;
    for (int i = 0; i < 200 && number.empty() && server.Running(); ++i) {
        server.WaitForOutput("\n", 50);
        number = DisplayNumberIn(server.printed());
    }
    ASSERT_FALSE(number.empty()) << server.printed();
    const std::string display = ":" + number;

    const SessionVariables session(display, std::nullopt, "x11");
    const std::unique_ptr<MonitorPower> power = SystemMonitorPower();
    if (!power->Available()) {
        EXPECT_FALSE(PowerLevel(display).has_value()) << "the display has DPMS";
        EXPECT_NE(power->Reason().find("no monitor power management"), std::string::npos)
            << power->Reason();
        EXPECT_FALSE(power->Blank());
        GTEST_SKIP() << "this Xvfb offers no DPMS: the power levels are not checked";
    }
    EXPECT_TRUE(power->Blank());
    EXPECT_EQ(PowerLevel(display), std::optional<unsigned short>(3));  // off
    EXPECT_TRUE(power->Wake());
    EXPECT_EQ(PowerLevel(display), std::optional<unsigned short>(0));  // on
}

}  // namespace
}  // namespace vorix
