#pragma once
// The controls of the correction tabs (Geometry, Color Mapping, Color Correction, Safety) and
// the master brightness of the Sampler tab, shared by the pages that own them, and the
// routines that move values between all of them and the record of the selected device:
// ReadCorrectionTrackBars, UpdateCorrectionTrackBars, UpdateCorrectionLabels. One set per
// window. Window thread only.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "correction/CorrectionControls.h"
#include "pagekit/PageHost.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QWidget;

namespace vorix::correction {

class CorrectionControlSet : public QObject {
    Q_OBJECT

  public:
    // The set of the window of host, made on first use.
    static CorrectionControlSet& Of(pagekit::PageHost& host);

    // A track bar with its design name, range and initial position (CorrectionTrackBars).
    // storesOnChange: its change stores every control into the record.
    QSlider* AddTrackBar(QWidget* parent, const char* name, int x, int y, int w, int h,
                         bool storesOnChange);
    QCheckBox* AddCheckBox(QWidget* parent, const char* name, const char* caption, int x, int y,
                           int w, bool storesOnChange);
    QComboBox* AddComboBox(QWidget* parent, const char* name, std::vector<const char*> items, int x,
                           int y, int w, bool storesOnChange);
    QLabel* AddLabel(QWidget* parent, const char* name, int x, int y, int w);

    void ReadCorrectionTrackBars();
    void UpdateCorrectionTrackBars();
    void UpdateCorrectionLabels();
    bool updatingControls() const { return updatingControls_; }

    // The record the tabs edit (the selected device's), nullptr before a device is selected.
    ProjectorCorrection* record() const;
    EditedChannels channels() const;

    // Node editor state.
    int selectedCurveNode = -1;
    int selectedHueNode = -1;
    // Redraws of the editors, run when their channel changes.
    std::vector<std::function<void()>> redrawEditors;
    void RedrawEditors();
    // Run after every change of the record through the controls or the editors.
    std::vector<std::function<void()>> changed;
    void Changed();

  private:
    explicit CorrectionControlSet(pagekit::PageHost& host, QObject* parent);
    QSlider* bar(const char* name) const;
    QCheckBox* box(const char* name) const;
    QComboBox* combo(const char* name) const;
    CorrectionPositions PositionsOfControls() const;
    void ShowPositions(const CorrectionPositions& p);

    pagekit::PageHost& host_;
    bool updatingControls_ = false;
    std::map<QString, QSlider*> bars_;
    std::map<QString, QCheckBox*> boxes_;
    std::map<QString, QComboBox*> combos_;
    std::map<QString, QLabel*> labels_;
};

}  // namespace vorix::correction
