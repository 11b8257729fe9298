#pragma once
// A page of the window's page control. The window builds it from its row of the page table
// (design name, caption, shown at start), calls its hooks and otherwise leaves it alone: a page
// owns its controls and its timers, and reaches the device only through PageHost.
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devicelink/DeviceSlot.h"
#include "pagekit/DeviceView.h"
#include "pagekit/PageHost.h"

class QTabWidget;
class QTimer;

namespace vorix::pagekit {

class Page : public QWidget {
    Q_OBJECT

  public:
    explicit Page(PageHost& host, QWidget* parent = nullptr);

    // The design name is the page's objectName.
    void SetDesign(const char* designName, const char* caption);
    QString designName() const { return objectName(); }
    const QString& caption() const { return caption_; }
    // The page's timers, in the order it made them.
    const std::vector<QTimer*>& timers() const { return timers_; }

    // Start-up of the normal mode, once the devices are open and listed: fill lists, show what
    // depends on the device count.
    virtual void Start() {}
    // After Start: whether the page's tab is to be shown or hidden for the devices found; the
    // window leaves it as it is when there is no such rule.
    virtual std::optional<bool> ShownForDevices() const { return std::nullopt; }
    // The window closes: stop what runs and darken what this page lit (players, previews,
    // monitoring; setup mode is left). The base stops the page's timers.
    virtual void Stop();
    // Another device was selected: show what suits it. Sends nothing.
    virtual void DeviceSelected(const DeviceSlot& slot, const DeviceSelectionView& view);
    // Another device was selected that is open but cannot be driven: it did not confirm network
    // mode when it was opened. Pages that describe the device say so. Sends nothing.
    virtual void DeviceNotConfirmed(const DeviceSlot& /*slot*/) {}
    // The operator entered the page, or selected another device while it is the active page.
    virtual void Entered() {}
    // The operator leaves the page, or is about to select another device while it is the
    // active page; the selected device is still the old one.
    virtual void Leaving() {}
    // Whether the DefaultPage value opens this page; the page then chose its own sub-page.
    virtual bool OpensAsDefaultPage(const std::string& name);

  protected:
    PageHost& host() const { return host_; }
    // A timer of this page: design name, interval, running from the start or not.
    QTimer* AddTimer(const char* designName, int intervalMs, bool enabledAtStart);
    // Sub-pages (caption, design name) in a tab control that fills the page.
    QTabWidget* AddSubPages(const char* designName,
                            std::initializer_list<std::pair<const char*, const char*>> subPages);

  private:
    PageHost& host_;
    QString caption_;
    std::vector<QTimer*> timers_;
};

}  // namespace vorix::pagekit
