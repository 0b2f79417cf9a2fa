// The test client's two splitters: a drag with the left button moves the
// splitter and the boxes beside it, within the window's bounds.
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "ruralscheme/frm工具.h"
#include "ruralscheme_fixture.h"
#include "shared/dialogs/dlgservices.h"

namespace kv::test {
namespace {

using dialogs::svc::px;
using ruralscheme::frm工具;

void send(QLabel* target, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF local(x, 10);
    QMouseEvent e(type, local, target->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

// Press at x = 2 within the splitter, then move by dx (left button held
// unless `held` is false).
void drag(QLabel* splitter, int dx, bool held = true) {
    send(splitter, QEvent::MouseButtonPress, 2, Qt::LeftButton);
    send(splitter, QEvent::MouseMove, 2 + dx, held ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton));
    send(splitter, QEvent::MouseButtonRelease, 2 + dx, Qt::NoButton);
}

int right(QWidget* w) { return w->x() + w->width(); }

class SplitterTest : public RuralSchemeTest {};

TEST_F(SplitterTest, TreeSplitterMovesBetweenItsBounds) {
    const struct {
        int dx;
        bool held;
        bool moves;
    } cases[] = {{+100, true, true}, {-100, true, false}, {+400, true, false}, {+100, false, false}, {+20, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        ui->clear();
        frm工具 w;
        w.show();
        const int before = w.lb()->x(), lbspAt = w.lbsp()->x(), backAt = w.txtBack()->x();
        const int mainRight = right(w.txtMain());
        drag(w.lb(), c.dx, c.held);
        const int L = before + c.dx;
        // Accepted only while more than 2000 twips from the left edge and
        // from the request box's right edge at the press.
        ASSERT_EQ(c.moves, c.held && px(2000) < L && L < mainRight - px(2000));
        if (!c.moves) {
            EXPECT_EQ(w.lb()->x(), before);
            continue;
        }
        EXPECT_EQ(w.lb()->x(), L);
        EXPECT_EQ(right(w.tv()), L);
        EXPECT_EQ(w.txtMain()->x(), L + w.lb()->width());
        EXPECT_EQ(right(w.txtMain()), lbspAt);
        EXPECT_EQ(w.txtBack()->x(), backAt);
    }
}

TEST_F(SplitterTest, ReplySplitterMovesBetweenItsBoundsAndTheReplyTakesTheRest) {
    const struct {
        int dx;
        bool moves;
    } cases[] = {{-100, true}, {+50, false}, {-300, true}, {-400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        frm工具 w;
        w.show();
        const int before = w.lbsp()->x(), mainAt = w.txtMain()->x();
        drag(w.lbsp(), c.dx);
        const int L = before + c.dx;
        ASSERT_EQ(c.moves, mainAt + px(2000) < L && L < w.width() - px(2200));
        if (!c.moves) {
            EXPECT_EQ(w.lbsp()->x(), before);
            continue;
        }
        EXPECT_EQ(w.lbsp()->x(), L);
        EXPECT_EQ(w.txtMain()->x(), mainAt);
        EXPECT_EQ(right(w.txtMain()), L);
        EXPECT_EQ(w.txtBack()->x(), L + w.lbsp()->width());
        EXPECT_EQ(right(w.txtBack()), w.width() - px(80));
        if (c.dx == -300) saveScreenshot(&w, QStringLiteral("frm工具_splitters"));
    }
}

TEST_F(SplitterTest, ResizeKeepsTheSplittersBesideTheRequestBox) {
    frm工具 w;
    w.show();
    w.resize(w.width() + 150, w.height() + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.lb()->y(), w.tv()->y());
    EXPECT_EQ(w.lbsp()->y(), w.tv()->y());
    EXPECT_EQ(w.lb()->height(), w.tv()->height());
    EXPECT_EQ(w.lbsp()->height(), w.tv()->height());
    EXPECT_EQ(w.lbsp()->x(), right(w.txtMain()));
    EXPECT_EQ(w.txtBack()->x(), right(w.lbsp()));
    // The request box gives up the width of both splitters, so the reply
    // ends one splitter's width short of the edge.
    EXPECT_EQ(right(w.txtBack()), w.width() - w.lb()->width());
}

}  // namespace
}  // namespace kv::test
