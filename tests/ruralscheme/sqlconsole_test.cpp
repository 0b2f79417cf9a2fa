// The SQL console behind its right, and the two recordset viewers.
#include <QLabel>
#include <QPlainTextEdit>
#include <QMenu>
#include <QTest>

#include "accounts/frm医保帐户.h"
#include "platform/ui/flexgrid.h"
#include "ruralscheme/sqlconsole.h"
#include "ruralscheme_fixture.h"

namespace kv::test {
namespace {

using ruralscheme::test;

class SqlConsoleTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        exec(u8("DELETE FROM 保险病种 WHERE 险类=999"));
        exec(u8("INSERT INTO 保险病种 (ID, 险类, 编码, 名称) VALUES (9001, 999, 'A1', 'abc')"));
        exec(u8("INSERT INTO 保险病种 (ID, 险类, 编码, 名称) VALUES (9002, 999, 'A2', 'Def')"));
    }
    void type(test& w, const QString& statement, Qt::Key key = Qt::Key_F8) {
        w.Text1()->setPlainText(statement);
        QTest::keyClick(w.Text1(), key);
    }
};

TEST_F(SqlConsoleTest, RunsQueriesAndCommandsAsTyped) {
    test w;
    type(w, u8("select id, 名称 from 保险病种 where 险类=999 order by id"));
    EXPECT_EQ(w.status(), u8("共有记录2条"));
    EXPECT_EQ(w.msh()->Rows(), 3);
    EXPECT_EQ(w.msh()->TextMatrix(1, 2), u8("abc"));  // literals keep their case

    // A command, also one with a sub-select: lower-case literals go in as typed.
    type(w, u8("insert into 保险病种 (id, 险类, 编码, 名称) select id + 10, 险类, 编码, 'xyz' from 保险病种 where 险类=999"));
    EXPECT_EQ(w.status(), u8("命令完成"));
    EXPECT_EQ(rows(u8("SELECT 名称 FROM 保险病种 WHERE 险类=999 AND ID > 9010 ORDER BY ID")), QStringList({u8("xyz"), u8("xyz")}));
    type(w, u8("update 保险病种 set 名称='q' where id=9001"));
    EXPECT_EQ(w.status(), u8("命令完成"));
    EXPECT_EQ(rows(u8("SELECT 名称 FROM 保险病种 WHERE ID=9001")), QStringList({u8("q")}));

    // A query with a line break after SELECT, and one of no rows.
    type(w, u8("SELECT\n名称 FROM 保险病种 WHERE ID = 99"));
    EXPECT_EQ(w.status(), u8("共有记录0条"));
    EXPECT_EQ(w.msh()->Rows(), 1);

    // What the database refuses shows in the status panel; the grid keeps
    // what it showed.
    type(w, u8("select id from 保险病种 where id=9002"));
    type(w, u8("select * from 没有的表"));
    EXPECT_TRUE(w.status().startsWith(u8("错误提示:"))) << w.status().toStdString();
    EXPECT_EQ(w.msh()->Rows(), 2);
    type(w, u8("delete from 没有的表"));
    EXPECT_TRUE(w.status().startsWith(u8("错误提示:")));
    // One statement per run: a second one refuses the whole text.
    type(w, u8("update 保险病种 set 名称='z' where id=9002; delete from 保险病种"));
    EXPECT_TRUE(w.status().startsWith(u8("错误提示:")));
    EXPECT_EQ(rows(u8("SELECT 名称 FROM 保险病种 WHERE ID=9002")), QStringList({u8("Def")}));
}

// Leading comments and blanks do not decide: the first word after them does.
TEST_F(SqlConsoleTest, CommentsBeforeTheFirstWord) {
    struct Case { const char* statement; const char* status; };
    const Case cases[] = {
        {"/* c */ select id from 保险病种 where 险类=999", "共有记录2条"},
        {"-- the matches\r\nselect id from 保险病种 where 险类=999", "共有记录2条"},
        {"/* a\nb */ -- c\n  ( select id from 保险病种 where 险类=999)", "共有记录2条"},
        {"-- select\nupdate 保险病种 set 名称='c' where id=9001", "命令完成"},
        {"/* select */ update 保险病种 set 名称='d' where id=9001", "命令完成"},
    };
    test w;
    for (const Case& c : cases) {
        type(w, u8(c.statement));
        EXPECT_EQ(w.status(), u8(c.status)) << c.statement;
    }
    EXPECT_EQ(rows(u8("SELECT 名称 FROM 保险病种 WHERE ID=9001")), QStringList({u8("d")}));
}

TEST_F(SqlConsoleTest, TemplatesAndBlankStatements) {
    test w;
    type(w, QString(), Qt::Key_F8);
    type(w, u8("   \n  "), Qt::Key_F8);
    EXPECT_EQ(w.status(), QString());
    type(w, u8("whatever"), Qt::Key_F1);
    EXPECT_EQ(w.Text1()->toPlainText(), u8("-- Create the synonym\r\ncreate or replace public synonym [TABLENAME]\r\n  for kvhis.[TABLENAME]")
                                            .replace(u8("\r\n"), u8("\n")));
    type(w, u8("whatever"), Qt::Key_F2);
    EXPECT_EQ(w.Text1()->toPlainText(), u8("grant select,update,delete on [TABLENAME] to public"));
    // The embedded database refuses grants.
    QTest::keyClick(w.Text1(), Qt::Key_F8);
    EXPECT_TRUE(w.status().startsWith(u8("错误提示:")));
    type(w, u8("select id, 名称 from 保险病种 where 险类=999"));
    w.show();
    saveScreenshot(&w, QStringLiteral("test"));
}

TEST_F(SqlConsoleTest, AccountWindowOpensTheConsoleOnlyWithTheRight) {
    int shown = 0;
    ui->dialog(u8("test"), [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u8("测试用的窗体"));
        EXPECT_EQ(d.parent(), nullptr);
        ++shown;
        return 0;
    });
    gstrPrivs = u8("增删改;医保帐户清单;医保结算汇总");
    accounts::frm医保帐户::ShowForm(nullptr, 697);
    accounts::frm医保帐户* w = accounts::frm医保帐户::instance();
    ASSERT_TRUE(w);
    QAction* other = w->action(u8("menuOther"));
    ASSERT_TRUE(other);
    // The last item of 帮助, shown with its key.
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(w->findChild<QMenu*>(u8("mnuHelp"))->actions().last(), other);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);  // the seed grants SQL查询 on module 1607
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ui->prompts().isEmpty());

    // The right comes from the host, never from the window's privileges.
    exec(u8("UPDATE kv模块权限 SET 权限='增删改;Web服务测试' WHERE 模块=1607"));
    gstrPrivs += u8(";SQL查询");
    other->trigger();
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(ui->prompts()[0], u8("你没有使用SQL控制台的权限。"));
    w->close();
}

TEST_F(SqlConsoleTest, ViewersShowARecordset) {
    RecordsetPtr rs = db->openRecordset(u8("SELECT ID, 名称 FROM 保险病种 WHERE 险类=999 ORDER BY ID"));
    int shown = 0;
    ui->dialog(u8("test1"), [&](QDialog& d) {
        auto& v = static_cast<ruralscheme::test1&>(d);
        EXPECT_EQ(v.msh()->Rows(), 3);
        EXPECT_EQ(v.msh()->TextMatrix(2, 2), u8("Def"));
        v.show();
        saveScreenshot(&v, QStringLiteral("test1"));
        ++shown;
        return 0;
    });
    ruralscheme::test1::showMe(rs);
    EXPECT_EQ(shown, 1);
    ui->dialog(u8("test1"), [](QDialog&) { return 0; });
    ruralscheme::test1::showMe(nullptr);  // nothing to show is no error

    ruralscheme::Form1* f = ruralscheme::Form1::VemoShow(rs);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), u8("Form1"));
    EXPECT_EQ(f->Label1()->text(), u8("2"));
    EXPECT_EQ(f->VSFlexGrid1()->TextMatrix(1, 2), u8("abc"));
    saveScreenshot(f, QStringLiteral("Form1"));
    f->close();
}

}  // namespace
}  // namespace kv::test
