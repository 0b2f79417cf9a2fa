/*
 * Lists the ways text can arrive and delivers each one to a box as operator events, then runs
 * events once. Every paste first puts the text on the clipboard (the selection clipboard for the
 * middle button) and then triggers the box's own paste: a key, the context menu, or a mouse click.
 * The input method and drop paths carry the text inside the event itself.
 */
#include "text_arrival.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "test_support.h"

namespace kv::test {

std::vector<ArrivalRow> arrivals() {
    std::vector<ArrivalRow> rows{{"keys", Arrival::Keys},
                                 {"Ctrl+V", Arrival::CtrlV},
                                 {"Shift+Insert", Arrival::ShiftInsert},
                                 {"context menu", Arrival::ContextMenu},
                                 {"middle button", Arrival::MiddleButton},
                                 {"input method", Arrival::InputMethod},
                                 {"drop", Arrival::Drop}};
    // Platforms without a selection clipboard get six rows.
    if (!QGuiApplication::clipboard()->supportsSelection())
        std::erase_if(rows, [](const ArrivalRow& r) { return r.how == Arrival::MiddleButton; });
    return rows;
}

namespace {

// The box's context menu as the right button opens it, its 粘贴 chosen.
void pasteFromContextMenu(QWidget* box) {
    bool chosen = false;
    // The zero-delay timer fires inside the menu's own event loop, which starts when the box opens
    // its menu from the context event below; chosen is captured by reference and read after the
    // send returns.
    QTimer::singleShot(0, box, [&chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup up nothing is chosen, and the check at the end fails.
        if (!menu) return;
        // The paste item: the one that shows the paste key.
        const QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction* a : menu->actions())
            if (a->text().section(u'\t', 1) == key && a->isEnabled()) {
                chosen = true;
                a->trigger();
            }
        // Closing the menu ends its loop and lets sendEvent return.
        menu->close();
    });
    const QPoint at = box->rect().center();
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &open);
    // Waits at most 1 s.
    waitUntil([&chosen] { return chosen || !QApplication::activePopupWidget(); }, 1000);
    QApplication::processEvents();
    EXPECT_TRUE(chosen) << "no paste in the context menu";
}

void drop(QWidget* box, const QString& text) {
    // The events are local and point at data, which must outlive all three sends.
    QMimeData data;
    data.setText(text);
    // Over the end of the text: what is dropped is inserted there.
    const QPoint at(box->width() - 4, box->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    // This constructor takes a QPointF, unlike the enter and move events.
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &dropped);
}

}  // namespace

void arrive(QWidget* box, Arrival how, const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (how) {
    // typeText processes events itself; the shared call after the switch runs them again.
    case Arrival::Keys: typeText(box, text); break;
    case Arrival::CtrlV: {
        clipboard->setText(text);
        // As a keyboard sends it: Ctrl+V types the control character 22.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
        QApplication::sendEvent(box, &release);
        break;
    }
    case Arrival::ShiftInsert:
        clipboard->setText(text);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case Arrival::ContextMenu:
        clipboard->setText(text);
        pasteFromContextMenu(box);
        break;
    case Arrival::MiddleButton:
        clipboard->setText(text, QClipboard::Selection);
        QTest::mouseClick(box, Qt::MiddleButton, {}, QPoint(box->width() - 4, box->height() / 2));
        break;
    case Arrival::InputMethod: {
        // The whole text is committed at once, ASCII included, unlike typeText, which commits only
        // runs of non-ASCII characters.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
        break;
    }
    case Arrival::Drop: drop(box, text); break;
    }
    QApplication::processEvents();
}

}  // namespace kv::test
