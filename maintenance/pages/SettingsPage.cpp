#include "maintenance/pages/SettingsPage.h"

#include <QTabWidget>

namespace vorix::maintenance {
namespace {

constexpr int kGeneral = 0;
constexpr int kDmxArtNet = 3;

}  // namespace

SettingsPage::SettingsPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    subPages_ = AddSubPages("PageControl_Settings", {{"General", "TabSheet_DS_General"},
                                                     {"Ethernet", "TabSheet_DS_Ethernet"},
                                                     {"USB", "TabSheet_DS_USB"},
                                                     {"DMX / ArtNet", "TabSheet_DS_DmxArtNet"}});
    subPages_->setCurrentIndex(kDmxArtNet);
    for (int subPage = kGeneral; subPage < kDmxArtNet; ++subPage) {  // General, Ethernet, USB
        subPages_->setTabVisible(subPage, false);
    }
}

void SettingsPage::DeviceSelected(const DeviceSlot&, const pagekit::DeviceSelectionView& view) {
    subPages_->setTabVisible(kGeneral, !view.modeFunctionsLocked);
}

}  // namespace vorix::maintenance
