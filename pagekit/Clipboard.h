#pragma once
// The program's clipboard goes through here, so that tests can see what a page copied.
#include <QString>

namespace vorix::pagekit {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void SetText(const QString& text) = 0;
};

// The clipboard in use: the window system's unless a test installed its own.
Clipboard& TheClipboard();
// Installs a clipboard (nullptr: back to the window system's); returns the one installed before.
Clipboard* InstallClipboard(Clipboard* clipboard);

}  // namespace vorix::pagekit
