#pragma once
// What the window offers its pages: the selected device, the start-up settings and a status
// sink. Every page handler first resolves the selected device and does nothing without one.
// Window thread only.
#include <QWidget>
#include <string>

#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"
#include "pagekit/StartupSettings.h"
#include "pagekit/StatusSink.h"

namespace vorix::pagekit {

class PageHost {
  public:
    // Handle of the selected list position (0 when none).
    virtual DeviceHandle SelectedDevice() const = 0;
    // The selected list position, -1 before the first selection.
    virtual int selectedPosition() const = 0;
    // Slot of the last selected device that had one; nullptr before.
    virtual DeviceSlot* selectedSlot() const = 0;
    // Number of devices opened at start-up.
    virtual int deviceCount() const = 0;
    virtual const StartupSettings& settings() const = 0;
    // VorixNET.ini of the working directory, as the start-up read it.
    virtual const std::string& settingsPath() const = 0;
    virtual StatusSink& status() = 0;
    // The window: parent of message boxes, target of Synchronize.
    virtual QWidget* windowWidget() = 0;
    // Runs the device selection again on the selected position (after a mode switch, say).
    virtual void Reselect() = 0;

  protected:
    ~PageHost() = default;
};

}  // namespace vorix::pagekit
