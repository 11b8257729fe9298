/*
 * Keeps one replaceable clipboard for the whole program and falls back to Qt's when none is
 * installed. An installed clipboard is not owned, so its installer keeps it alive until it is
 * replaced.
 */
#include "pagekit/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorix::pagekit {
namespace {

class SystemClipboard final : public Clipboard {
  public:
    void SetText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

SystemClipboard systemClipboard;
Clipboard* installed = nullptr;  // window thread only

}  // namespace

Clipboard& TheClipboard() {
    return installed != nullptr ? *installed : systemClipboard;
}

Clipboard* InstallClipboard(Clipboard* clipboard) {
    Clipboard* before = installed;
    installed = clipboard;
    return before;
}

}  // namespace vorix::pagekit
