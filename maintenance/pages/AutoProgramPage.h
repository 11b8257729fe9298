#pragma once
// The "AutoProgram" page: the batch programming station. For now its firmware-file field
// Edit_AP_Firmware_File, which "-AUTO_PROGRAM_FILE" fills, and its timer Timer_AutoProgram.
#include "pagekit/Page.h"

namespace vorix::maintenance {

class AutoProgramPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit AutoProgramPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

}  // namespace vorix::maintenance
