// Closing a band editor while a cell is being edited: the cell is committed
// as Enter commits it, then the editor's rule for closing asks about the
// unsaved bands; a refused cell keeps the dialog open with the editor and
// what was typed, and nothing is asked.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "classes/bandeditor.h"
#include "classes_fixture.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

const QString kQuit = QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？");

class BandCloseWithEditor : public kv::test::ClassesTest {};

TEST_F(BandCloseWithEditor, TheCellIsCommittedThenTheQuestionIsAsked) {
    const struct {
        const char* name;
        std::function<void(QDialog&)> close;
    } closes[] = {
        {"close box", [](QDialog& d) { kv::test::closeFromWindowSystem(&d); }},
        {"close()", [](QDialog& d) { d.close(); }},
        {"reject()", [](QDialog& d) { d.reject(); }},
    };
    const struct {
        const char* name;
        int col;
        const char* typed;
        int answer;          // to the question, when asked
        QStringList told;    // what the operator was told, in order
        bool stays;
        const char* cell;    // band 1's cell afterwards
        bool editorOpen;
    } cases[] = {
        {"a name, the question answered No", 1, "XYZ", ui::vbNo, {kQuit}, true, "XYZ", false},
        {"a name, the question answered Yes", 1, "XYZ", ui::vbYes, {kQuit}, false, "XYZ", false},
        {"an upper bound of 0 refused", 3, "0", ui::vbYes, {u8("上限不能为0。")}, true, "", true},
    };
    for (const auto& close : closes)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(close.name) + ", " + c.name);
            ui->clear();
            bool stayed = false, editorOpen = false;
            QString cell, editorText;
            onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
                d.ud段数()->up()->click();  // two bands: band 1's upper bound is editable
                Grid* g = d.msh分段();
                g->setFocus();
                g->setRow(1);
                g->setCol(c.col);
                QTest::keyClicks(g, QString::fromLatin1(c.typed).left(1));
                QTest::keyClicks(d.txtInput(), QString::fromLatin1(c.typed).mid(1));
                ASSERT_TRUE(d.txtInput()->isVisible());
                ui->clear();
                if (c.told.contains(kQuit)) ui->answer(c.answer, kQuit);
                close.close(d);
                QApplication::processEvents();
                stayed = d.isVisible();
                cell = g->TextMatrix(1, c.col).trimmed();
                editorOpen = d.txtInput()->isVisible();
                editorText = d.txtInput()->text();
                if (editorOpen) QTest::keyClick(d.txtInput(), Qt::Key_Escape);
                if (d.isVisible()) {
                    ui->answer(ui::vbYes, kQuit);
                    d.cmdCancel()->click();
                }
            });
            frm医保类别档次::档次设置(901, 0);
            EXPECT_EQ(stayed, c.stays);
            EXPECT_EQ(ui->prompts().mid(0, c.told.size()), c.told);
            EXPECT_EQ(cell, QString::fromUtf8(c.cell));
            EXPECT_EQ(editorOpen, c.editorOpen);
            if (c.editorOpen) {
                EXPECT_EQ(editorText, QString::fromLatin1(c.typed));
            }
            EXPECT_TRUE(calls().isEmpty());
        }
}

}  // namespace
