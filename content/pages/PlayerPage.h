#pragma once
// The "Player" page: the show player. For now its show list ComboBox_VorixFrames and its timer
// Timer_Player.
#include "pagekit/Page.h"

class QComboBox;

namespace vorix::content {

class PlayerPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit PlayerPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    // Fills the show list from PlayerShowFolder.
    void Start() override;

  private:
    QComboBox* shows_ = nullptr;
};

}  // namespace vorix::content
