/*
 * Measures the band's height, toggles once and expects a lower band, toggles back and expects the
 * same height, all without processing events. Each visible button with a caption must then be at
 * least its size hint and lie wholly inside the band.
 */
#include "tooltext_checks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

namespace kv::test {

void expectToolTextBackWhole(QToolBar* bar, QWidget* band, const std::function<void()>& toggle) {
    const int bandHeight = band->height();
    toggle();
    EXPECT_LT(band->height(), bandHeight);  // icons only: a lower band
    toggle();
    EXPECT_EQ(band->height(), bandHeight);
    const QRect inside = band->rect();
    for (QAction* a : bar->actions()) {
        QWidget* button = bar->widgetForAction(a);
        // Actions without a widget, hidden buttons and actions without text are skipped.
        if (!button || !button->isVisibleTo(bar) || a->text().isEmpty()) continue;
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_GE(button->height(), button->sizeHint().height());
        EXPECT_GE(button->width(), button->sizeHint().width());
        const QRect inBand(button->mapTo(band, QPoint(0, 0)), button->size());
        EXPECT_TRUE(inside.contains(inBand)) << inBand.y() << "+" << inBand.height() << " in " << inside.height();
    }
}

}  // namespace kv::test
