// Auxiliary codes: when the 编辑 menu is offered, the panel under the grid,
// the menu's delete commands and the editor with its states, search and
// procedure calls (run directly on the connection).
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "items/frm医保扩展对照.h"
#include "items_fixture.h"
#include "shared/dialogs/dialog_fixture.h"
#include "shared/dialogs/frmListSel.h"
#include "platform/ui/listview.h"
#include "support/forwarding_connection.h"
#include "support/selection_moves.h"

using namespace kv;
using kv::dialogs::frmListSel;
using kv::items::frm医保扩展对照;
using kv::test::u8;

namespace {

// Forwards everything to the test database and keeps the call texts that
// reach the connection's procedure path.
class CallRecorder : public kv::test::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    // Every call text in arrival order, including calls that then throw, so a failed attempt and
    // its retry both appear.
    QStringList calls;
    int failures = 0;  // the next calls that fail
    // The text is recorded before the failure check, which is why a single failure followed by a
    // retry leaves two entries.
    void executeProcedure(const QString& callText) override {
        calls << callText;
        // The post-decrement yields the old, positive value, so the condition holds and one
        // pending failure is used up; at zero the call passes through.
        if (failures > 0 && failures--)
            throw kv::Error(QStringLiteral("ORA-04091: 表已变异"), kv::err::Database, QStringLiteral("engine"));
        // Only calls that did not throw reach the test database.
        ForwardingConnection::executeProcedure(callText);
    }
};

// Every test runs with the recorder as the connection, and with three classes for 险类 697: codes 1
// and 2, plus code 0.
class AdvanceTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        // The recorder wraps the fixture's database and is installed as gcnOracle, so the window's
        // procedure calls pass through it.
        rec = std::make_shared<CallRecorder>(db);
        gcnOracle = rec;
        // Class 0 is the one the auxiliary-class query skips, since that query counts only 编码<>0.
        exec(u8("INSERT INTO 医保对照类别 (险类, 编码, 名称) VALUES (697, 1, '物价编码'), (697, 2, '统计编码'), "
                "(697, 0, '不用')"));
    }
    // Detail rows are written straight through exec, not through the recorder, so seeding never
    // adds to calls.
    void store(long id, int klass, const char* code, const char* note) {
        exec(u8("INSERT INTO 医保对照明细 (险类, 收费细目ID, 类别, 项目编码, 说明) VALUES (?, ?, ?, ?, ?)"),
             {Variant(697), Variant(qint64(id)), Variant(klass), Variant(u8(code)), Variant(u8(note))});
    }
    // Counts the item's detail rows under 险类 697 in every class, including those the panel hides.
    long stored(long id) {
        return scalar(u8("SELECT count(*) FROM 医保对照明细 WHERE 险类=697 AND 收费细目ID=?"), {Variant(qint64(id))})
            .toLong();
    }
    // Assumes the panel's model is a QStandardItemModel; the static_cast does no check.
    QStandardItemModel* panel() { return static_cast<QStandardItemModel*>(w->lvwAdvance()->model()); }
    QStringList panelCodes() {
        QStringList out;
        // Column 1 of the panel holds the code.
        for (int r = 0; r < panel()->rowCount(); ++r) out << panel()->item(r, 1)->text();
        return out;
    }
    // The item ID of the grid's first data row; 0 means the row holds no item, which the tests
    // rule out with ASSERT_NE.
    long firstItem() { return grid().RowData(1); }
    bool editMenuShown() { return w->menu(QStringLiteral("mnuEdit"))->menuAction()->isVisible(); }
    // Queues the operator's answer for the next frmListSel; pick is 1-based, so pick 2 selects
    // table row 1 in column 1 before 确定 is clicked.
    void pickInList(int pick) {
        ui->dialog("frmListSel", [pick](QDialog& d) {
            auto& dlg = kv::test::shown<frmListSel>(d);
            dlg.mshSelect()->setCurrentCell(pick - 1, 1);
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            return dlg.result();
        });
    }
    // Sends only a key press, straight to the target, with no release and no focus change.
    static void typeKey(QWidget* target, Qt::Key k, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    std::shared_ptr<CallRecorder> rec;
};

TEST_F(AdvanceTest, TheEditMenuIsOfferedExactlyWhenTheClassHasAnAuxiliaryClass) {
    open();
    EXPECT_TRUE(editMenuShown());
    EXPECT_TRUE(w->lvwAdvance()->isVisible());
    // This count query decides whether the menu and the panel are offered.
    EXPECT_TRUE(traced().contains(u8("Select count(*) Records from 医保对照类别 Where 险类=697 And 编码<>0 ")));
    // Grid height while the panel takes its share of the window, the reference for the later
    // checks.
    const int fullHeight = grid().height();

    // With no non-zero class left, re-running the check hides the menu and the panel and gives
    // their room to the grid.
    exec(u8("DELETE FROM 医保对照类别 WHERE 编码<>0"));
    w->Check扩展类别();
    EXPECT_FALSE(editMenuShown());
    EXPECT_FALSE(w->lvwAdvance()->isVisible());
    EXPECT_GT(grid().height(), fullHeight);

    // Any one non-zero class brings both back, and the grid returns to exactly its earlier height.
    exec(u8("INSERT INTO 医保对照类别 (险类, 编码, 名称) VALUES (697, 5, '再用')"));
    w->Check扩展类别();
    EXPECT_TRUE(editMenuShown());
    EXPECT_TRUE(w->lvwAdvance()->isVisible());
    EXPECT_EQ(grid().height(), fullHeight);

    // Unticking 显示项目的扩展编码 gives the panel's room to the grid.
    w->action(QStringLiteral("mnuEditShow"))->trigger();
    EXPECT_FALSE(w->lvwAdvance()->isVisible());
    EXPECT_GT(grid().height(), fullHeight);
}

TEST_F(AdvanceTest, ThePanelChangesOnlyAfterTheEditorClosesOrADeleteAndHidesOrphanedCodes) {
    open();
    const long id = firstItem();
    ASSERT_NE(id, 0);
    // Of these four rows only ZL0002 and XY0001 should reach the panel: class 0 and the code
    // missing from the catalogue stay hidden.
    store(id, 1, "ZL0002", "it's");
    store(id, 2, "XY0001", "");
    store(id, 0, "ZL0001", "class 0");   // not an auxiliary class
    store(id, 1, "GONE01", "vanished");  // not in the catalogue
    EXPECT_EQ(panel()->rowCount(), 0);   // empty at open
    grid().setRow(2);
    grid().setRow(1);
    EXPECT_EQ(panel()->rowCount(), 0);  // moving does not refill

    // The editor dialog closes at once with its result; the panel is refilled after it returns.
    ui->dialog("frm医保扩展对照", [](QDialog& d) { return d.result(); });
    w->action(QStringLiteral("mnuEditAdvance"))->trigger();
    ASSERT_EQ(panelCodes(), (QStringList{u8("ZL0002"), u8("XY0001")}));
    // Panel columns: 0 class name, 1 code, 2 catalogue name, 3 remark.
    EXPECT_EQ(panel()->item(0, 0)->text(), u8("物价编码"));
    EXPECT_EQ(panel()->item(0, 2)->text(), u8("血常规"));
    EXPECT_EQ(panel()->item(0, 3)->text(), u8("it's"));  // the remark as stored
    kv::test::saveScreenshot(w, QStringLiteral("items_aux_codes_panel"));

    // The queued Yes answers the confirmation the delete command asks.
    ui->answer(ui::vbYes, u8("你确定要删除该项目对应的所有扩展编码吗？"));
    w->action(QStringLiteral("mnuEditDelete"))->trigger();
    // One procedure call carrying 险类 and the item ID, which removes all of the item's codes,
    // including the hidden ones.
    EXPECT_EQ(rec->calls, QStringList{u8("KV_医保对照明细_Delete(697,%1)").arg(id)});
    EXPECT_EQ(ui->prompts().last(), u8("已删除当前项目的扩展编码！"));
    EXPECT_EQ(panel()->rowCount(), 0);
    EXPECT_EQ(stored(id), 0);  // the unseen codes went with the item's delete
}

// Ctrl+A as pressed on the grid (the Ctrl key first, then A with it) opens
// the auxiliary codes of the item on the current row, whichever row that is.
TEST_F(AdvanceTest, CtrlAOpensTheCodesOfTheCurrentRowsItem) {
    open();
    click("D5");
    ASSERT_GE(grid().Rows(), 3);
    const int row = grid().Rows() - 1;  // the last, not the first
    const long id = grid().RowData(row);
    ASSERT_NE(id, 0);
    // Every other item gets XY0001, so the editor showing anything but ZL0002 would mean it opened
    // the wrong row's item.
    for (int r = 1; r < grid().Rows(); ++r)
        if (grid().RowData(r) != 0 && r != row) store(grid().RowData(r), 2, "XY0001", "another item");
    store(id, 1, "ZL0002", "this item");
    ui::FlexGrid* view = grid().MsfObj();
    QApplication::setActiveWindow(w);
    // The view's model row is one less than the grid's row, as the ASSERT on grid().Row() that
    // follows confirms.
    const QModelIndex cell = view->model()->index(row - 1, kv::items::col::编码);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    ASSERT_EQ(grid().Row(), row);
    QStringList shown;
    // Collects the codes the editor lists once it is shown, then closes it with result 0.
    ui->dialog("frm医保扩展对照", [&shown](QDialog& d) {
        d.show();
        QApplication::processEvents();
        auto& dlg = static_cast<frm医保扩展对照&>(d);
        for (int i = 0; i < dlg.lvwAdvance()->count(); ++i) shown << dlg.lvwAdvance()->text(i, 1);
        return 0;
    });
    // A real key event on the grid view with Ctrl held, not a direct call of the command.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(shown, QStringList{u8("ZL0002")});
    // Opening the editor must not move the grid's current row.
    EXPECT_EQ(grid().Row(), row);
    EXPECT_EQ(panelCodes(), QStringList{u8("ZL0002")});
}

TEST_F(AdvanceTest, DeletingEverythingNeedsTwoYesAnswers) {
    open();
    const long id = firstItem();
    store(id, 1, "ZL0002", "");
    ui->answer(ui::vbYes, u8("你确定要删除所有项目的扩展编码吗？"));
    // A No at the second confirmation cancels the command before any call is made.
    ui->answer(ui::vbNo, u8("请再次确认"));
    w->action(QStringLiteral("mnuEditDelete_All"))->trigger();
    EXPECT_TRUE(rec->calls.isEmpty());
    EXPECT_EQ(stored(id), 1);

    ui->answer(ui::vbYes, u8("你确定要删除所有项目的扩展编码吗？"));
    ui->answer(ui::vbYes, u8("请再次确认"));
    w->action(QStringLiteral("mnuEditDelete_All"))->trigger();
    // Without an item ID the delete call covers every item of 险类 697.
    EXPECT_EQ(rec->calls, QStringList{u8("KV_医保对照明细_Delete(697)")});
    EXPECT_EQ(ui->prompts().last(), u8("已删除所有项目的扩展编码！"));
    EXPECT_EQ(stored(id), 0);
}

TEST_F(AdvanceTest, AFailedDeleteIsRetriedOrEndsTheCommandWithoutItsMessage) {
    open();
    const long id = firstItem();
    store(id, 1, "ZL0002", "");
    int asked = 0;
    // The error policy returns 1 only the first time it is asked and 0 afterwards; in this test 1
    // leads to a second call and 0 ends the command.
    comlib::setErrPolicy([&](const kv::Error&) { return ++asked == 1 ? 1 : 0; });
    rec->failures = 1;  // fails once, then runs again
    ui->answer(ui::vbYes, u8("你确定要删除该项目对应的所有扩展编码吗？"));
    w->action(QStringLiteral("mnuEditDelete"))->trigger();
    // The failing attempt plus the retry.
    EXPECT_EQ(rec->calls.size(), 2);
    EXPECT_EQ(stored(id), 0);
    EXPECT_EQ(ui->prompts().last(), u8("已删除当前项目的扩展编码！"));

    store(id, 1, "ZL0002", "");
    ui->clear();
    // asked is already 1, so the policy now returns 0 and the delete stops without its success
    // message.
    rec->failures = 1;  // the error centre gives up
    ui->answer(ui::vbYes, u8("你确定要删除该项目对应的所有扩展编码吗？"));
    w->action(QStringLiteral("mnuEditDelete"))->trigger();
    EXPECT_EQ(stored(id), 1);
    EXPECT_FALSE(ui->prompts().contains(u8("已删除当前项目的扩展编码！")));

    // A failed save keeps the editor in edit state with its input.
    frm医保扩展对照 e(697, id);
    e.cmd修改_Click();
    e.txt说明()->setText(u8("kept"));
    rec->failures = 1;
    e.cmd保存_Click();
    EXPECT_TRUE(e.button("cmd保存")->isEnabled());
    EXPECT_EQ(e.txt说明()->text(), u8("kept"));
}

TEST_F(AdvanceTest, CommandsOnARowWithoutAnItemOrWithoutTheRightDoNothing) {
    // A rights list without the right these commands need: none of the three may prompt or call.
    gstrPrivs = u8("诊疗项目;药品项目");
    open();
    store(firstItem(), 1, "ZL0002", "");
    for (const char* name : {"mnuEditAdvance", "mnuEditDelete", "mnuEditDelete_All"})
        w->action(QString::fromUtf8(name))->trigger();
    // shown() empty means no message box or dialog was raised at all.
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_TRUE(rec->calls.isEmpty());
    closeWindow();

    gstrPrivs = kv::test::kAllRights;
    open();
    // Leaves rows whose data is no item, so the per-item commands have nothing to act on.
    w->ClearGrid();  // the grid's rows hold no item
    for (const char* name : {"mnuEditAdvance", "mnuEditDelete"}) w->action(QString::fromUtf8(name))->trigger();
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_TRUE(rec->calls.isEmpty());
}

TEST_F(AdvanceTest, TheEditorSwitchesBetweenBrowseAndEditStates) {
    open();
    const long id = firstItem();
    store(id, 2, "ZL0002", "note");
    frm医保扩展对照 e(697, id);
    kv::test::saveScreenshot(&e, QStringLiteral("items_aux_codes_editor"));
    // The item line is expected to open with '['.
    EXPECT_TRUE(e.txt项目信息()->text().startsWith(u'['));
    EXPECT_EQ(e.txt医保项目信息()->text(), u8("[ZL0002]血常规"));
    EXPECT_EQ(e.cbo类别()->currentText(), u8("统计编码"));
    // Two entries: the class-0 row is left out of the combo.
    EXPECT_EQ(e.cbo类别()->count(), 2);
    // Builds a 12-character string, first the six buttons 保存 取消 新增 修改 删除 退出, then six controls,
    // '1' for enabled.
    const auto state = [&] {
        QString s;
        for (const char* b : {"cmd保存", "cmd取消", "cmd新增", "cmd修改", "cmd删除", "cmd退出"})
            s += e.button(b)->isEnabled() ? u'1' : u'0';
        for (QWidget* c : std::initializer_list<QWidget*>{e.txt医保项目信息(), e.cmd医保项目信息(), e.cbo类别(),
                                                          e.txt说明(), e.lvwAdvance(), e.txt项目信息()})
            s += c->isEnabled() ? u'1' : u'0';
        return s;
    };
    const struct {
        const char* button;
        const char* state;
    } steps[] = {{nullptr, "001111000010"}, {"cmd修改", "110001111100"}, {"cmd取消", "001111000010"},
                 {"cmd新增", "110001111100"}, {"cmd取消", "001111000010"}};
    for (const auto& s : steps) {
        if (s.button) QTest::mouseClick(e.button(s.button), Qt::LeftButton);
        // The streamed name tells which step failed.
        EXPECT_EQ(state(), QString::fromUtf8(s.state)) << (s.button ? s.button : "open");
    }
    // 取消 shows the selected row again.
    EXPECT_EQ(e.chosenCode(), u8("ZL0002"));
    EXPECT_EQ(e.txt说明()->text(), u8("note"));
}

TEST_F(AdvanceTest, SavingNeedsAChosenCodeAndWritesTheShownRowsCodeAfterAnEditWithoutSearch) {
    open();
    const long id = firstItem();
    {
        // An item with no codes yet: empty list, empty code box, and the combo on its first class.
        frm医保扩展对照 e(697, id);  // no codes yet
        EXPECT_EQ(e.lvwAdvance()->count(), 0);
        EXPECT_TRUE(e.txt医保项目信息()->text().isEmpty());
        EXPECT_EQ(e.cbo类别()->currentText(), u8("物价编码"));
        e.cmd修改_Click();
        // Saving in edit state with no chosen code is refused, and the editor stays in edit state.
        e.cmd保存_Click();
        EXPECT_EQ(ui->prompts().last(), u8("请选择医保项目！"));
        EXPECT_TRUE(e.button("cmd保存")->isEnabled());
    }
    store(id, 1, "ZL0002", "old");
    frm医保扩展对照 e(697, id);
    e.cmd新增_Click();
    e.cmd保存_Click();
    EXPECT_EQ(ui->prompts().last(), u8("请选择医保项目！"));
    EXPECT_TRUE(rec->calls.isEmpty());

    e.cmd取消_Click();
    e.cmd修改_Click();
    // Text typed into the code box without a search does not change the chosen code; the save
    // still writes the shown row's ZL0002.
    e.txt医保项目信息()->setText(u8("[XY0001]typed only"));
    e.txt说明()->setText(u8("pasted 'quote'"));
    // Index 1 is class 2 (统计编码), the 2 in the expected call text.
    e.cbo类别()->setCurrentIndex(1);
    e.cmd保存_Click();
    // The single quotes in the remark are doubled inside the call text.
    EXPECT_EQ(rec->calls, QStringList{u8("KV_医保对照明细_Modify(697,%1,2,'ZL0002','pasted ''quote''')").arg(id)});
    EXPECT_FALSE(e.button("cmd保存")->isEnabled());  // back to browse
    EXPECT_EQ(scalar(u8("SELECT 说明 FROM 医保对照明细 WHERE 收费细目ID=? AND 项目编码='ZL0002'"), {Variant(qint64(id))})
                  .toText(),
              u8("pasted 'quote'"));
    EXPECT_EQ(e.txt说明()->text(), u8("pasted 'quote'"));  // read back as stored

    // The remark column holds 200 bytes: one more is told plainly, nothing is
    // called and the editor keeps the input; 200 bytes are saved.
    rec->calls.clear();
    e.cmd修改_Click();
    // 100 Han characters plus one ASCII letter make 201 bytes.
    e.txt说明()->setText(QString(100, QChar(0x6CE8)) + u'x');
    e.cmd保存_Click();
    EXPECT_EQ(ui->prompts().last(), u8("所输入内容不能超过200个字符或100个汉字。"));
    EXPECT_TRUE(rec->calls.isEmpty());
    EXPECT_TRUE(e.button("cmd保存")->isEnabled());
    // Exactly 100 Han characters, 200 bytes, are accepted and saved with one call.
    e.txt说明()->setText(QString(100, QChar(0x6CE8)));
    e.cmd保存_Click();
    EXPECT_EQ(rec->calls.size(), 1);
    EXPECT_FALSE(e.button("cmd保存")->isEnabled());
}

TEST_F(AdvanceTest, TheCodeBoxSearchesTheCatalogueByCodeNameOrShortCode) {
    open();
    const long id = firstItem();
    frm医保扩展对照 e(697, id);
    e.cmd新增_Click();
    const struct {
        const char* typed;
        // The pick is 1-based, as in pickInList.
        int pick;  // 0: no list expected
        const char* code;
        const char* message;
    } cases[] = {
        {"  ", 0, "", "请输入医保项目信息!"},
        {"QQQ", 0, "", "没有找到匹配的医保项目,请重新输入!"},
        {"zl0002", 0, "ZL0002", nullptr},           // searched upper-cased
        {"[xy]阿莫西林胶囊", 2, "XY0002", nullptr},  // the code part only, several hits
        {"[CL0001", 0, "CL0001", nullptr},          // no closing bracket
        {"xcg", 0, "ZL0002", nullptr},              // short code
    };
    for (const auto& c : cases) {
        // Clears the prompts and queued answers left by the previous case.
        ui->clear();
        e.txt医保项目信息()->setText(u8(c.typed));
        // The answer is queued before Return because the list is shown during the key handling.
        if (c.pick) pickInList(c.pick);
        typeKey(e.txt医保项目信息(), Qt::Key_Return);
        EXPECT_EQ(e.chosenCode(), u8(c.code)) << c.typed;
        if (c.message) {
            ASSERT_FALSE(ui->prompts().isEmpty()) << c.typed;
            EXPECT_EQ(ui->prompts().last(), u8(c.message));
        }
        // Checks that a list expected by the case was in fact shown and answered.
        EXPECT_TRUE(ui->allAnswersUsed()) << c.typed;
    }
    // After the last search the box shows the found code in brackets followed by its catalogue
    // name.
    EXPECT_EQ(e.txt医保项目信息()->text(), u8("[ZL0002]血常规"));
    // An apostrophe cannot be typed.
    e.txt说明()->setText(u8("ab"));
    typeKey(e.txt说明(), Qt::Key_Apostrophe, QStringLiteral("'"));
    EXPECT_EQ(e.txt说明()->text(), u8("ab"));

    e.cmd保存_Click();
    // Class 1 is the combo's default in the 新增 state.
    EXPECT_EQ(rec->calls, QStringList{u8("KV_医保对照明细_Modify(697,%1,1,'ZL0002','ab')").arg(id)});
    ASSERT_EQ(e.lvwAdvance()->count(), 1);

    // 删除 asks first; No keeps the code.
    ui->answer(ui::vbNo, u8("你确认要删除吗？"));
    e.cmd删除_Click();
    EXPECT_EQ(stored(id), 1);
    ui->answer(ui::vbYes, u8("你确认要删除吗？"));
    e.cmd删除_Click();
    EXPECT_EQ(rec->calls.last(), u8("KV_医保对照明细_Delete(697,%1,'ZL0002')").arg(id));
    EXPECT_EQ(stored(id), 0);
    EXPECT_EQ(e.lvwAdvance()->count(), 0);
}

// The editor's list under the operator's hand: whatever moved the
// highlight, the boxes show the highlighted code, 修改 then 保存 rewrites
// that code and 删除 removes that code, in the database.
TEST_F(AdvanceTest, EveryMoveOfTheListKeepsTheBoxesModifyAndDeleteOnTheHighlightedCode) {
    open();
    const long id = firstItem();
    // Resets all detail rows before each run: three codes on one item, two in class 1 and one in
    // class 2.
    const auto seed = [&] {
        exec(u8("DELETE FROM 医保对照明细"));
        store(id, 1, "CL0001", "one");
        store(id, 1, "XY0001", "two");
        store(id, 2, "ZL0002", "three");
    };
    const QStringList codes{u8("CL0001"), u8("XY0001"), u8("ZL0002")};
    const QStringList notes{u8("one"), u8("two"), u8("three")};
    const auto note = [&](const QString& code) {
        return scalar(u8("SELECT 说明 FROM 医保对照明细 WHERE 收费细目ID=? AND 项目编码=?"),
                      {Variant(qint64(id)), Variant(code)})
            .toText();
    };
    // Only the first delete goes through a real message box; every later one uses a queued answer.
    bool realBox = true;
    // Each move the helper yields over three rows, and for each move one modify run and one delete
    // run, each on fresh data.
    for (const auto& m : kv::test::selectionMoves(3, u8("统"), 2)) {
        SCOPED_TRACE(m.name);
        for (const bool modify : {true, false}) {
            seed();
            frm医保扩展对照 e(697, id);
            e.show();
            QApplication::setActiveWindow(&e);
            // The list's current view, the widget that holds focus and receives the moves.
            QAbstractItemView* view = e.lvwAdvance()->currentView();
            view->setFocus();
            kv::test::clickRow(view, m.from);
            m.act(view);
            ASSERT_EQ(kv::test::highlightedRow(view), m.now);
            const QString code = codes[m.now];
            EXPECT_EQ(e.chosenCode(), code);
            // Skips the leading '[' and takes the six-character code.
            EXPECT_EQ(e.txt医保项目信息()->text().mid(1, 6), code);
            EXPECT_EQ(e.txt说明()->text(), notes[m.now]);
            if (modify) {
                // Alt+M through the button's access key, the way an operator reaches 修改.
                kv::test::pressAccessKey(e.button("cmd修改"), Qt::Key_M);
                ASSERT_TRUE(e.button("cmd保存")->isEnabled());
                e.txt说明()->selectAll();
                kv::test::typeText(e.txt说明(), QStringLiteral("CHANGED"));
                // Alt+S pressed with focus in the remark box saves.
                kv::test::pressAccessKey(e.txt说明(), Qt::Key_S);
                // Only the highlighted code's remark changes; the other two keep their seeded
                // text.
                for (int r = 0; r < 3; ++r)
                    EXPECT_EQ(note(codes[r]), r == m.now ? QStringLiteral("CHANGED") : notes[r]) << codes[r].toStdString();
            } else {
                std::shared_ptr<kv::test::ModalAnswer> box;
                std::unique_ptr<ui::ServiceGuard> real;
                if (realBox) {
                    // Once with the box as the operator answers it.
                    real = std::make_unique<ui::ServiceGuard>(nullptr);
                    // Alt+Y is pressed on the next modal box that opens.
                    box = kv::test::pressOnNextModal(Qt::Key_Y, QString(), Qt::AltModifier);
                    realBox = false;
                } else {
                    ui->answer(ui::vbYes, u8("你确认要删除吗？"));
                }
                kv::test::pressAccessKey(view, Qt::Key_D);
                if (box) {
                    EXPECT_TRUE(box->answered);
                }
                // The highlighted code is gone for every item, and the item's other two codes
                // remain.
                EXPECT_EQ(scalar(u8("SELECT count(*) FROM 医保对照明细 WHERE 项目编码=?"), {Variant(code)}).toLong(), 0);
                EXPECT_EQ(stored(id), 2);
            }
        }
    }
}

// With no row highlighted (the list emptied by the last delete) 删除 asks
// nothing and calls nothing.
TEST_F(AdvanceTest, DeleteWithNoHighlightedRowDoesNothing) {
    open();
    const long id = firstItem();
    store(id, 1, "CL0001", "one");
    frm医保扩展对照 e(697, id);
    e.show();
    QApplication::setActiveWindow(&e);
    ui->answer(ui::vbYes, u8("你确认要删除吗？"));
    // The first delete removes the only row and leaves the list empty.
    kv::test::pressAccessKey(e.lvwAdvance()->currentView(), Qt::Key_D);
    ASSERT_EQ(stored(id), 0);
    ASSERT_EQ(e.lvwAdvance()->count(), 0);
    rec->calls.clear();
    ui->clear();
    // Clicking empty space leaves no row highlighted.
    kv::test::clickEmptySpace(e.lvwAdvance()->currentView());
    kv::test::pressAccessKey(e.lvwAdvance()->currentView(), Qt::Key_D);
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_TRUE(rec->calls.isEmpty());
}

}  // namespace
