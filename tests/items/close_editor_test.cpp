// Closing the item matching window while a code is typed into the grid and
// not yet entered: the code is looked up as Enter looks it up, then the
// window's rule for closing applies (a list in edit does not close); a
// refused look-up (the selector cancelled) keeps the window open with the
// editor and what was typed.  Nothing typed is lost without a word.
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include "items_fixture.h"
#include "platform/ui/forms.h"
#include "shared/dialogs/dialog_fixture.h"
#include "shared/dialogs/frmListSel.h"

using namespace kv;
using kv::dialogs::frmListSel;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

const QString kInEdit = QStringLiteral("医保项目列表正处于编辑状态，不能退出程序。");

class CloseWithEditor : public kv::test::ItemsTest {
protected:
    void selector(bool choose) {
        ui->dialog("frmListSel", [choose](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            if (choose) {
                dlg.mshSelect()->setCurrentCell(0, 1);
                QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            } else {
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            }
            return dlg.result();
        });
    }
};

TEST_F(CloseWithEditor, TheTypedCodeIsLookedUpThenTheWindowsRuleApplies) {
    const struct {
        const char* name;
        std::function<void(QWidget*)> close;
    } closes[] = {
        {"close()", [](QWidget* w) { w->close(); }},
        {"close box", [](QWidget* w) { kv::test::closeFromWindowSystem(w); }},
        {"the host unloading every window", [](QWidget*) { ui::Forms::unloadAll(); }},
    };
    const struct {
        const char* name;
        const char* typed;
        int selector;  // 1 chosen, 0 cancelled, -1 none (no hit)
        bool stays;
        const char* told;
        const char* mark;
        bool editorOpen;
    } outcomes[] = {
        {"chosen", "XY0001", 1, true, "医保项目列表正处于编辑状态，不能退出程序。", "新增", false},
        {"selector cancelled", "XY0001", 0, true, "", "", true},
        {"no hit, nothing to save", "NOSUCH", -1, false, "", "", false},
    };
    for (const auto& close : closes)
        for (const auto& o : outcomes) {
            SCOPED_TRACE(std::string(close.name) + ", " + o.name);
            closeWindow();
            open();
            w->show();
            click("D5");
            const int r = rowOf(201);
            typeCode(r, QString::fromLatin1(o.typed));
            if (HasFatalFailure()) return;
            if (o.selector >= 0) selector(o.selector == 1);
            ui->clear();
            QPointer<QWidget> alive(w);
            close.close(w);
            QApplication::processEvents();
            EXPECT_EQ(alive && alive->isVisible(), o.stays);
            EXPECT_EQ(ui->prompts().value(0), u8(o.told));
            if (!alive || !o.stays) {
                w = nullptr;
                continue;
            }
            EXPECT_EQ(cell(r, col::是否修改), u8(o.mark));
            EXPECT_EQ(grid().EditVisible(), o.editorOpen);
            if (o.editorOpen) {
                EXPECT_EQ(grid().EditText(), QString::fromLatin1(o.typed));
                EXPECT_EQ(cell(r, col::医保项目编码), QString());
            } else {
                EXPECT_EQ(cell(r, col::医保项目编码), QString::fromLatin1(o.typed));
            }
        }
}

}  // namespace
