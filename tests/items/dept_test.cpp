// frm科室 and the pop-up list of kvDatabase.ShowSQLSelect.
#include <QDialog>
#include <QLineEdit>
#include <QTableView>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWindow>

#include "items/frm科室.h"
#include "items_fixture.h"
#include "support/host_fixture.h"
#include "platform/comlib/sqlselect_popup.h"
#include "support/popup_keys.h"
#include "platform/ui/flexgrid.h"

using namespace kv;
using kv::items::frm科室;
using kv::test::u8;

namespace {

class DeptTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        exec(u8("Insert Into 农合科室代码 (代码, 名称, 简码) Values ('NH01', '内科', 'NK'), ('NH02', '外科', 'WK'), "
                "('NH03', 'ke室', 'KS')"));
        exec(u8("Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, 'NH02', '外科')"));
    }
    // The pop-up list answers by choosing its row `pick` (1-based) or, with
    // 0, by Esc; it records the statement's rows it offered.
    void popup(int pick, int* offered = nullptr) {
        ui->dialog(QStringLiteral("frmSQLSelect"), [pick, offered](QDialog& d) {
            auto& p = static_cast<comlib::SqlSelectPopup&>(d);
            p.show();
            QApplication::processEvents();
            if (offered) *offered = p.list()->model()->rowCount();
            kv::test::saveScreenshot(&p, QStringLiteral("items_sqlselect_popup"));
            if (pick == 0) {
                QTest::keyClick(p.list(), Qt::Key_Escape);
            } else {
                p.list()->selectRow(pick - 1);
                QTest::keyClick(p.list(), Qt::Key_Return);
            }
            return p.result();
        });
    }
    int rowOfDept(frm科室& f, long id) {
        for (int r = 1; r < f.msh()->Rows(); ++r)
            if (f.msh()->TextMatrix(r, 2).toLong() == id) return r;
        return 0;
    }
    QString mapping(long id) {
        return scalar(u8("Select 农合科室编码 From 农合科室对应 Where id=?"), {Variant(id)}).toText();
    }
    void type(frm科室& f, int row, const QString& text) {
        f.msh()->setCol(5);
        f.msh()->setRow(row);
        f.txt()->setText(text);
        QTest::keyClick(f.txt(), Qt::Key_Return);
    }
};

TEST_F(DeptTest, ListsTheCurrentClinicalDepartmentsAndAnEmptyRow) {
    frm科室 f;
    f.show();
    QApplication::processEvents();
    QList<long> ids;
    for (int r = 1; r < f.msh()->Rows() - 1; ++r) ids << f.msh()->TextMatrix(r, 2).toLong();
    EXPECT_EQ(ids, (QList<long>{10, 20, 21, 30}));
    EXPECT_EQ(f.msh()->TextMatrix(f.msh()->Rows() - 1, 2), QString());
    EXPECT_EQ(f.msh()->TextMatrix(rowOfDept(f, 20), 6), u8("外科"));
    EXPECT_EQ(f.msh()->TextMatrix(0, 5), u8("农合科室编码"));
    EXPECT_EQ(f.msh()->ColWidth(1), 0);
    kv::test::saveScreenshot(&f, QStringLiteral("items_dept_mapping"));
}

TEST_F(DeptTest, TheEditorOnlyInColumnFiveAndInColumnThreeOnTheLastRow) {
    frm科室 f;
    f.show();
    QApplication::processEvents();
    const int last = f.msh()->Rows() - 1;
    const struct {
        int row, col;
        bool editor;
    } cases[] = {{1, 5, true}, {1, 3, false}, {1, 4, false}, {1, 6, false}, {1, 2, false}, {last, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.row).arg(c.col).toStdString());
        f.msh()->setRow(c.row == 1 ? 2 : 1);
        f.msh()->setCol(c.col);
        f.msh()->setRow(c.row);
        EXPECT_EQ(f.txt()->isVisible(), c.editor);
    }
}

TEST_F(DeptTest, TypedTextSearchesNameAsTypedAndShortCodeInUpperCase) {
    frm科室 f;
    f.show();
    int offered = 0;
    popup(0, &offered);
    type(f, rowOfDept(f, 10), QStringLiteral("ke"));
    EXPECT_EQ(gstrSQL, u8("   Select rownum id,z.*    From 农合科室代码 z where z.名称 like 'ke%' or z.简码 like 'KE%' "));
    EXPECT_EQ(offered, 1);
    // Cancelled: nothing written, the editor stays with its text.
    EXPECT_EQ(mapping(10), QString());
    EXPECT_TRUE(f.txt()->isVisible());
    EXPECT_EQ(f.txt()->text(), QStringLiteral("ke"));
}

TEST_F(DeptTest, AChoiceReplacesTheMappingAndMovesDown) {
    frm科室 f;
    f.show();
    popup(1);
    const int r = rowOfDept(f, 20);
    type(f, r, QStringLiteral("n"));  // 简码 NK
    EXPECT_EQ(mapping(20), QStringLiteral("NH01"));
    EXPECT_EQ(scalar(u8("Select Count(*) From 农合科室对应 Where id=20")).toLong(), 1);
    EXPECT_EQ(f.msh()->TextMatrix(r, 5), QStringLiteral("NH01"));
    EXPECT_EQ(f.msh()->TextMatrix(r, 6), u8("内科"));
    EXPECT_EQ(f.msh()->Row(), r + 1);
    EXPECT_TRUE(f.txt()->isVisible());
}

TEST_F(DeptTest, TheLastRowIsRefusedAndAFailingInsertKeepsTheOldMapping) {
    frm科室 f;
    f.show();
    popup(1);
    const int last = f.msh()->Rows() - 1;
    type(f, last, QStringLiteral("n"));
    EXPECT_EQ(scalar(u8("Select Count(*) From 农合科室对应")).toLong(), 1);
    EXPECT_EQ(f.msh()->TextMatrix(last, 5), QString());

    db->execNative(u8("Create Trigger 农合科室对应_fail Before Insert On 农合科室对应 Begin Select Raise(Abort, '写入失败'); End"));
    popup(1);
    // The failure rolls the unit back, then the error centre asks; 取消.
    QString asked;
    comlib::setErrPolicy([&](const kv::Error& e) {
        asked = e.description();
        EXPECT_FALSE(gcnOracle->holdsWriteTransaction());
        return 0;
    });
    type(f, rowOfDept(f, 20), QStringLiteral("n"));
    EXPECT_EQ(mapping(20), QStringLiteral("NH02"));
    EXPECT_EQ(f.msh()->TextMatrix(rowOfDept(f, 20), 5), QStringLiteral("NH02"));
    EXPECT_TRUE(asked.contains(u8("写入失败"))) << asked.toStdString();
}

TEST_F(DeptTest, ThePopUpBindsMarkerOneAndIsPlacedAtTheAnchor) {
    QString sql = u8("Select 代码, 名称 From 农合科室代码 Where 代码 <> [1]");
    Variant value(QStringLiteral("NH01"));
    float left = 1500, top = 3000, height = 300;
    QPoint at;
    int offered = 0;
    ui->dialog(QStringLiteral("frmSQLSelect"), [&](QDialog& d) {
        auto& p = static_cast<comlib::SqlSelectPopup&>(d);
        at = p.pos();
        offered = p.list()->model()->rowCount();
        p.list()->selectRow(1);
        p.choose();
        return p.result();
    });
    RecordsetPtr rs = gobjComLib->kvDatabase->ShowSQLSelect(nullptr, sql, 0, u8("选择"), false, QString(), QString(), false,
                                                            false, true, left, top, height, false, false, false, value);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(rs->value(QStringLiteral("代码")).toText(), QStringLiteral("NH03"));
    EXPECT_EQ(value.toText(), QStringLiteral("NH01"));
    EXPECT_EQ(at, QPoint(100, 220));
}

// The list takes the keys from the moment it shows, as the window system
// delivers them: Down and Enter choose the second department, Esc and a
// click outside it cancel (nothing written, the editor keeps its text), and
// nothing reaches the grid meanwhile.
TEST_F(DeptTest, ThePopUpTakesTheKeysFromTheMomentItShows) {
    exec(u8("Insert Into 农合科室代码 (代码, 名称, 简码) Values ('NH04', '内分泌科', 'NFMK')"));
    using enum kv::test::PopupWay;
    const struct {
        const char* name;
        kv::test::PopupWay way;
    } ways[] = {{"Down, Enter", DownEnter}, {"Esc", Escape}, {"a click outside", ClickOutside}};
    frm科室 f;
    f.show();
    QApplication::setActiveWindow(&f);
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        const int r = rowOfDept(f, 20);
        f.msh()->setCol(5);
        f.msh()->setRow(r);
        ASSERT_TRUE(f.txt()->isVisible());
        f.txt()->setFocus();
        f.txt()->selectAll();
        QInputMethodEvent commit;  // typed through the input method
        commit.setCommitString(u8("内"));
        QApplication::sendEvent(f.txt(), &commit);
        QStringList offered;
        bool listFocused = false;
        int rowMeanwhile = -1;
        ui->dialog(QStringLiteral("frmSQLSelect"), [&](QDialog& d) {
            auto& p = static_cast<comlib::SqlSelectPopup&>(d);
            const kv::test::PopupSeen seen = kv::test::answerPopup(p, 1, w.way, [&] {
                const QRect cell = f.msh()->visualRect(f.msh()->model()->index(0, 0));
                QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {},
                                  f.msh()->viewport()->mapTo(&f, cell.center()));
            });
            offered = seen.offered;
            listFocused = seen.listFocused;
            rowMeanwhile = f.msh()->Row();
            EXPECT_FALSE(p.isVisible());
            return p.result();
        });
        QTest::keyClick(f.txt(), Qt::Key_Return);
        EXPECT_TRUE(ui->allAnswersUsed());
        EXPECT_TRUE(listFocused);
        EXPECT_EQ(offered, (QStringList{QStringLiteral("NH01"), QStringLiteral("NH04")}));
        EXPECT_EQ(rowMeanwhile, r);
        if (w.way == DownEnter) {
            EXPECT_EQ(mapping(20), QStringLiteral("NH04"));
            EXPECT_EQ(f.msh()->TextMatrix(r, 5), QStringLiteral("NH04"));
            EXPECT_EQ(f.msh()->Row(), r + 1);
        } else {
            EXPECT_EQ(mapping(20), QStringLiteral("NH04"));  // as the first case left it
            EXPECT_EQ(f.msh()->Row(), r);
            EXPECT_TRUE(f.txt()->isVisible());
            EXPECT_EQ(f.txt()->text(), u8("内"));
        }
    }
}

TEST_F(DeptTest, TheMappingIsReachedFromTheFileMenuWithTheRightToChange) {
    open();
    EXPECT_TRUE(w->action("menksdy")->isVisible());
    bool shown = false;
    ui->dialog(QStringLiteral("frm科室"), [&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    });
    w->action("menksdy")->trigger();
    EXPECT_TRUE(shown);
    closeWindow();
    gstrPrivs = u8("诊疗项目;药品项目");
    open();
    EXPECT_FALSE(w->action("menksdy")->isVisible());
}

// Two desks map departments at once: a choice replaces the department's
// mappings only while they are all still as the window lists them.  The
// window is one desk; a second connection to the same host file is the
// other.
class DeptDesksTest : public DeptTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<kv::test::SharedHostFile>(false, hostVersion(), serverClock());
        return host->first;
    }
    void SetUp() override {
        DeptTest::SetUp();
        other = host->openDesk();
    }
    void TearDown() override {
        DeptTest::TearDown();
        other.reset();
    }
    // The department's stored mappings, "code|name", sorted.
    QStringList stored(long id) {
        QStringList out;
        RecordsetPtr rs = db->queryNative(u8("Select 农合科室编码||'|'||农合科室名称 From 农合科室对应 Where id=?"), {Variant(id)});
        if (rs->recordCount() > 0)
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        out.sort();
        return out;
    }
    QStringList listed(frm科室& f, long id) {
        QStringList out;
        for (int r = 1; r < f.msh()->Rows(); ++r)
            if (f.msh()->TextMatrix(r, 2).toLong() == id)
                out << f.msh()->TextMatrix(r, 5) + u'|' + f.msh()->TextMatrix(r, 6);
        out.sort();
        return out;
    }
    std::unique_ptr<kv::test::SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

// Another desk set a mapping on a department the window shows unmapped,
// changed or removed one it shows, or added a second row: the choice is
// refused naming the department, nothing is written, the list shows what is
// stored.  Written back as it was, or nothing done: the choice is stored.
TEST_F(DeptDesksTest, AChoiceIsRefusedWhereAnotherDeskChangedTheDepartmentsMappings) {
    struct Case {
        const char* name;
        long dept;
        const char* otherDesk;  // "" = nothing
        bool refused;
        QStringList after;      // the department's stored mappings
    };
    const Case cases[] = {
        {"set on a department shown unmapped", 10, "Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (10, 'NH03', 'ke室')",
         true, {u8("NH03|ke室")}},
        {"changed", 20, "Update 农合科室对应 Set 农合科室编码='NH03', 农合科室名称='ke室' Where id=20", true, {u8("NH03|ke室")}},
        {"removed", 20, "Delete From 农合科室对应 Where id=20", true, {}},
        {"a second row added", 20, "Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, 'NH03', 'ke室')",
         true, {u8("NH02|外科"), u8("NH03|ke室")}},
        {"written back as it was", 20, "Update 农合科室对应 Set 农合科室编码='NH02' Where id=20", false, {u8("NH01|内科")}},
        {"nobody else", 20, "", false, {u8("NH01|内科")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(u8("Delete From 农合科室对应"));
        exec(u8("Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, 'NH02', '外科')"));
        frm科室 f;
        f.show();
        const int r = rowOfDept(f, c.dept);
        const QString name = f.msh()->TextMatrix(r, 4);
        if (*c.otherDesk) other->execute(u8(c.otherDesk));
        ui->clear();
        popup(1);
        type(f, r, QStringLiteral("n"));  // 简码 NK: NH01 内科
        EXPECT_EQ(stored(c.dept), c.after);
        EXPECT_EQ(listed(f, c.dept), c.refused ? c.after.isEmpty() ? QStringList{u8("|")} : c.after : c.after);
        QStringList told = ui->prompts();
        EXPECT_EQ(told, c.refused ? QStringList{u8("科室[") + name + u8("]的农合对应已被其他操作员修改，请刷新后重试。")}
                                  : QStringList{});
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// A stored row with neither code nor name (as a data load may leave it)
// maps nothing: the department is listed unmapped, and a choice on it
// replaces the row, alone or beside a real mapping of the department.
TEST_F(DeptDesksTest, AnEmptyStoredRowCountsAsNoMapping) {
    struct Case {
        const char* name;
        long dept;
        const char* rows;  // what is stored for the department before the window opens
    };
    const Case cases[] = {
        {"an empty row alone", 30, "Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (30, null, null)"},
        {"an empty row beside a mapping", 20,
         "Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, null, null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(u8("Delete From 农合科室对应"));
        exec(u8("Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, 'NH02', '外科')"));
        exec(u8(c.rows));
        frm科室 f;
        f.show();
        const int r = rowOfDept(f, c.dept);
        ASSERT_GT(r, 0);
        EXPECT_TRUE(listed(f, c.dept).contains(u8("|")));
        ui->clear();
        popup(1);
        type(f, r, QStringLiteral("n"));  // 简码 NK: NH01 内科
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(scalar(u8("Select Count(*) From 农合科室对应 Where id=?"), {Variant(c.dept)}).toLong(), 1);
        EXPECT_EQ(mapping(c.dept), QStringLiteral("NH01"));
        EXPECT_EQ(listed(f, c.dept), QStringList{u8("NH01|内科")});
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// A department stored with two mapping rows is listed once per row; a
// choice on either replaces both with one row, and the list shows it once.
// The refusal of a choice is a real box, answered by Enter.
TEST_F(DeptDesksTest, ADepartmentWithTwoRowsIsListedTwiceAndAChoiceReplacesBoth) {
    exec(u8("Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, 'NH03', 'ke室')"));
    frm科室 f;
    f.show();
    ASSERT_EQ(listed(f, 20), (QStringList{u8("NH02|外科"), u8("NH03|ke室")}));
    const int second = rowOfDept(f, 20) + 1;
    ASSERT_EQ(f.msh()->TextMatrix(second, 2).toLong(), 20);

    // Another desk removes one of the two rows: refused.
    other->execute(u8("Delete From 农合科室对应 Where id=20 And 农合科室编码='NH03'"));
    {
        // The list is scripted, the box is the window system's.
        struct RealBoxes : ui::MessageService {
            ui::MessageService& scripted;
            explicit RealBoxes(ui::MessageService& s) : scripted(s) {}
            int msgBox(const ui::Message& m, QWidget* parent) override {
                ui::ServiceGuard real(nullptr);
                return ui::service().msgBox(m, parent);
            }
            std::optional<QString> inputBox(const ui::InputRequest& r, QWidget* parent) override {
                return scripted.inputBox(r, parent);
            }
            int execDialog(QDialog& dialog) override { return scripted.execDialog(dialog); }
        } boxes(*ui);
        ui::ServiceGuard mixed(&boxes);
        const auto box = kv::test::pressOnNextModal(Qt::Key_Return);
        popup(1);
        type(f, second, QStringLiteral("n"));
        ASSERT_TRUE(kv::test::waitUntil([&] { return box->answered; }));
        EXPECT_EQ(box->text, u8("科室[") + f.msh()->TextMatrix(rowOfDept(f, 20), 4) +
                                 u8("]的农合对应已被其他操作员修改，请刷新后重试。"));
    }
    EXPECT_EQ(stored(20), QStringList{u8("NH02|外科")});
    EXPECT_EQ(listed(f, 20), QStringList{u8("NH02|外科")});

    // Both rows again, as listed: the choice replaces them.
    exec(u8("Insert Into 农合科室对应 (id, 农合科室编码, 农合科室名称) Values (20, 'NH03', 'ke室')"));
    frm科室 g;
    g.show();
    ASSERT_EQ(listed(g, 20).size(), 2);
    ui->clear();
    popup(1);
    type(g, rowOfDept(g, 20) + 1, QStringLiteral("n"));
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(stored(20), QStringList{u8("NH01|内科")});
    EXPECT_EQ(listed(g, 20), QStringList{u8("NH01|内科")});
    EXPECT_EQ(g.msh()->Row(), rowOfDept(g, 20) + 1);
}

}  // namespace
