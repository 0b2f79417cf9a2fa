#pragma once
// Qt's own texts (the page set-up, the print preview, the standard buttons
// of its dialogs) in Chinese, as the rest of the windows speak.

namespace kv::ui {

// Loads Qt's Chinese translations into the application once; false when
// they are not installed (the texts stay English).
bool installQtTranslations();

}  // namespace kv::ui
