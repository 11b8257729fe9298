/*
 * Builds the tabbed settings form and carries values between its controls and the data set held in
 * the selected device's slot. Selecting a device fills the form from the slot, a change to one of
 * the connected controls reads the form back into it, and the write button reads it once more
 * before flashing it to the device. Controls are tied together by object name: the code finds
 * several with findChild, and the fill and read helpers get the whole window, so a name is as
 * binding as a member. The filling_ flag keeps the first direction from setting off the second.
 */
#include "maintenance/pages/SettingsPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "devicelink/DeviceTable.h"
#include "maintenance/DataSetControls.h"
#include "maintenance/FirmwareFlash.h"
#include "maintenance/LoadedFirmware.h"
#include "maintenance/pages/DataSetForm.h"
#include "maintenance/pages/WindowFlashPorts.h"
#include "pagekit/MessageBoxes.h"

namespace vorix::maintenance {
namespace {

// Tab positions, which must follow the order of the list given to AddSubPages. The constructor
// also relies on kDmxArtNet being the last one when it hides every tab before it.
constexpr int kGeneral = 0;
constexpr int kDmxArtNet = 3;

// The default of 32767 is QLineEdit's own limit, so leaving it out restricts nothing.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = 32767) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

// Fills the list before returning it. The first item added moves the current index from -1 to 0,
// which raises a change signal, so connections belong after this call.
template <size_t N>
QComboBox* List(QWidget* parent, const char* name, const std::array<const char*, N>& items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    for (const char* item : items) {
        list->addItem(QString::fromUtf8(item));
    }
    return list;
}

// Returns the button with its concrete type, so that it can be created, named and handed to
// Rows::Add in one expression.
template <class Button>
Button* Named(Button* button, const char* name) {
    button->setObjectName(name);
    return button;
}

// A group box with rows of label and control.
class Rows {
  public:
    // The object is only a builder: the box belongs to the parent widget and the grid to the box,
    // so both live on after Rows goes out of scope.
    Rows(QWidget* parent, const char* name, const char* caption)
        : box_(new QGroupBox(caption, parent)), grid_(new QGridLayout(box_)) {
        box_->setObjectName(name);
    }
    QGroupBox* box() const { return box_; }
    QWidget* parent() const { return box_; }
    // Takes one grid row per control. With a label the control sits in column 1 beside it; with
    // nullptr it spans both columns. The bridge group, for instance, gets its two radio buttons
    // across rows 0 and 1, the labelled address in row 2 and the check box in row 3.
    void Add(const char* label, QWidget* control) {
        if (label != nullptr) {
            grid_->addWidget(new QLabel(label, box_), row_, 0);
            grid_->addWidget(control, row_++, 1);
        } else {
            grid_->addWidget(control, row_++, 0, 1, 2);
        }
    }

  private:
    // Must stay declared before grid_, since members are initialized in declaration order and the
    // grid is constructed on this box.
    QGroupBox* box_;
    QGridLayout* grid_;
    int row_ = 0;
};

}  // namespace

SettingsPage::SettingsPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    subPages_ = AddSubPages("PageControl_Settings", {{"General", "TabSheet_DS_General"},
                                                     {"Ethernet", "TabSheet_DS_Ethernet"},
                                                     {"USB", "TabSheet_DS_USB"},
                                                     {"DMX / ArtNet", "TabSheet_DS_DmxArtNet"}});
    BuildGeneral(subPages_->widget(kGeneral));
    BuildDmxArtNet(subPages_->widget(kDmxArtNet));
    // Made current before the other tabs are hidden, so that none of them is the current tab when
    // it disappears. General returns later through DeviceSelected if the device allows it.
    subPages_->setCurrentIndex(kDmxArtNet);
    for (int subPage = kGeneral; subPage < kDmxArtNet; ++subPage) {  // General, Ethernet, USB
        subPages_->setTabVisible(subPage, false);
    }
    // USB: shown only, never filled or read.
    auto* usb = new QGridLayout(subPages_->widget(2));
    int row = 0;
    for (const char* label :
         {"Serial number", "Product ID", "Vendor ID", "Manufacturer String", "Product String"}) {
        // Created without a parent; the layout installed on the sub-page makes the page their
        // owner.
        usb->addWidget(new QLabel(label), row, 0);
        usb->addWidget(new QLineEdit, row++, 1);
    }
}

// Lays out two blocks side by side: eight editable texts in columns 0 and 1, four read-only values
// in columns 2 and 3. None of these fields is connected to StoreSelected, so editing one stores
// nothing by itself.
void SettingsPage::BuildGeneral(QWidget* page) {
    auto* grid = new QGridLayout(page);
    const std::pair<const char*, const char*> texts[] = {
        {"Manuf.String1", "Edit_ManuStr1"}, {"Manuf.String2", "Edit_ManuStr2"},
        {"Manuf.Serial1", "Edit_ManuSer1"}, {"Manuf.Serial2", "Edit_ManuSer2"},
        {"User String 1", "Edit_UserStr1"}, {"User String 2", "Edit_UserStr2"},
        {"User Serial 1", "Edit_UserSer1"}, {"User Serial 2", "Edit_UserSer2"}};
    int row = 0;
    for (const auto& [label, name] : texts) {
        grid->addWidget(new QLabel(label, page), row, 0);
        grid->addWidget(Edit(page, name), row++, 1);
    }
    const std::pair<const char*, const char*> shown[] = {
        {"Production Timestamp", "Edit_DS_ProductionTimestamp"},
        {"Number of Writes", "Edit_DS_NumberOfWrites"},
        {"Write Timestamp", "Edit_DS_WriteTimestamp"},
        {"RW Errors", "Edit_DS_RwErrors"}};
    // Starts again at the top, so the second block stands beside the first instead of below it.
    row = 0;
    for (const auto& [label, name] : shown) {
        grid->addWidget(new QLabel(label, page), row, 2);
        QLineEdit* edit = Edit(page, name);
        edit->setReadOnly(true);
        grid->addWidget(edit, row++, 3);
    }
    // The fields use rows 0 to 7; the empty row 8 takes up spare height and keeps them together at
    // the top.
    grid->setRowStretch(8, 1);
}

void SettingsPage::BuildDmxArtNet(QWidget* subPage) {
    // More groups than the window's height holds: the sub-page scrolls.
    auto* scroll = new QScrollArea(subPage);
    scroll->setObjectName("ScrollBox_DS_DmxArtNet");
    scroll->setWidgetResizable(true);
    auto* outer = new QVBoxLayout(subPage);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    // The scroll area takes ownership of the page, which was created without a parent.
    scroll->setWidget(page);
    auto* grid = new QGridLayout(page);
    // The layout arrives after setWidget, so the page's size limits are tied to it here. They then
    // follow when DeviceSelected shows or hides groups, and the scroll range with them.
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);

    Rows mode(page, "GroupBox_DS_ExpertMode", "");
    mode.Add("Device operating mode if DIP switches set to 'Expert Mode'",
             List(mode.parent(), "ComboBox_DS_ExpertMode", kExpertModeItems));
    // Groups gathered in lockedAway_ are shown and hidden together by DeviceSelected. The MAC, DMX
    // / ArtNet and SD Card groups are left out and stay visible for every device.
    lockedAway_.push_back(mode.box());

    Rows ip(page, "GroupBox_DS_IpSettings", "IP settings if not configured by DIP switches");
    ip.Add("IP address", Edit(ip.parent(), "EditDS_IpAdr"));
    ip.Add("Netmask", Edit(ip.parent(), "Edit_DS_Netmask"));
    ip.Add("Gateway", Edit(ip.parent(), "Edit_DS_Gateway"));
    lockedAway_.push_back(ip.box());
    Rows mac(page, "GroupBox_DS_Mac", "");
    QLineEdit* macEdit = Edit(mac.parent(), "Edit_DS_MacAdr");
    macEdit->setReadOnly(true);
    mac.Add("MAC address", macEdit);

    Rows bridge(page, "GroupBox_DS_BridgeDestination",
                "Destination IP address for ILDA Bridge receiver in Expert Mode");
    // Radio buttons exclude each other within one parent, so this pair does not interfere with the
    // DMX Port Mode pair in its own box.
    bridge.Add(nullptr, Named(new QRadioButton("from DIP switches", bridge.parent()),
                              "RadioButton_IpBridgeDip"));
    bridge.Add(nullptr,
               Named(new QRadioButton("manual", bridge.parent()), "RadioButton_IpBridgeManual"));
    bridge.Add("IP address", Edit(bridge.parent(), "Edit_DS_IpBridge"));
    auto* shutter = Named(new QCheckBox("Transmit Shutter in ILDA Bridge Mode", bridge.parent()),
                          "CheckBox_BridgeShutter");
    bridge.Add(nullptr, shutter);
    // An explicit hide outlasts showing the group again, so the check box stays out of sight while
    // still being there under its name.
    shutter->hide();
    lockedAway_.push_back(bridge.box());

    Rows watchdog(page, "GroupBox_DS_Watchdog", "Watchdog for ILDA Bridge receiver");
    watchdog.Add(nullptr, List(watchdog.parent(), "ComboBox_DS_WatchdogRx", kWatchdogItems));
    lockedAway_.push_back(watchdog.box());

    Rows converter(page, "GroupBox_Dmx2Art", "DMX to ArtNet Converter");
    QComboBox* enabled = List(converter.parent(), "ComboBox_Dmx2Art_Ena", kDmx2ArtEnabledItems);
    enabled->setEnabled(false);
    converter.Add("Enabled", enabled);
    converter.Add("Destination IP", Edit(converter.parent(), "Edit_Dmx2Art_IP"));
    converter.Add(nullptr,
                  Named(new QCheckBox("Send to ILDA receiver's address", converter.parent()),
                        "CheckBox_Dmx2Art_IP"));
    converter.Add("Universe", Edit(converter.parent(), "Edit_Dmx2Art_Universe"));
    lockedAway_.push_back(converter.box());

    Rows expertDmx(page, "GroupBox_DS_ExpertDmx", "DMX address in Expert Mode");
    expertDmx.Add("Start address", Edit(expertDmx.parent(), "Edit_DS_ExpertDmxAdr"));
    lockedAway_.push_back(expertDmx.box());

    Rows dmx(page, "GroupBox_DS_Dmx", "DMX / ArtNet");
    dmx.Add("Data source for physical DMX Out",
            List(dmx.parent(), "ComboBox_DS_DmxOutSource", kDmxOutSourceItems));
    dmx.Add("Data source of laser show software's DMX In",
            List(dmx.parent(), "ComboBox_DS_DmxInSource", kDmxInSourceItems));
    dmx.Add("Data source for internal DMX effects",
            List(dmx.parent(), "ComboBox_DS_InternalDmxSource", kInternalDmxSourceItems));
    dmx.Add("ArtNet universe", Edit(dmx.parent(), "Edit_DS_ArtNetUniverse"));
    dmx.Add(nullptr,
            Named(new QCheckBox("ArtPollReply", dmx.parent()), "CheckBox_DS_ArtPollReply"));
    // The frame gives the two mode buttons a parent of their own, which makes them one exclusive
    // pair, and lets them share a single row.
    auto* djFrame = new QWidget(dmx.parent());
    auto* djRow = new QHBoxLayout(djFrame);
    djRow->addWidget(Named(new QRadioButton("DJ Mode", djFrame), "RadioButton_DS_DjMode"));
    djRow->addWidget(
        Named(new QRadioButton("Professional Mode", djFrame), "RadioButton_DS_ProfMode"));
    dmx.Add(nullptr, djFrame);
    QComboBox* led = List(dmx.parent(), "ComboBox_DS_LedMode", kLedModeItems);
    led->setEnabled(false);
    dmx.Add("LED mode", led);

    Rows portMode(page, "GroupBox_DS_DmxPortMode", "DMX Port Mode");
    portMode.Add(nullptr, Named(new QRadioButton("DMX Signal IN", portMode.parent()),
                                "RadioButton_DmxSignalIn"));
    portMode.Add(nullptr, Named(new QRadioButton("DMX Signal OUT", portMode.parent()),
                                "RadioButton_DmxSignalOut"));
    // Kept apart from lockedAway_ because its visibility follows a separate flag of the selected
    // device.
    dmxPortMode_ = portMode.box();

    Rows sd(page, "GroupBox_DS_SdCard", "SD Card");
    auto* ilda = Named(new QCheckBox("ILDA enabled", sd.parent()), "CheckBox_DS_ILDA_Enable");
    sd.Add(nullptr, ilda);
    ilda->hide();
    sd.Add("Scan speed (kpps)", Edit(sd.parent(), "Edit_DS_SdCardPPS"));
    QComboBox* fps = List(sd.parent(), "ComboBox_DS_SdCardFPS", kFrameRateItems);
    // Disabling stops only the operator. A change of index made by code still raises the signal
    // connected further down.
    fps->setEnabled(false);
    sd.Add("Frame rate (fps)", fps);

    auto* store = new QPushButton("Store Data", page);
    store->setObjectName("Button_DS_Write");
    connect(store, &QPushButton::clicked, this, [this] { Button_DS_WriteClick(); });
    validity_ = new QLabel(page);
    validity_->setObjectName("Label_DS_Validity");

    grid->addWidget(mode.box(), 0, 0, 1, 2);
    grid->addWidget(ip.box(), 1, 0);
    grid->addWidget(mac.box(), 2, 0);
    // Spans rows 1 and 2, next to the IP and MAC groups; the DMX / ArtNet group likewise spans
    // rows 4 and 5, next to the converter and the port mode.
    grid->addWidget(bridge.box(), 1, 1, 2, 1);
    grid->addWidget(watchdog.box(), 3, 0);
    grid->addWidget(expertDmx.box(), 3, 1);
    grid->addWidget(converter.box(), 4, 0);
    grid->addWidget(dmx.box(), 4, 1, 2, 1);
    grid->addWidget(portMode.box(), 5, 0);
    grid->addWidget(sd.box(), 6, 0);
    grid->addWidget(store, 6, 1);
    grid->addWidget(validity_, 7, 1);

    // Controls whose change is stored into the selected device's record at once.
    for (const char* name : {"ComboBox_DS_DmxOutSource", "ComboBox_DS_DmxInSource",
                             "ComboBox_DS_InternalDmxSource", "ComboBox_DS_SdCardFPS"}) {
        // Connected only now, after the lists were filled, so building the page stores nothing.
        // The signal also fires when code sets the index, which is why StoreSelected checks
        // filling_. The names must match those given to the controls above.
        connect(findChild<QComboBox*>(name), &QComboBox::currentIndexChanged, this,
                [this] { StoreSelected(); });
    }
    for (const char* name : {"Edit_DS_SdCardPPS", "Edit_DS_ArtNetUniverse", "Edit_Dmx2Art_Universe",
                             "Edit_DS_ExpertDmxAdr"}) {
        // Fires on Return or when the field loses focus, not on each key, so a half-typed number
        // does not trigger a store. Setting the text from code does not raise it either.
        connect(findChild<QLineEdit*>(name), &QLineEdit::editingFinished, this,
                [this] { StoreSelected(); });
    }
}

// Meant to run once, after the window's other pages are built: it looks for their fields by name
// and skips those it cannot find. A second call would connect the same fields again and store
// twice per edit.
void SettingsPage::Start() {
    // The device-player group of the ArtNet page stores like the page's own fields.
    QWidget* window = host().windowWidget();
    for (const char* name : {"Edit_ArtNet_WS2811_Universe", "Edit_ArtNet_StripeLength"}) {
        if (auto* edit = window->findChild<QLineEdit*>(name)) {
            connect(edit, &QLineEdit::editingFinished, this, [this] { StoreSelected(); });
        }
    }
}

// Visibility comes from the view, the contents from the slot. The slot is fetched again from the
// host because filling needs a non-const one, which the parameter is not. If the host has none,
// the groups still adapt but the controls keep what they showed.
void SettingsPage::DeviceSelected(const DeviceSlot&, const pagekit::DeviceSelectionView& view) {
    subPages_->setTabVisible(kGeneral, !view.modeFunctionsLocked);
    for (QWidget* group : lockedAway_) {
        group->setVisible(!view.modeFunctionsLocked);
    }
    dmxPortMode_->setVisible(view.showDmxPortMode);
    if (DeviceSlot* slot = host().selectedSlot()) {
        Update_Data_Set_Controls(*slot);
    }
}

void SettingsPage::Update_Data_Set_Controls(DeviceSlot& slot) {
    // Setting a combo box raises its change signal, which leads to StoreSelected. Without the
    // flag, the first changed list would read a half-filled form back into the data set being
    // shown.
    filling_ = true;
    FillForm(host().windowWidget(),
             ShowDataSet(slot.settings.dataSet, slot.device.hardwareAddress));
    filling_ = false;
}

// The reverse of Update_Data_Set_Controls: collects the form and stores it in the slot's data set.
// Nothing is flashed here; that takes Button_DS_WriteClick.
void SettingsPage::Read_Data_Set_Controls(DeviceSlot& slot) {
    StoreControls(ReadForm(host().windowWidget()), slot.settings.dataSet,
                  slot.device.hardwareAddress);
}

// Reads the form as a whole, not just the control that changed. It does nothing while the form is
// being filled or when the selected device has no slot.
void SettingsPage::StoreSelected() {
    if (filling_) {
        return;
    }
    if (DeviceSlot* slot = SlotOf(host().SelectedDevice())) {
        Read_Data_Set_Controls(*slot);
    }
}

void SettingsPage::Button_DS_WriteClick() {
    const DeviceHandle dev = host().SelectedDevice();
    // Must stay ahead of the code below, which dereferences slot on the strength of this check.
    if (SlotOfDevice(dev) == kNoDevice) {
        return;
    }
    DeviceSlot* slot = SlotOf(dev);
    QWidget* window = host().windowWidget();
    pagekit::MessageBoxes& boxes = pagekit::Messages();
    if (boxes.Show(window, "Write Configuration",
                   "Do you really want to write the configuration to the device?",
                   pagekit::MessageButtons::YesNo) != pagekit::MessageAnswer::Yes) {
        return;
    }
    if (boxes.Show(window, "Write Configuration",
                   "IMPORTANT! Do not disconnect power supply! This operation may take some "
                   "time! Wait for the success message! Continue?",
                   pagekit::MessageButtons::OkCancel) != pagekit::MessageAnswer::Ok) {
        return;
    }
    // Comes after both questions, so declining either one leaves the data set as it was. It also
    // picks up edits in fields that do not store on their own.
    Read_Data_Set_Controls(*slot);
    validity_->setText("Writing data...");
    // The write blocks the event loop, so the text is painted now; otherwise it would not show
    // before the run had ended.
    validity_->repaint();

    // The run's progress text shows on the Firmware page.
    auto* pages = window->findChild<QTabWidget*>("PageControl");
    // Remembered so that the operator can be brought back after the run. Without the tab widget or
    // the firmware page, the write goes ahead with no switch.
    QWidget* before = pages != nullptr ? pages->currentWidget() : nullptr;
    if (auto* firmware = window->findChild<QWidget*>("TabSheet_Firmware"); pages && firmware) {
        pages->setCurrentWidget(firmware);
    }
    WindowFlashPorts ports(window);
    SystemFlashRunClock clock;
    DeviceStatePoll poll;
    // The level passed on is the row chosen in this list, or 1 if the window has no such list.
    const auto* level = window->findChild<QComboBox*>("ComboBox_ROP_Level");
    FlashRunContext context{ports,
                            clock,
                            poll,
                            ports,
                            ProgramFirmware().mask,
                            static_cast<uint32_t>(level != nullptr ? level->currentIndex() : 1)};
    // Returns when the run is over. Only kFlashDone counts as success; every other code ends in
    // the failure message.
    const int result =
        Vorix_Flash_Firmware(context, dev, nullptr, kFlashCountWrite, slot->settings.dataSet, 0, 0);
    // Goes back before the result is reported, so the label and the message appear over the page
    // the operator came from.
    if (pages != nullptr && before != nullptr) {
        pages->setCurrentWidget(before);
    }
    if (result == kFlashDone) {
        validity_->setText("Data write OK");
        boxes.Show(window, "Success", "Data successfully written.", pagekit::MessageButtons::Ok);
    } else {
        validity_->setText("Data write failed!");
        pagekit::ShowError(window, "Failed to write configuration data!");
    }
}

}  // namespace vorix::maintenance
