#pragma once
// Test fixture: counts the close events a widget (the window) receives.
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace vorix::testing {

class CloseWatcher final : public QObject {
  public:
    explicit CloseWatcher(QWidget* watched) { watched->installEventFilter(this); }
    int closes() const { return closes_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            ++closes_;
        }
        return false;
    }

  private:
    int closes_ = 0;
};

}  // namespace vorix::testing
