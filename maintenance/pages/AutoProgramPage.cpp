/*
 * Drives a BatchStation from a one-second timer and shows what it reports. StartBatch loads the
 * firmware named in the edit field and starts the timer only if that worked. Each tick then scans,
 * replaces the memo with the status text and rebuilds the table from the station's rows, adding a
 * log line for a row marked as newly finished. The page keeps no device state of its own, so the
 * display is derived afresh from the station on every tick.
 */
#include "maintenance/pages/AutoProgramPage.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "maintenance/BatchLog.h"
#include "maintenance/BatchStation.h"
#include "pagekit/MessageBoxes.h"
#include "pagekit/PageHost.h"

namespace vorix::maintenance {
namespace {

// The order must match the cells array in ShowRows, which fills the columns by position; the table
// takes its column count from here.
const char* const kColumns[] = {"Device",   "Address", "Firmware", "Step",
                                "Progress", "Result",  "Time (s)"};

// With 104 before and image 105, a device with the programmed bit reads "104 → 105", one that
// finished without it "104 → unchanged", and one still under way "104 → ?".
QString FirmwareText(const BatchRecord& record, uint32_t imageNumber) {
    const bool programmed = (record.state & batch_bits::kProgrammed) != 0;
    const QString after = programmed               ? QString::number(imageNumber)
                          : record.finishedMs != 0 ? QString("unchanged")
                                                   : QString("?");
    return QString("%1 \u2192 %2").arg(static_cast<int>(record.firmwareBefore)).arg(after);
}

}  // namespace

AutoProgramPage::AutoProgramPage(pagekit::PageHost& host, QWidget* parent)
    : Page(host, parent), station_(std::make_unique<BatchStation>()) {
    firmwareFile_ = new QLineEdit(this);
    firmwareFile_->setObjectName("Edit_AP_Firmware_File");
    if (host.settings().autoProgramFileGiven) {
        firmwareFile_->setText(QString::fromStdString(host.settings().autoProgramFile));
    }
    // The memo and the table side by side; the operator moves the border between them.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    memo_ = new QPlainTextEdit(splitter);
    memo_->setObjectName("Memo_AutoProgram");
    memo_->setReadOnly(true);
    table_ = new QTableWidget(0, static_cast<int>(std::size(kColumns)), splitter);
    table_->setObjectName("Table_AutoProgram");
    table_->verticalHeader()->setVisible(false);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(firmwareFile_);
    layout->addWidget(splitter, 1);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers;
    for (const char* column : kColumns) {
        headers << column;
    }
    table_->setHorizontalHeaderLabels(headers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    timer_ = AddTimer("Timer_AutoProgram", 1000, false);
    connect(timer_, &QTimer::timeout, this, [this] { Timer_AutoProgramTimer(); });
    // The zero timer fires from the event loop, after the constructor has returned, so a message
    // box from StartBatch does not open over a half-built page. With this as context, the call is
    // dropped if the page is gone by then.
    if (host.settings().batchMode) {
        QTimer::singleShot(0, this, [this] { StartBatch(); });
    }
}

// Defined here because the header only declares BatchStation, and unique_ptr needs the complete
// type to delete it.
AutoProgramPage::~AutoProgramPage() = default;

void AutoProgramPage::StartBatch() {
    memo_->clear();
    // On failure the return comes before the timer starts, so no scans begin here without a loaded
    // image.
    if (!station_->Start(firmwareFile_->text().toStdString())) {
        pagekit::Messages().Show(this, "Error", "Could not open firmware file!",
                                 pagekit::MessageButtons::Ok);
        return;
    }
    timer_->start();
}

void AutoProgramPage::Stop() {
    Page::Stop();
    station_->Stop();
}

bool AutoProgramPage::Flashing() const {
    return station_->Flashing();
}

void AutoProgramPage::Timer_AutoProgramTimer() {
    // The scan goes first, so that the text and the rows below show its outcome and not that of
    // the second before.
    station_->Scan();
    memo_->setPlainText(QString::fromStdString(station_->StatusText()));
    ShowRows();
}

void AutoProgramPage::ShowRows() {
    const std::vector<BatchRow> rows = station_->Rows();
    table_->setRowCount(static_cast<int>(rows.size()));
    const uint32_t image = station_->imageNumber();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const BatchRecord& record = rows[static_cast<size_t>(r)].record;
        // Three groups of 8 hex digits, two dashes and the final zero take 27 of the 32
        // characters.
        char identity[32];
        std::snprintf(identity, sizeof identity, "%08X-%08X-%08X", record.identity[0],
                      record.identity[1], record.identity[2]);
        // Nothing planned shows 0 % instead of dividing by zero. The division cuts off, so 199 of
        // 200 shows 99 %, and 100 % needs the full amount.
        const int percent =
            record.planned == 0 ? 0 : static_cast<int>(record.programmed * 100 / record.planned);
        // A finishedMs of 0 means not finished; the time cell then stays empty. A span of 12,340
        // ms is shown as 12.3.
        const uint64_t end = record.finishedMs != 0 ? record.finishedMs : record.firstSeenMs;
        const QString cells[] = {
            identity,
            QString::fromStdString(DottedAddress(record.address)),
            FirmwareText(record, image),
            QString::fromStdString(BatchStepName(record)),
            QString("%1 %").arg(percent),
            QString::fromStdString(BatchResultName(record)),
            record.finishedMs != 0 ? QString::number((end - record.firstSeenMs) / 1000.0, 'f', 1)
                                   : QString(),
        };
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
            // The table owns its items and deletes the one replaced here, so no pointer to a cell
            // may be kept across ticks.
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
        if (rows[static_cast<size_t>(r)].finishedSinceLastLook) {
            AppendBatchLog(kBatchLogName, BatchLogLine(record, image));
        }
    }
}

}  // namespace vorix::maintenance
