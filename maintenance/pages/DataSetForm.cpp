/*
 * Moves the settings between the window's controls and a DataSetControls value, in either
 * direction, through a single list of name and field pairs. ReadForm and FillForm each make a Form
 * with the direction fixed and pass it to Bind, which calls it once per pair. The controls are
 * looked up by object name on every call, so nothing is cached and the window may be built in any
 * order before the call.
 */
#include "maintenance/pages/DataSetForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace vorix::maintenance {
namespace {

// The position is the index into DataSetControls::texts, so reordering the names would swap the
// stored values.
constexpr const char* kTextEdits[8] = {"Edit_ManuStr1", "Edit_ManuStr2", "Edit_ManuSer1",
                                       "Edit_ManuSer2", "Edit_UserStr1", "Edit_UserStr2",
                                       "Edit_UserSer1", "Edit_UserSer2"};

// Binds one value to the control of that design name; a missing control reads as the
// value's default and takes nothing.
class Form {
  public:
    // The direction holds for the whole life of the object: true copies from the controls into the
    // values, false from the values into the controls.
    Form(QWidget* window, bool reading) : window_(window), reading_(reading) {}

    void Text(const char* name, std::string& value) {
        // findChild searches the whole tree below the window and matches type and name together; a
        // control of that name but another class counts as missing.
        if (auto* edit = window_->findChild<QLineEdit*>(name)) {
            if (reading_) {
                value = edit->text().toStdString();
            } else {
                edit->setText(QString::fromStdString(value));
            }
        }
    }
    void Index(const char* name, int& value) {
        if (auto* list = window_->findChild<QComboBox*>(name)) {
            if (reading_) {
                // A list with no item selected reads as -1, which is passed on as it is.
                value = list->currentIndex();
            } else {
                list->setCurrentIndex(value);
            }
        }
    }
    void Check(const char* name, bool& value) {
        if (auto* box = window_->findChild<QAbstractButton*>(name)) {
            if (reading_) {
                value = box->isChecked();
            } else {
                box->setChecked(value);
            }
        }
    }
    // Two radio buttons for one flag.
    void Choice(const char* whenSet, const char* whenClear, bool& value) {
        // Reading asks only the button for the set state. Filling has to set both: Qt refuses to
        // uncheck the checked button of an exclusive group, so for false it is checking the other
        // button that moves the selection.
        Check(whenSet, value);
        if (!reading_) {
            bool other = !value;
            Check(whenClear, other);
        }
    }
    // For values that are displayed but not taken back: when reading, the call does nothing and
    // the field keeps its default. The copy is there because Text wants a changeable string,
    // though it only reads it when filling.
    void Shown(const char* name, const std::string& value) {
        if (!reading_) {
            std::string copy = value;
            Text(name, copy);
        }
    }

  private:
    QWidget* window_;
    bool reading_;
};

// Both directions run through this list, so a new setting needs one line here and cannot be filled
// but forgotten when reading. A wrong name raises no error; the field just stays at its default.
void Bind(Form& form, DataSetControls& c) {
    for (int i = 0; i < 8; ++i) {
        form.Text(kTextEdits[i], c.texts[i]);
    }
    form.Index("ComboBox_DS_LedMode", c.ledMode);
    form.Check("CheckBox_Dmx2Art_IP", c.dmx2ArtToBridgeIp);
    form.Index("ComboBox_Dmx2Art_Ena", c.dmx2ArtEnabled);
    form.Index("ComboBox_DS_ExpertMode", c.expertMode);
    form.Choice("RadioButton_IpBridgeDip", "RadioButton_IpBridgeManual", c.bridgeFromDip);
    form.Text("Edit_DS_MacAdr", c.mac);
    form.Text("EditDS_IpAdr", c.ipAddress);
    form.Text("Edit_DS_Netmask", c.netmask);
    form.Text("Edit_DS_Gateway", c.gateway);
    form.Text("Edit_DS_IpBridge", c.bridgeIp);
    form.Text("Edit_Dmx2Art_IP", c.dmx2ArtIp);
    form.Index("ComboBox_DS_WatchdogRx", c.watchdog);
    form.Index("ComboBox_DS_DmxOutSource", c.dmxOutSource);
    form.Index("ComboBox_DS_DmxInSource", c.dmxInSource);
    form.Index("ComboBox_DS_InternalDmxSource", c.internalDmxSource);
    form.Choice("RadioButton_DS_DjMode", "RadioButton_DS_ProfMode", c.djMode);
    form.Choice("RadioButton_DmxSignalIn", "RadioButton_DmxSignalOut", c.dmxSignalIn);
    form.Check("CheckBox_DS_ArtPollReply", c.artPollReply);
    form.Text("Edit_DS_ArtNetUniverse", c.artNetUniverse);
    form.Text("Edit_Dmx2Art_Universe", c.dmx2ArtUniverse);
    form.Text("Edit_DS_ExpertDmxAdr", c.expertDmxAddress);
    form.Check("CheckBox_DS_ILDA_Enable", c.ildaEnabled);
    form.Text("Edit_DS_SdCardPPS", c.scanSpeed);
    form.Index("ComboBox_DS_SdCardFPS", c.frameRate);
    form.Check("CheckBox_ArtNet_WebInterface", c.webInterface);
    form.Check("CheckBox_ArtNet_AP_Suspend", c.autoPlaySuspend);
    form.Check("CheckBox_ArtNet_AP_Resume", c.autoPlayResume);
    form.Text("Edit_ArtNet_WS2811_Universe", c.ws2811Universe);
    form.Text("Edit_ArtNet_StripeLength", c.stripeLength);
    form.Index("ComboBox_ArtNet_AutoStartIndex", c.autoStartIndex);
    form.Index("ComboBox_ArtNet_Output", c.playerOutput);
    form.Index("ComboBox_ArtNet_DataSource", c.playerDataSource);
    form.Index("ComboBox_ArtNet_PlayMode", c.playerPlayMode);
    // Two of these three are numbers, turned into text for a line edit; edits made there never
    // reach the value read.
    form.Shown("Edit_DS_NumberOfWrites", std::to_string(c.numberOfWrites));
    form.Shown("Edit_DS_WriteTimestamp", c.writeTimestamp);
    form.Shown("Edit_DS_RwErrors", std::to_string(c.rwErrors));
}

}  // namespace

DataSetControls ReadForm(QWidget* window) {
    DataSetControls controls;
    Form form(window, true);
    Bind(form, controls);
    // Never loaded from the record, read when storing.
    form.Check("CheckBox_BridgeShutter", controls.bridgeShutter);
    return controls;
}

void FillForm(QWidget* window, const DataSetControls& controls) {
    // Bind takes changeable values because it also serves reading; the copy keeps the caller's
    // object const, and filling leaves its values as they are.
    DataSetControls copy = controls;
    Form form(window, false);
    Bind(form, copy);
}

}  // namespace vorix::maintenance
