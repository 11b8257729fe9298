#include "platform/MonitorPower.h"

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

// A real X server without a screen (Xvfb, when installed): it offers no power management in
// the builds we know, which must read as "not available"; one that does must switch.
TEST(MonitorPowerTest, VirtualX11ServerIsAskedForPowerManagement) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const int number = 300 + static_cast<int>(getpid() % 600);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    ASSERT_FALSE(std::filesystem::exists(socket)) << "display :" << number << " is in use";
    testing::ChildProcess server({"Xvfb", ":" + std::to_string(number), "-nolisten", "tcp"});
    for (int i = 0; i < 500 && !std::filesystem::exists(socket) && server.Running(); ++i) {
        usleep(10'000);
    }
    ASSERT_TRUE(std::filesystem::exists(socket)) << server.printed();

    const SessionVariables session(":" + std::to_string(number), std::nullopt, "x11");
    const std::unique_ptr<MonitorPower> power = SystemMonitorPower();
    if (power->Available()) {
        EXPECT_TRUE(power->Blank());
        EXPECT_TRUE(power->Wake());
    } else {
        EXPECT_NE(power->Reason().find("no monitor power management"), std::string::npos)
            << power->Reason();
        EXPECT_FALSE(power->Blank());
    }
}

}  // namespace
}  // namespace vorix
