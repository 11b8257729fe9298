#pragma once
// Answers a page's message boxes with OK and its save dialogs with `chosen`, recording each box
// as "caption: text" and each save dialog as "title | filter | suffix"; open dialogs cancel.
#include <QString>
#include <vector>

#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"

namespace vorix::testing {

class SavingAnswers final : public pagekit::MessageBoxes, public pagekit::FileDialogs {
  public:
    SavingAnswers() {
        pagekit::InstallMessageBoxes(this);
        pagekit::InstallFileDialogs(this);
    }
    ~SavingAnswers() override {
        pagekit::InstallMessageBoxes(nullptr);
        pagekit::InstallFileDialogs(nullptr);
    }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons) override {
        boxes.push_back(caption + ": " + text);
        return pagekit::MessageAnswer::Ok;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString& title, const QString& filter,
                         const QString& suffix) override {
        dialogs.push_back(title + " | " + filter + " | " + suffix);
        return chosen;
    }
    std::vector<QString> boxes;
    std::vector<QString> dialogs;
    QString chosen;
};

}  // namespace vorix::testing
