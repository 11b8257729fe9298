/*
 * Turns button clicks into requests to the selected device and shows text results in the memo.
 * Handlers look the slot up at click time through SelectedSlot and do nothing on -1, so no device
 * pointer is stored. Enumeration, Open and Close work on the page's own list and number selector
 * instead of the selection. A 200 ms timer runs ShowStatistics, which draws the histogram and
 * derives the packet rate from the totals remembered at the previous tick.
 */
#include "shell/pages/DebugPage.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "devicelink/Commands.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Discovery.h"
#include "devicelink/FirmwareConstants.h"
#include "maintenance/TestSignal.h"
#include "maintenance/TestSignalWav.h"
#include "maintenance/UsbThroughput.h"
#include "pagekit/PageHost.h"
#include "platform/Clock.h"
#include "shell/DebugRequests.h"
#include "shell/ManualControl.h"
#include "shell/pages/ReplyTimePlot.h"

namespace vorix::shell {
namespace {

constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 28;
constexpr int kHandleItems = 8;

// Every open device, in slot order: where the test signal goes.
std::vector<int32_t> OpenHandles() {
    std::vector<int32_t> handles;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const DeviceHandle handle = DeviceOfSlot(slot);
        // The handle must map back to the slot it came from; an empty slot or a handle that now
        // belongs elsewhere is left out.
        if (handle != 0 && SlotOfDevice(handle) == slot) {
            handles.push_back(handle);
        }
    }
    return handles;
}

}  // namespace

// OpenHandles is passed as a function, not as a list fixed at construction, when the page may have
// no device yet.
DebugPage::DebugPage(pagekit::PageHost& host, QWidget* parent)
    : Page(host, parent), testSignal_(std::make_unique<maintenance::TestSignal>(OpenHandles)) {
    QTimer* stats = AddTimer("Timer_Network_Stats", 200, true);
    connect(stats, &QTimer::timeout, this, [this] { ShowStatistics(); });

    connect(AddButton("Button_Echo", "Echo", 0, 0), &QPushButton::clicked, this, [this] {
        const int slot = SelectedSlot();
        if (slot < 0) {
            return;
        }
        // An empty result leaves the memo as it was, so the previous text stays readable.
        if (const auto text = EchoTestText(slot)) {
            Show(*text);
        }
    });
    // The button lambdas below copy this helper, so they stay valid after the constructor returns;
    // by then it holds nothing but the page pointer and no reference to a local.
    const auto restart = [this](uint32_t guard) {
        const int slot = SelectedSlot();
        if (slot >= 0) {
            RestartInto(slot, guard);
        }
    };
    // The guard value alone decides where the device restarts: this one leads into the
    // application, the next button's into the boot loader.
    connect(AddButton("Button_EnterAppl", "Enter Appl", 1, 0), &QPushButton::clicked, this,
            [restart] { restart(firmware::kRestartApplicationGuard); });
    connect(AddButton("Button_EnterBoot", "Enter Boot", 2, 0), &QPushButton::clicked, this,
            [restart] { restart(firmware::kRestartBootLoaderGuard); });
    connect(AddButton("Button_XTEAEncrypt", "XTEA Encrypt", 3, 0), &QPushButton::clicked, this,
            [this] {
                const int slot = SelectedSlot();
                if (slot < 0) {
                    return;
                }
                if (const auto text = CipherSelfTestText(slot)) {
                    Show(*text);
                }
            });
    connect(AddButton("Button_FlashStatus", "Flash Status", 0, 1), &QPushButton::clicked, this,
            [this] {
                const int slot = SelectedSlot();
                if (slot >= 0) {
                    Show(FlashStatusText(slot));
                }
            });
    // Level 1 sets the read protection and level 0 clears it; both buttons share the slot check.
    const auto protect = [this](uint32_t level) {
        const int slot = SelectedSlot();
        if (slot >= 0) {
            SetReadProtection(slot, level);
        }
    };
    connect(AddButton("Button_SetROP", "SetROP", 1, 1), &QPushButton::clicked, this,
            [protect] { protect(1); });
    connect(AddButton("Button_ClrROP", "ClrROP", 2, 1), &QPushButton::clicked, this,
            [protect] { protect(0); });
    const auto control = [this](const ControlRecord& record) {
        const int slot = SelectedSlot();
        if (slot >= 0) {
            SendControl(slot, record);
        }
    };
    connect(AddButton("Button_StartDMXin", "Start DMX in", 3, 1), &QPushButton::clicked, this,
            [control] { control(StartDmxInputRecord()); });
    connect(AddButton("Button_ShutterOn", "ShutterOn", 0, 2), &QPushButton::clicked, this,
            [control] { control(ShutterRecord(true)); });
    connect(AddButton("Button_ShutterOff", "ShutterOff", 1, 2), &QPushButton::clicked, this,
            [control] { control(ShutterRecord(false)); });

    connect(AddButton("Button_EnumerateDevs", "Enumerate Devs", 0, 3), &QPushButton::clicked, this,
            [this] {
                // The array size, 16, is passed as the capacity. The count is kept because Open
                // below uses it to tell filled entries from unused ones.
                debugCount_ = ListDevices(debugDevices_.data(),
                                          static_cast<int>(debugDevices_.size()), nullptr, 0, 0);
                Show(FoundDevicesText(debugCount_));
            });
    handleNr_ = new QComboBox(this);
    handleNr_->setObjectName("ComboBox_HandleNr");
    for (int item = 1; item <= kHandleItems; ++item) {
        handleNr_->addItem(QString::number(item));
    }
    // Uses AddButton's grid formula for column 1, row 3: left 8 + 116 = 124, top 8 + 3 × 34 = 110.
    // A change to the grid must be made in both places.
    handleNr_->setGeometry(8 + 1 * (kButtonWidth + 6), 8 + 3 * (kButtonHeight + 6), kButtonWidth,
                           kButtonHeight);
    connect(AddButton("Button_Open", "Open", 2, 3), &QPushButton::clicked, this, [this] {
        const int entry = handleNr_->currentIndex();
        // currentIndex is -1 without a selection, and debugCount_ is 0 until the first
        // enumeration, so neither case reaches the array. Item "3" has index 2 and opens
        // debugDevices_[2].
        if (entry >= 0 && entry < debugCount_) {
            OpenDevice(debugDevices_[static_cast<size_t>(entry)], 0, 0);
        }
    });
    // Close passes the number shown in the selector, so item "3" gives 3, and needs no earlier
    // enumeration.
    connect(AddButton("Button_Close", "Close", 3, 3), &QPushButton::clicked, this,
            [this] { CloseDevice(handleNr_->currentIndex() + 1, 0); });

    QPushButton* usb = AddButton("Button38", "USB Enum", 0, 4);
    // The test runs inside the click handler, so the window does not respond until it returns.
    connect(usb, &QPushButton::clicked, this, [this] {
        // The memo keeps its text when no interface was tested.
        if (const auto text = maintenance::RunUsbThroughputTest(maintenance::UsbRoots{})) {
            Show(*text);
        }
    });
    connect(AddButton("Button_Benchmark", "Benchmark", 1, 4), &QPushButton::clicked, this,
            [this] { testSignal_->Start(maintenance::kTestSignalFile); });
    // Waits in the window thread, so the click returns once the test signal has ended.
    connect(AddButton("Button_StopAudio", "Stop Audio", 2, 4), &QPushButton::clicked, this,
            [this] { testSignal_->StopAndWait(); });

    // Four buttons and the three gaps between them: 4 × 116 − 6 = 458, so memo and plot end flush
    // with the last column.
    const int width = 4 * (kButtonWidth + 6) - 6;
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo1");
    // The memo starts where button row 5 would, at 8 + 5 × 34 = 178. The plot below adds 138, the
    // memo's height of 130 and a gap of 8.
    memo_->setGeometry(8, 8 + 5 * (kButtonHeight + 6), width, 130);
    // The histogram under the memo, its rate beside the shutter buttons.
    plot_ = new ReplyTimePlot(this);
    plot_->setObjectName("Chart_ReplyTimes");
    plot_->setGeometry(8, 8 + 5 * (kButtonHeight + 6) + 138, width, 130);
    packetsPerSecond_ = new QLabel(this);
    packetsPerSecond_->setObjectName("Label_PacketsPerSecond");
    packetsPerSecond_->setGeometry(8 + 2 * (kButtonWidth + 6), 8 + 2 * (kButtonHeight + 6),
                                   2 * kButtonWidth, kButtonHeight);
}

// Defined here and not in the header, because unique_ptr needs the complete TestSignal type to
// delete it and the header just declares the class.
DebugPage::~DebugPage() = default;

void DebugPage::Stop() {
    Page::Stop();
    testSignal_->StopAndWait();
}

// Places buttons on a grid with steps of 116 across and 34 down: column 3, row 1 lies at 356, 42.
// The page owns the button, so callers need not keep the pointer.
QPushButton* DebugPage::AddButton(const char* designName, const char* caption, int column,
                                  int row) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(designName);
    button->setGeometry(8 + column * (kButtonWidth + 6), 8 + row * (kButtonHeight + 6),
                        kButtonWidth, kButtonHeight);
    return button;
}

int DebugPage::SelectedSlot() const {
    // Looked up afresh on each call, so a selection that has since lost its slot gives -1 instead
    // of a stale index.
    const int slot = SlotOfDevice(host().SelectedDevice());
    return slot == kNoDevice ? -1 : slot;
}

void DebugPage::Show(const std::string& text) {
    memo_->setPlainText(QString::fromStdString(text));
}

void DebugPage::ShowStatistics() {
    const int slot = SelectedSlot();
    // Returns before the remembered values change, so plot and rate label keep their last contents
    // while no device is selected.
    if (slot < 0) {
        return;
    }
    const SlotStatistics& statistics = Devices().slots[slot].statistics;
    std::array<uint32_t, ReplyTimePlot::kBuckets> bounds{};
    std::array<uint32_t, ReplyTimePlot::kBuckets> counts{};
    for (int i = 0; i < ReplyTimePlot::kBuckets; ++i) {
        bounds[static_cast<size_t>(i)] = statistics.replyTimeHistogram[i].upperBoundMs;
        counts[static_cast<size_t>(i)] = statistics.replyTimeHistogram[i].count.load();
    }
    plot_->SetBuckets(bounds, counts);
    // Datagrams both ways since the last tick; a reset or another device starts afresh.
    const uint32_t packets = statistics.statSendCount.load() + statistics.statReceiveCount.load();
    const uint32_t now = MilliTime();
    // Equal times would divide by zero, and a smaller total would wrap in the unsigned
    // subtraction. The time difference may wrap, because unsigned arithmetic still gives the right
    // distance.
    if (slot == lastSlot_ && packets >= lastPackets_ && now != lastPacketsMs_) {
        // With 50 more packets after 200 ms this gives 50 × 1000 / 200 = 250 packets/s.
        const double perSecond = (packets - lastPackets_) * 1000.0 / (now - lastPacketsMs_);
        packetsPerSecond_->setText(QString("%1 packets/s").arg(perSecond, 0, 'f', 0));
    }
    // Stored even when no rate was shown, so the tick after a reset or a device change has a base
    // to count from.
    lastSlot_ = slot;
    lastPackets_ = packets;
    lastPacketsMs_ = now;
}

}  // namespace vorix::shell
