// The class window acts on the class it lists.  The window lists class 903
// 省医保; before the operator acts, another desk (a second connection to
// the same database) deletes the class, or deletes it and makes another
// under its number with another 名称 and the same centre, parameter and
// address.  The settings window opened from the list and the parameter
// delete are then refused with the editors' messages, nothing is written
// and the window lists what is there; left alone they write as always.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <optional>

#include "classes_fixture.h"
#include "platform/ui/listview.h"
#include "shared/dialogs/frmSet.h"

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

const char* const kClassGone = "医保类别[903]已被其他操作员删除，请刷新后重试。";
const char* const kClassChanged = "医保类别[903]已被其他操作员修改，请刷新后重试。";
const char* const kCentreChanged = "医保中心[02.xi]已被其他操作员修改，请刷新后重试。";
const char* const kAsk = "你确定要删除参数[P]吗？";

const char* const kDeleted = "kv_保险类别_delete(903)";
// Made again under its number: another 名称, the same centre, and the
// parameter and the address as the listed class held them.
const char* const kMadeAgain =
    "kv_保险类别_delete(903)\n"
    "INSERT INTO 保险类别 (序号,名称,说明,医院编码,是否固定,具有中心,是否禁止) VALUES (903,'新类别','','',0,1,0)\n"
    "INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,1,'01','dong')\n"
    "INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,2,'02','xi')\n"
    "INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,2,'P','old',1)\n"
    "INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,NULL,'服务器地址','http://old',2)";
// The centre made again under its number, holding the same parameter.
const char* const kCentreAgain = "kv_保险中心目录_delete(903,2)\n"
                                 "INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,2,'09','新中心')\n"
                                 "INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,2,'P','old',1)";

struct Row {
    const char* what;
    const char* otherDesk;  // done before the operator acts, "" nothing
    const char* message;    // "" = written
};

class ListedClassTest : public kv::test::TwoDesksTest {
protected:
    void SetUp() override {
        TwoDesksTest::SetUp();
        exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES "
                "(903,2,'P','old',1),(903,NULL,'服务器地址','http://old',2)"));
        dialogs::frmSet::setTester([](const QString&) { return true; });
    }
    void TearDown() override {
        dialogs::frmSet::setTester({});
        TwoDesksTest::TearDown();
    }

    // Class 903's stored rows: the class, its centres and its parameters.
    QStringList stored() {
        QStringList out;
        RecordsetPtr rs = db->queryNative(
            u8("SELECT '类别|'||名称 FROM 保险类别 WHERE 序号=903 "
               "UNION ALL SELECT '中心|'||序号||'|'||编码||'|'||名称 FROM 保险中心目录 WHERE 险类=903 "
               "UNION ALL SELECT '参数|'||coalesce(中心,'')||'|'||参数名||'|'||参数值 FROM 保险参数 WHERE 险类=903 "
               "ORDER BY 1"));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        return out;
    }
    static QStringList classesListed(frm医保类别* w) {
        QStringList out;
        for (int i = 0; i < w->lvwKind_S()->count(); ++i) out << w->lvwKind_S()->text(i);
        return out;
    }
    QStringList classesStored() {
        QStringList out;
        RecordsetPtr rs = db->queryNative(u8("SELECT 名称 FROM 保险类别 WHERE 序号=903"));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        return out;
    }

    // The toolbar's 参数 button, clicked: the settings window opens, the
    // operator types an address over the one shown and clicks 确定.  With
    // `realBoxes`, what 确定 shows comes through the real boxes, answered by
    // Enter, their texts there.
    void saveAddressFromTheList(frm医保类别* w, const QString& typed, QStringList* realBoxes = nullptr) {
        onDialog<dialogs::frmSet>(u8("frmSet"), [typed, realBoxes](dialogs::frmSet& d) {
            kv::test::click(d.txtServer());
            d.txtServer()->selectAll();
            QTest::keyClicks(d.txtServer(), typed);
            {
                std::optional<kv::test::RealBoxes> real;
                if (realBoxes) real.emplace(Qt::Key_Return);
                kv::test::click(d.cmdOK());
                if (real) *realBoxes = real->prompts();
            }
            if (d.isVisible()) d.reject();
        });
        kv::test::click(w->tbrThis()->widgetForAction(w->button(QStringLiteral("Parameter"))));
    }
    // 删除 on parameter P's row: a click on the row, the Delete key.
    static void deleteParameterP(frm医保类别* w) {
        kv::test::clickCell(w->msh参数(), 1, 0);
        QTest::keyClick(w->msh参数(), Qt::Key_Delete);
    }
};

}  // namespace

TEST_F(ListedClassTest, TheSettingsWindowSavesOnlyForTheClassTheListShows) {
    const Row rows[] = {
        {"left alone", "", ""},
        {"deleted", kDeleted, kClassGone},
        {"deleted and made again under its number", kMadeAgain, kClassChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        frm医保类别* w = openAtXi();
        otherDesk(row.otherDesk);
        const QStringList afterOther = stored();
        ui->clear();
        comlib::traceSink().clear();
        saveAddressFromTheList(w, QStringLiteral("http://new"));
        if (*row.message) {
            EXPECT_EQ(ui->prompts(), QStringList{u8(row.message)});
            EXPECT_EQ(stored(), afterOther);  // nothing written
            EXPECT_TRUE(calls().isEmpty()) << calls().join(u' ').toStdString();
        } else {
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u' ').toStdString();
            EXPECT_EQ(scalar(u8("SELECT 参数值 FROM 保险参数 WHERE 险类=903 AND 参数名='服务器地址'")).toText(),
                      QStringLiteral("http://new"));
        }
        // The window lists what is there.
        EXPECT_EQ(classesListed(w), classesStored());
        EXPECT_EQ(db->transactionLevel(), 0);
        delete frm医保类别::instance();
        TearDown();
    }
}

TEST_F(ListedClassTest, TheParameterDeleteDeletesOnlyUnderTheClassAndCentreTheListShows) {
    const Row rows[] = {
        {"left alone", "", ""},
        {"class deleted", kDeleted, kClassGone},
        {"class deleted and made again under its number", kMadeAgain, kClassChanged},
        {"centre deleted and made again under its number", kCentreAgain, kCentreChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        frm医保类别* w = openAtXi();
        otherDesk(row.otherDesk);
        const QStringList afterOther = stored();
        ui->clear();
        ui->answer(ui::vbYes, u8(kAsk));
        deleteParameterP(w);
        QStringList expected{u8(kAsk)};
        if (*row.message) {
            expected << u8(row.message);
            EXPECT_EQ(stored(), afterOther);  // nothing deleted
        } else {
            EXPECT_FALSE(stored().contains(u8("参数|2|P|old")));
            EXPECT_EQ(stored().size(), afterOther.size() - 1);
        }
        EXPECT_EQ(ui->prompts(), expected);
        EXPECT_EQ(classesListed(w), classesStored());
        EXPECT_EQ(db->transactionLevel(), 0);
        delete frm医保类别::instance();
        TearDown();
    }
}

// The refusals through the real message boxes, each answered by Enter as
// the operator answers it: the delete's question by its default 是, the
// refusal by 确定.
TEST_F(ListedClassTest, TheRefusalsComeThroughTheRealBoxes) {
    struct Message {
        const char* what;
        const char* otherDesk;
        bool settings;  // the settings window's save, else the parameter delete
        QStringList boxes;
    };
    const Message messages[] = {
        {"settings, class deleted", kDeleted, true, {u8(kClassGone)}},
        {"settings, class made again", kMadeAgain, true, {u8(kClassChanged)}},
        {"parameter delete, class deleted", kDeleted, false, {u8(kAsk), u8(kClassGone)}},
        {"parameter delete, class made again", kMadeAgain, false, {u8(kAsk), u8(kClassChanged)}},
        {"parameter delete, centre made again", kCentreAgain, false, {u8(kAsk), u8(kCentreChanged)}},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.what);
        SetUp();
        frm医保类别* w = openAtXi();
        otherDesk(m.otherDesk);
        const QStringList afterOther = stored();
        QStringList boxes;
        if (m.settings) {
            saveAddressFromTheList(w, QStringLiteral("http://new"), &boxes);
        } else {
            kv::test::RealBoxes real(Qt::Key_Return);
            deleteParameterP(w);
            boxes = real.prompts();
        }
        EXPECT_EQ(boxes, m.boxes);
        EXPECT_EQ(stored(), afterOther);
        EXPECT_EQ(classesListed(w), classesStored());
        delete frm医保类别::instance();
        TearDown();
    }
}
