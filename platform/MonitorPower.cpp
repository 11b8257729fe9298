/*
 * Switches monitors to low power and back through X11's DPMS extension, with the libraries loaded
 * at run time. SystemMonitorPower checks the session step by step and returns either an object
 * that can switch or one that only carries the reason why not. The function table is loaded once
 * and shared; display connections are not, as the probe and each later switch open and close their
 * own.
 */
#include "platform/MonitorPower.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

namespace vorix {
namespace {

// The few Xlib and DPMS entry points needed, by name; the display stays an opaque pointer.
struct X11Functions {
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    int (*flush)(void*) = nullptr;
    int (*queryExtension)(void*, int*, int*) = nullptr;
    unsigned char (*capable)(void*) = nullptr;
    int (*info)(void*, unsigned short*, unsigned char*) = nullptr;
    int (*enable)(void*) = nullptr;
    int (*forceLevel)(void*, unsigned short) = nullptr;
};

// Power levels of the extension.
constexpr unsigned short kLevelOn = 0;
constexpr unsigned short kLevelStandby = 1;
// DPMS also has a suspend level, 2, between standby and off; it is not used here.
constexpr unsigned short kLevelOff = 3;

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loaded once for the process and never unloaded (Qt may hold the same libraries).
const X11Functions* LoadX11() {
    // The static runs the lambda once, even with several threads calling. A failure is remembered
    // as well: after a null result, later calls do not try again.
    static const X11Functions* const functions = []() -> const X11Functions* {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xext == nullptr) {
            return nullptr;
        }
        // Static because the returned pointer outlives the lambda. If a symbol is missing the
        // chain stops there and null is returned, so a partly filled table never gets out.
        static X11Functions loaded;
        const bool all =
            Find(x11, "XOpenDisplay", loaded.openDisplay) &&
            Find(x11, "XCloseDisplay", loaded.closeDisplay) && Find(x11, "XFlush", loaded.flush) &&
            Find(xext, "DPMSQueryExtension", loaded.queryExtension) &&
            Find(xext, "DPMSCapable", loaded.capable) && Find(xext, "DPMSInfo", loaded.info) &&
            Find(xext, "DPMSEnable", loaded.enable) &&
            Find(xext, "DPMSForceLevel", loaded.forceLevel);
        return all ? &loaded : nullptr;
    }();
    return functions;
}

// An unset variable and an empty one give the same empty view, so the checks below treat them
// alike.
std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// Returned in place of null when a check fails, so callers can call Blank and Wake without testing
// first and simply get false.
class Unavailable final : public MonitorPower {
  public:
    explicit Unavailable(std::string reason) : reason_(std::move(reason)) {}
    bool Available() const override { return false; }
    std::string Reason() const override { return reason_; }
    bool Blank() override { return false; }
    bool Wake() override { return false; }

  private:
    std::string reason_;
};

// Holds only a reference to the function table, which lives until the process ends, so there is no
// connection to lose between calls.
class X11MonitorPower final : public MonitorPower {
  public:
    explicit X11MonitorPower(const X11Functions& x11) : x11_(x11) {}
    bool Available() const override { return true; }
    std::string Reason() const override { return {}; }
    bool Blank() override { return Force({kLevelStandby, kLevelOff}); }
    bool Wake() override { return Force({kLevelOn}); }

  private:
    // Sends the levels in the given order over one connection. Once a step fails, ok stays false
    // and no further level is sent, but the loop still runs out and the display is closed.
    bool Force(std::initializer_list<unsigned short> levels) {
        // A null name makes Xlib use the DISPLAY variable.
        void* display = x11_.openDisplay(nullptr);
        if (display == nullptr) {
            return false;
        }
        unsigned short level = 0;
        unsigned char enabled = 0;
        // Forcing a level while power management is switched off would be a protocol error,
        // which ends an Xlib program: switch it on first.
        bool ok = x11_.capable(display) != 0 && x11_.info(display, &level, &enabled) != 0 &&
                  (enabled != 0 || x11_.enable(display) != 0);
        for (const unsigned short next : levels) {
            ok = ok && x11_.forceLevel(display, next) != 0;
            // Sends the request now instead of leaving it in Xlib's output buffer.
            x11_.flush(display);
        }
        x11_.closeDisplay(display);
        return ok;
    }

    const X11Functions& x11_;
};

}  // namespace

std::unique_ptr<MonitorPower> SystemMonitorPower() {
    // Has to come before the DISPLAY check: Wayland sessions often set DISPLAY too, for Xwayland,
    // and would otherwise go on to the X11 probe.
    if (!Variable("WAYLAND_DISPLAY").empty() || Variable("XDG_SESSION_TYPE") == "wayland") {
        return std::make_unique<Unavailable>(
            "Screen blackout is not available in a Wayland session.");
    }
    if (Variable("DISPLAY").empty()) {
        return std::make_unique<Unavailable>("Screen blackout needs an X11 display.");
    }
    const X11Functions* x11 = LoadX11();
    if (x11 == nullptr) {
        return std::make_unique<Unavailable>(
            "Screen blackout needs the X11 libraries (libX11, libXext).");
    }
    void* display = x11->openDisplay(nullptr);
    if (display == nullptr) {
        return std::make_unique<Unavailable>("Screen blackout: the X11 display cannot be opened.");
    }
    // The call needs somewhere to store the extension's event and error bases; the values are not
    // used.
    int event = 0;
    int error = 0;
    const bool capable =
        x11->queryExtension(display, &event, &error) != 0 && x11->capable(display) != 0;
    // Closed before the result is looked at, so neither outcome leaves the connection open.
    x11->closeDisplay(display);
    if (!capable) {
        return std::make_unique<Unavailable>(
            "Screen blackout: this X11 display has no monitor power management.");
    }
    return std::make_unique<X11MonitorPower>(*x11);
}

}  // namespace vorix
