#pragma once
// 文本标签 of the windows' toolbars: the captions under the buttons shown or
// hidden, and the window laid out around the bar's new size at once.  The
// bar is refitted to its buttons' new sizes before `layOut` reads its size
// (or its band's), and its buttons are placed in the bar's new geometry
// afterwards, so no caption stays clipped until a later relayout.
#include <QString>
#include <functional>

class QAction;
class QToolBar;

namespace kv::ui {

void showToolText(QToolBar* bar, bool on, const std::function<QString(const QAction*)>& caption,
                  const std::function<void()>& layOut);

}  // namespace kv::ui
