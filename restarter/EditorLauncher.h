#pragma once
// Starts the show editor that ships in the same folder as Rekindo.
#include <QString>

namespace rekindo {

// File name of the show editor, as installed beside Rekindo.
inline constexpr const char* kEditorFileName = "KelvaneV7.exe";

// Starts folder/KelvaneV7.exe without arguments, in that folder, and does not wait for it. A
// missing or unstartable editor is ignored: Rekindo ends silently either way.
void StartEditorDetached(const QString& folder);

}  // namespace rekindo
