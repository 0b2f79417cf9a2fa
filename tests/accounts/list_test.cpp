// The account list and the details pane of the account window.
#include <QLineEdit>
#include <QMenu>

#include "accounts/accountstate.h"
#include "accounts/frmSet帐户.h"
#include "platform/ui/olecolor.h"
#include "shared/params.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户;

namespace {

// Fixture on WindowTest for the account window; the grid msh帐户_S keeps its headings in row 0, so
// every data read here counts rows from 1.
class ListTest : public WindowTest {
protected:
    // Every account listed: the filter of the find dialog's widest range.
    frm医保帐户* openAll() {
        frm医保帐户* w = open();
        // The filter is kept in the shared WindowState rather than in the window, so it is cleared
        // after open() and takes effect only through the refresh() that follows.
        accounts::WindowState().mstrFilter = QString();
        w->refresh();
        return w;
    }
    // Row 0 of msh帐户_S holds the column headings, which also carry the sort arrows checked below.
    QString heading(frm医保帐户* w, int col) { return w->msh帐户_S()->TextMatrix(0, col); }
    QString cell(frm医保帐户* w, int row, int col) { return w->msh帐户_S()->TextMatrix(row, col); }
};

}  // namespace

TEST_F(ListTest, JoinsDropAccountsWithoutGroupOrCentreAndKeepThoseWithoutDisease) {
    // 1003 gets a group that does not exist; 1001 has no disease; 1004's
    // state is unknown.
    exec("UPDATE 保险帐户 SET 在职=9 WHERE 病人ID=1003");
    exec("UPDATE 保险帐户 SET 当前状态=NULL WHERE 病人ID=1004");
    frm医保帐户* w = openAll();
    // 1003 drops out because no group matches 在职=9, while 1001 and 1004 stay despite the missing
    // disease and state.
    EXPECT_EQ(listedPatients(w), (QStringList{u8("1001"), u8("1002"), u8("1004")}));
    EXPECT_EQ(cell(w, 1, 12), QString());     // 1001 without disease
    EXPECT_EQ(cell(w, 3, 13), u8("在院"));    // Null state
    EXPECT_EQ(cell(w, 1, 13), u8("普通"));
    EXPECT_EQ(heading(w, 0), u8("中心"));
    EXPECT_EQ(heading(w, 1), u8("卡号"));
    EXPECT_EQ(cell(w, 1, 1), u8("K1001"));

    // A class with centres: the inpatient number and insurance number lead,
    // and an account whose centre is missing is not listed.
    exec("UPDATE 保险类别 SET 具有中心=1 WHERE 序号=697");
    // Switching class 697 to centres changes the two leading columns, and centre 5 is what takes
    // 1002 out of the list.
    exec("UPDATE 保险帐户 SET 中心=5 WHERE 病人ID=1002");
    // The window is closed and opened again so that a new window reads the changed class, rather
    // than a refresh of the old one.
    closeWindow();
    w = openAll();
    EXPECT_EQ(heading(w, 0), u8("住院号"));
    EXPECT_EQ(heading(w, 1), u8("医保号"));
    EXPECT_EQ(listedPatients(w), (QStringList{u8("1001"), u8("1004")}));
    EXPECT_EQ(cell(w, 1, 0), u8("20260001"));
    EXPECT_EQ(cell(w, 1, 1), u8("YB1001"));
    // gstrSQL holds the last statement run; a "Select * " there shows the details of the selected
    // row were loaded after the list.
    EXPECT_TRUE(gstrSQL.contains(u8("Select * "))) << "details ran last";
}

TEST_F(ListTest, HeadingClicksSortUpDownUp) {
    frm医保帐户* w = openAll();
    // Column 4 holds the name; every other column of the 16 must carry no arrow after any click.
    const int name = 4;
    // The recordset sorts Chinese text as the host's character set does:
    // 李四, 王五, 张三, 赵六.
    const QStringList up{u8("1002"), u8("1003"), u8("1001"), u8("1004")};
    const QStringList down{u8("1004"), u8("1001"), u8("1003"), u8("1002")};
    const struct {
        const char* mark;
        QStringList order;
    } clicks[] = {{"姓名↑", up}, {"姓名↓", down}, {"姓名↑", up}};
    for (const auto& c : clicks) {
        w->headingClick(name);
        EXPECT_EQ(heading(w, name), u8(c.mark));
        EXPECT_EQ(listedPatients(w), c.order) << c.mark;
        for (int col = 0; col < 16; ++col) {
            if (col == name) continue;
            EXPECT_FALSE(heading(w, col).contains(u'↑') || heading(w, col).contains(u'↓')) << col;
        }
    }
    // A click on a data row sorts nothing.
    const QString sort = accounts::WindowState().mrs帐户->sort();
    w->msh帐户_S()->setRow(2);
    EXPECT_EQ(accounts::WindowState().mrs帐户->sort(), sort);
}

TEST_F(ListTest, RightClickPopsTheEditMenu) {
    frm医保帐户* w = openAll();
    // contextMenuAt takes a global point, so the point in the window is mapped first.
    w->contextMenuAt(w->mapToGlobal(QPoint(50, 120)));
    EXPECT_TRUE(w->mnuEdit()->isVisible());
    QStringList items;
    for (QAction* a : w->mnuEdit()->actions())
        if (a->isVisible() && !a->isSeparator()) items << a->objectName();
    EXPECT_EQ(items, (QStringList{u8("mnuEditModify"), u8("mnuEditSub"), u8("mnuEditRoll")}));
    // The popup is hidden so it does not stay open into the next test.
    w->mnuEdit()->hide();
}

TEST_F(ListTest, QuickSearchByInpatientNumber) {
    frm医保帐户* w = open();
    // The cases run in order and share state: the refused "12a" expects the filter and list left
    // by the case before it, and the blank box falls back to the two-day visit filter listing 1002
    // and 1004.
    const struct {
        const char* box;
        const char* filter;  // nullptr: refused, filter and list unchanged
        QStringList listed;
    } cases[] = {
        {"20260004", " and p.住院号=20260004", {u8("1004")}},
        {"", " and A.就诊时间>=sysdate-2 ", {u8("1002"), u8("1004")}},
        {"20260001", " and p.住院号=20260001", {u8("1001")}},
        {"12a", nullptr, {u8("1001")}},
        {" 20260002 ", " and p.住院号=20260002", {u8("1002")}},
    };
    for (const auto& c : cases) {
        // Clearing the recorder first means shown() holds only the messages of this case.
        ui->clear();
        const QString before = accounts::WindowState().mstrFilter;
        w->Txt_查住院号()->setText(u8(c.box));
        // Return in the box starts the search; blanks around a valid number are trimmed, so "
        // 20260002 " filters on 20260002.
        QTest::keyClick(w->Txt_查住院号(), Qt::Key_Return);
        if (c.filter) {
            EXPECT_EQ(accounts::WindowState().mstrFilter, u8(c.filter)) << c.box;
            EXPECT_TRUE(ui->shown().empty()) << c.box;
        } else {
            EXPECT_EQ(accounts::WindowState().mstrFilter, before);
            ASSERT_EQ(ui->shown().size(), 1u);
            EXPECT_EQ(ui->shown()[0].message.prompt, u8("住院号必须是数字！"));
            EXPECT_EQ(ui->shown()[0].message.title, u8("提示"));
        }
        EXPECT_EQ(listedPatients(w), c.listed) << c.box;
    }
}

TEST_F(ListTest, CountAndPrintCommandsFollowTheList) {
    frm医保帐户* w = openAll();
    EXPECT_EQ(w->statusText(), u8("当前共有4个医保帐户"));
    for (const char* name : {"Print", "Preview", "mnuFilePreview", "mnuFilePrint", "mnuFileExcel"})
        EXPECT_TRUE(w->action(u8(name))->isEnabled()) << name;

    // " and 1=0" matches no account, giving the empty state.
    accounts::WindowState().mstrFilter = u8(" and 1=0");
    w->refresh();
    EXPECT_EQ(w->statusText(), u8("当前共有0个医保帐户"));
    // Even with no accounts the grid keeps the heading row and one blank data row, so Rows() is 2.
    EXPECT_EQ(w->msh帐户_S()->Rows(), 2);
    for (int c = 0; c < w->msh帐户_S()->Cols(); ++c) EXPECT_EQ(cell(w, 1, c), QString()) << c;
    EXPECT_EQ(heading(w, 4), u8("姓名"));
    for (int c = 0; c < w->msh帐户_S()->Cols(); ++c)
        EXPECT_EQ(w->msh帐户_S()->FixedAlignment(c), ui::flexAlignCenterCenter) << c;
    for (const char* name : {"Print", "Preview", "mnuFilePreview", "mnuFilePrint", "mnuFileExcel"})
        EXPECT_FALSE(w->action(u8(name))->isEnabled()) << name;
    // The details of the empty row are empty.
    EXPECT_EQ(w->msh年度()->TextMatrix(2, 1), QString());
    EXPECT_EQ(w->msh身份信息()->TextMatrix(1, 1), QString());
    saveScreenshot(w, QStringLiteral("frm医保帐户-empty"));
}

TEST_F(ListTest, FontSizeAndRowColourFromTheSettings) {
    // A colour of "255" is an OLE value whose low byte is red, hence QColor(255, 0, 0); empty or
    // non-numeric settings fall back to the design font and the 3D-light system colour, and points
    // of -1 means the font is not checked.
    const struct {
        const char* size;
        const char* colour;
        double points;
        QColor even;
    } cases[] = {
        {"14", "255", 14, QColor(255, 0, 0)},
        {"", "", -1, ui::OleColor(ui::kSysColor3DLight)},
        {"abc", "x1", -1, ui::OleColor(ui::kSysColor3DLight)},  // not numbers: design values
    };
    for (const auto& c : cases) {
        // Both settings are saved before each window opens and the window is closed at the end of
        // the case, so every case starts from a fresh window.
        SavePrivateSetting(u8("保险帐户\\字体大小"), u8(c.size));
        SavePrivateSetting(u8("保险帐户\\间隔颜色"), u8(c.colour));
        frm医保帐户* w = openAll();
        ui::FlexGrid* g = w->msh帐户_S();
        if (c.points > 0) {
            EXPECT_DOUBLE_EQ(g->font().pointSizeF(), c.points) << c.size;
        }
        g->setRow(1);
        // Odd rows stay white (0xFFFFFF); only even rows take the configured colour, compared
        // after converting through OleValue.
        EXPECT_EQ(g->CellBackColor(), 0xFFFFFF) << c.colour;
        g->setRow(2);
        EXPECT_EQ(g->CellBackColor(), ui::OleValue(c.even)) << c.colour;
        closeWindow();
    }
}

TEST_F(ListTest, DetailsOfTheSelectedAccount) {
    frm医保帐户* w = openAll();
    ui::FlexGrid* g = w->msh帐户_S();
    // Column 1 of msh年度 holds the values, read by row number from 1 to 12.
    auto value = [&](int row) { return w->msh年度()->TextMatrix(row, 1); };
    // 1002: a yearly record; zero shows a blank.
    g->setRow(2);
    EXPECT_EQ(cell(w, 2, 3), u8("1002"));
    EXPECT_EQ(value(1), u8("1"));
    EXPECT_EQ(value(2), u8("1520.00"));
    EXPECT_EQ(value(3), u8("2400.00"));
    // A zero in row 11 shows as one blank, unlike row 12, which is empty.
    EXPECT_EQ(value(11), u8(" "));
    EXPECT_EQ(value(12), QString());
    // Without stored extra fields the identity grid has a heading row plus three fixed rows.
    EXPECT_EQ(w->msh身份信息()->Rows(), 4);
    EXPECT_EQ(w->msh身份信息()->TextMatrix(2, 0), u8("工作单位"));
    EXPECT_EQ(w->msh身份信息()->TextMatrix(2, 1), u8("某机械厂"));
    // 1001: no yearly record, so even the balance stays empty.
    g->setRow(1);
    // With no yearly record every row from 1 to 12 is empty, not " ".
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(value(r), QString()) << r;
    EXPECT_EQ(w->msh身份信息()->TextMatrix(2, 1), u8("市财政局"));

    // A negative figure and a lock text.
    exec("UPDATE 帐户年度信息 SET 帐户支出累计=-3.5, 住院次数累计=2, 封销信息='冻结' WHERE 病人ID=1002");
    // Moving from row 1 back to row 2 reloads the details from the changed record.
    g->setRow(2);
    EXPECT_EQ(value(1), u8("2"));
    // -3.5 is shown with two decimals, as -3.50.
    EXPECT_EQ(value(4), u8("-3.50"));
    EXPECT_EQ(value(12), u8("冻结"));
}

TEST_F(ListTest, ExtraIdentityFieldsAreOfferedColumnsOnly) {
    // The stored list is quoted and comma separated; only names found among the offered columns
    // are kept, so 'No''Such' and the entry holding a from clause are dropped, leaving 住院号 and 民族
    // in that order.
    accounts::SaveStoredFields(u8("'住院号','民族','No''Such',',P.姓名 from dual--'"));
    frm医保帐户* w = openAll();
    EXPECT_EQ(accounts::WindowState().mstr补充字段, (QStringList{u8("住院号"), u8("民族")}));
    w->msh帐户_S()->setRow(2);
    ui::FlexGrid* id = w->msh身份信息();
    // Heading row, three fixed rows, then one row per kept field: 1 + 3 + 2 = 6, with the extra
    // fields at rows 4 and 5.
    ASSERT_EQ(id->Rows(), 3 + 1 + 2);
    EXPECT_EQ(id->TextMatrix(4, 0), u8("住院号"));
    EXPECT_EQ(id->TextMatrix(4, 1), u8("20260002"));
    EXPECT_EQ(id->TextMatrix(5, 0), u8("民族"));
    EXPECT_EQ(id->TextMatrix(5, 1), QString());  // Null
}
