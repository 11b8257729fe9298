/*
 * Lays out the geometry controls and registers each with the window's shared control set, which
 * moves values between them and the selected record. The page itself adds the link that keeps the
 * two size bars together and the button that writes the settings file. Selecting a device
 * refreshes the controls through the set.
 */
#include "correction/pages/GeometryPage.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include "correction/ProjectorConfigFile.h"
#include "correction/pages/CorrectionControlSet.h"
#include "devicelink/DeviceTable.h"

namespace vorix::correction {

GeometryPage::GeometryPage(pagekit::PageHost& host, QWidget* parent)
    : Page(host, parent), controls_(CorrectionControlSet::Of(host)) {
    CorrectionControlSet& c = controls_;
    c.AddCheckBox(this, "CheckBox_GeoCorEnable", "Enable Geometry Correction", 16, 16, 250, true);
    c.AddLabel(this, "Label_GeoSizeX", 16, 56, 150);
    c.AddCheckBox(this, "CheckBox_GeoInvertX", "invert X", 180, 54, 100, true);
    QSlider* sizeX = c.AddTrackBar(this, "TrackBar_GeoSizeX", 16, 76, 300, 24, true);
    c.AddLabel(this, "Label_GeoSizeY", 16, 112, 150);
    c.AddCheckBox(this, "CheckBox_GeoInvertY", "invert Y", 180, 110, 100, true);
    QSlider* sizeY = c.AddTrackBar(this, "TrackBar_GeoSizeY", 16, 132, 300, 24, true);
    // Created with storesOnChange false: the link affects how the bars move and is not a reason to
    // store the controls into the record.
    QCheckBox* link = c.AddCheckBox(this, "CheckBox_GeoLinkSize", "Link", 330, 104, 80, false);
    link->setChecked(true);
    // Linked sizes: a size change moves the other bar, whose own change stores again.
    connect(sizeX, &QSlider::valueChanged, this, [this, link, sizeY](int position) {
        // Without the updatingControls test, the set filling the bars from a record with unequal
        // sizes would have one bar overwrite the other. The two handlers do not call each other
        // forever, because setValue emits valueChanged only for a new value: X moved to 40 sets Y
        // to 40, whose handler sets X to 40 again and ends there.
        if (link->isChecked() && !controls_.updatingControls()) {
            sizeY->setValue(position);
        }
    });
    connect(sizeY, &QSlider::valueChanged, this, [this, link, sizeX](int position) {
        if (link->isChecked() && !controls_.updatingControls()) {
            sizeX->setValue(position);
        }
    });
    c.AddLabel(this, "Label_GeoPosX", 16, 176, 150);
    c.AddTrackBar(this, "TrackBar_GeoShiftX", 16, 196, 300, 24, true);
    c.AddLabel(this, "Label_GeoPosY", 16, 232, 150);
    c.AddTrackBar(this, "TrackBar_GeoShiftY", 16, 252, 300, 24, true);
    c.AddCheckBox(this, "CheckBox_SwapXY", "swap X-Y", 16, 296, 150, true);

    auto* write = new QPushButton("Write INI File", this);
    write->setObjectName("Button_WriteIni");
    write->setGeometry(16, 380, 140, 28);
    connect(write, &QPushButton::clicked, this, [this] { Button_WriteIniClick(); });
}

// The arguments are not needed, since the set looks up the selected record itself.
void GeometryPage::DeviceSelected(const DeviceSlot&, const pagekit::DeviceSelectionView&) {
    controls_.UpdateCorrectionTrackBars();
}

void GeometryPage::Button_WriteIniClick() {
    // The projector list is gathered at the click, for the device count the host reports at that
    // moment.
    WriteProjectorConfig(host().settingsPath(), ListedProjectorsOfDeviceTable(host().deviceCount()),
                         Devices().globalMasterLevel);
}

}  // namespace vorix::correction
