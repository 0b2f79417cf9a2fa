#include "tooltext.h"

#include <QAction>
#include <QLayout>
#include <QToolBar>

namespace kv::ui {

void showToolText(QToolBar* bar, bool on, const std::function<QString(const QAction*)>& caption,
                  const std::function<void()>& layOut) {
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) a->setText(on ? caption(a) : QString());
    bar->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // The buttons' new sizes reach the bar (and the band holding it) now,
    // not at the next layout pass.
    bar->updateGeometry();
    if (layOut) layOut();
    if (bar->layout()) bar->layout()->activate();
}

}  // namespace kv::ui
