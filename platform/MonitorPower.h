#pragma once
// Switching the monitors to low power and back, for shows played in a dark room. The window
// talks to the MonitorPower interface; tests hand it a fake. SystemMonitorPower() uses the X11
// display power management extension when the session has one; elsewhere (Wayland, no display,
// Qt's off-screen platform) it reports what is missing so the caller can say so and play on.
#include <memory>
#include <string>

namespace vorix {

class MonitorPower {
  public:
    virtual ~MonitorPower() = default;
    // True when the monitors can be switched; otherwise Reason() says why not.
    virtual bool Available() const = 0;
    // A short sentence for the user when not available, empty otherwise.
    virtual std::string Reason() const = 0;
    // Low power: standby first, then off. False when not available or refused.
    virtual bool Blank() = 0;
    // On again; false when not available or refused.
    virtual bool Wake() = 0;
};

// The session's monitors: X11 (DISPLAY set, not a Wayland session, the display reachable and
// offering power management). The libraries are loaded at run time, so a machine without X11
// runs the program all the same. Each call opens the display and closes it again; any thread,
// one at a time.
std::unique_ptr<MonitorPower> SystemMonitorPower();

}  // namespace vorix
