// Two desks on one class: a delete confirmed after its question deletes only
// what the question was about.  Between the question and 是 the other desk
// (a second connection to the same database) deletes, makes again under the
// same number, renames or changes the class, the centre or the parameter;
// the delete is then refused naming it ("…已被其他操作员删除…" when its number
// is gone, "…已被其他操作员修改…" when it is there but not as listed), nothing
// is deleted and the window shows what is there.  Untouched, it deletes as
// it always did.
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>

#include <QDateTime>

#include "classes_fixture.h"
#include "platform/core/process.h"
#include "platform/ui/listview.h"
#include "shared/trace/callclaims.h"

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

enum class Command { Class, Centre, Parameter };

struct Case {
    const char* name;
    Command command;
    const char* otherDesk;  // call texts or statements, one a line, on the other desk's connection
    const char* message;    // "" = deleted
};

const char* const kClassDeleted = "医保类别[903]已被其他操作员删除，请刷新后重试。";
const char* const kClassChanged = "医保类别[903]已被其他操作员修改，请刷新后重试。";
const char* const kCentreDeleted = "医保中心[02]已被其他操作员删除，请刷新后重试。";
const char* const kCentreChanged = "医保中心[02]已被其他操作员修改，请刷新后重试。";
const char* const kParameterDeleted = "参数[P]已被其他操作员删除，请刷新后重试。";
const char* const kParameterChanged = "参数[P]已被其他操作员修改，请刷新后重试。";

const Case kCases[] = {
    {"class untouched", Command::Class, "", ""},
    {"class deleted", Command::Class, "kv_保险类别_delete(903)", kClassDeleted},
    {"class made again", Command::Class,
     "kv_保险类别_delete(903)\n"
     "kv_保险类别_Insert(903,'新类别','','',1,0)\n"
     "kv_保险中心目录_Insert(903,1,'01','新中心')\n"
     "INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,1,'NEWP','1',1)\n"
     "INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (903,1,1,'新档',0,0)",
     kClassChanged},
    {"class renamed", Command::Class, "kv_保险类别_Update(903,'改名','说明','H903',0)", kClassChanged},

    {"centre untouched", Command::Centre, "", ""},
    {"centre deleted", Command::Centre, "kv_保险中心目录_delete(903,2)", kCentreDeleted},
    {"centre made again", Command::Centre,
     "kv_保险中心目录_delete(903,2)\n"
     "kv_保险中心目录_Insert(903,2,'09','新中心')\n"
     "INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (903,2,1,'甲',0,500)\n"
     "INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (903,2,2,'乙',500,0)\n"
     "INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,2,'NEWP','1',2)",
     kCentreChanged},
    {"centre renamed", Command::Centre, "kv_保险中心目录_Update(903,2,'02','西区')", kCentreChanged},
    {"centre recoded", Command::Centre, "kv_保险中心目录_Update(903,2,'03','xi')", kCentreChanged},
    {"centre's class renamed", Command::Centre, "kv_保险类别_Update(903,'改名','说明','H903',0)", kClassChanged},

    {"parameter untouched", Command::Parameter, "", ""},
    {"parameter deleted", Command::Parameter, "DELETE FROM 保险参数 WHERE 险类=903 AND 参数名='P'", kParameterDeleted},
    {"parameter saved with another value", Command::Parameter,
     "UPDATE 保险参数 SET 参数值='new' WHERE 险类=903 AND 参数名='P'", kParameterChanged},
    {"parameter moved to another centre", Command::Parameter,
     "UPDATE 保险参数 SET 中心=1 WHERE 险类=903 AND 参数名='P'", kParameterChanged},
    {"parameter made again", Command::Parameter,
     "DELETE FROM 保险参数 WHERE 险类=903 AND 参数名='P'\n"
     "INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,2,'P','other',5)",
     kParameterChanged},
};

// The operator's answers: 是 to the delete's question, once the other desk
// has acted; 确定 to anything else.
struct OtherDeskAtQuestion : ui::MessageService {
    std::function<void()> otherDesk;
    QStringList asked;
    int msgBox(const ui::Message& m, QWidget*) override {
        asked << m.prompt;
        if (!m.prompt.startsWith(QStringLiteral("你确"))) return ui::vbOK;
        otherDesk();
        return ui::vbYes;
    }
    std::optional<QString> inputBox(const ui::InputRequest&, QWidget*) override { return std::nullopt; }
    int execDialog(QDialog&) override { return 0; }
};

class DeletesTest : public kv::test::TwoDesksTest {
protected:
    void SetUp() override {
        TwoDesksTest::SetUp();
        exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (903,2,'P','old',1),(903,1,'Q','q',2)"));
    }

    // Everything of class 903 that is stored.
    QStringList stored() {
        QStringList out;
        RecordsetPtr rs = db->queryNative(
            u8("SELECT '类别|'||序号||'|'||名称 FROM 保险类别 WHERE 序号=903 "
               "UNION ALL SELECT '中心|'||序号||'|'||编码||'|'||名称 FROM 保险中心目录 WHERE 险类=903 "
               "UNION ALL SELECT '费用档|'||中心||'|'||档次||'|'||名称 FROM 保险费用档 WHERE 险类=903 "
               "UNION ALL SELECT '参数|'||coalesce(中心,'')||'|'||参数名||'|'||参数值 FROM 保险参数 WHERE 险类=903 "
               "ORDER BY 1"));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
        return out;
    }
    // 删除 as the operator gives it: the toolbar's button for the class, the
    // centre menu's item for the centre, the Delete key on the parameter's
    // row for the parameter.
    void pressDelete(frm医保类别* w, Command command) {
        switch (command) {
        case Command::Class:
            kv::test::click(w->tbrThis()->widgetForAction(w->button(QStringLiteral("Delete"))));
            break;
        case Command::Centre:
            w->action(QStringLiteral("mnuCenterDelete"))->trigger();
            break;
        case Command::Parameter:
            kv::test::clickCell(w->msh参数(), 1, 0);
            QTest::keyClick(w->msh参数(), Qt::Key_Delete);
            break;
        }
    }
    // What the window lists: its classes, its centres and the parameters of
    // the centre chosen.
    static QString listed(frm医保类别* w) {
        QStringList classes, centres, parameters;
        for (int i = 0; i < w->lvwKind_S()->count(); ++i) classes << w->lvwKind_S()->text(i);
        for (int i = 0; i < w->cmb中心()->count(); ++i) centres << w->cmb中心()->itemText(i);
        for (int r = 1; r < w->msh参数()->Rows(); ++r)
            if (!w->msh参数()->TextMatrix(r, 0).isEmpty())
                parameters << w->msh参数()->TextMatrix(r, 0) + u'=' + w->msh参数()->TextMatrix(r, 1);
        return classes.join(u',') + u'|' + centres.join(u',') + u'|' + parameters.join(u',');
    }
    // The same as stored.
    QString storedListing(frm医保类别* w) {
        const auto column = [this](const QString& sql, const std::vector<Variant>& binds = {}) {
            QStringList out;
            RecordsetPtr rs = db->queryNative(sql, binds);
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->value(0).toText();
            return out.join(u',');
        };
        return column(u8("SELECT 名称 FROM 保险类别 WHERE 序号=903")) + u'|' +
               column(u8("SELECT 编码||'.'||名称 FROM 保险中心目录 WHERE 险类=903 ORDER BY 序号")) + u'|' +
               column(u8("SELECT 参数名||'='||参数值 FROM 保险参数 WHERE 险类=903 AND (中心=? OR 中心 IS NULL) "
                         "ORDER BY 序号"),
                      {Variant(qlonglong(w->chosenCentre()))});
    }
};

}  // namespace

TEST_F(DeletesTest, ADeleteDeletesOnlyWhatItsQuestionWasAbout) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        frm医保类别* w = openAtXi();
        const QStringList before = stored();
        QStringList afterOther;
        OtherDeskAtQuestion answers;
        answers.otherDesk = [&] {
            EXPECT_FALSE(db->holdsWriteTransaction());
            otherDesk(c.otherDesk);
            afterOther = stored();
        };
        {
            const ui::ServiceGuard answering(&answers);
            pressDelete(w, c.command);
        }
        ASSERT_FALSE(answers.asked.isEmpty());
        EXPECT_TRUE(answers.asked.front().startsWith(QStringLiteral("你确"))) << answers.asked.front().toStdString();
        EXPECT_EQ(db->transactionLevel(), 0);
        if (*c.message) {
            EXPECT_EQ(answers.asked.mid(1), QStringList{u8(c.message)});
            EXPECT_EQ(stored(), afterOther);  // nothing deleted
            EXPECT_EQ(listed(w), storedListing(w));  // the window shows what is there now
        } else {
            EXPECT_EQ(answers.asked.size(), 1) << answers.asked.join(u' ').toStdString();
            QStringList gone;
            for (const QString& row : before)
                if (!stored().contains(row)) gone << row;
            switch (c.command) {
            case Command::Class:
                EXPECT_TRUE(stored().isEmpty()) << stored().join(u' ').toStdString();
                break;
            case Command::Centre:
                EXPECT_EQ(gone, QStringList({u8("中心|2|02|xi"), u8("参数|2|P|old"), u8("费用档|2|1|低"),
                                             u8("费用档|2|2|高")}));
                break;
            case Command::Parameter:
                EXPECT_EQ(gone, QStringList{u8("参数|2|P|old")});
                break;
            }
        }
        delete frm医保类别::instance();
        TearDown();
    }
}

// A class is not deleted while a desk's remote call about it stands (its
// claim: an item's match of the class, the class's disease-match batch):
// refused with the message, nothing deleted, the window as it was.  Once
// the claim has ended the delete goes through.  A claim of another class,
// or one whose desk is gone, does not hold the class (the dead one is
// removed).
TEST_F(DeletesTest, AClassIsNotDeletedWhileACallAboutItStands) {
    struct Row {
        const char* name;
        const char* family;
        const char* key;
        bool live;     // held by a live attempt (else a row of a desk of this machine that is gone)
        bool refused;
    };
    const Row rows[] = {
        {"an item's match of the class", "项目匹配", "903|201", true, true},
        {"the class's disease-match batch", "病种对码", "903", true, true},
        {"an item's match of another class", "项目匹配", "9031|201", true, false},
        {"another class's batch", "病种对码", "9030", true, false},
        {"an item's match of the class, its desk gone", "项目匹配", "903|201", false, false},
    };
    const QString busy = u8("医保类别[903]正由其他操作员上传对码，请稍后再试。");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        frm医保类别* w = openAtXi();
        const callclaims::Object object{u8(row.family), u8(row.key)};
        callclaims::Claim claim;
        if (row.live) {
            // The other desk claims as its save does.
            gcnOracle = other;
            ASSERT_EQ(callclaims::claim(claim, object, {}), callclaims::Outcome::Claimed);
            gcnOracle = db;
        } else {
            other->execute(u8("INSERT INTO 医保调用占用 (对象类别, 对象, 主机, 进程, 进程启动, 时间, 令牌) VALUES "
                              "('%1', '%2', '%3', 999999999, '1700000000000', '%4', 'killed')")
                               .arg(u8(row.family), u8(row.key), currentProcess().host,
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        }
        const QStringList before = stored();
        const QString listedBefore = listed(w);
        OtherDeskAtQuestion answers;
        answers.otherDesk = [] {};
        {
            const ui::ServiceGuard answering(&answers);
            pressDelete(w, Command::Class);
        }
        EXPECT_EQ(db->transactionLevel(), 0);
        if (row.refused) {
            EXPECT_EQ(answers.asked.mid(1), QStringList{busy});
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(listed(w), listedBefore);
            // The call's attempt ends: the delete goes through.
            gcnOracle = other;
            claim.release();
            gcnOracle = db;
            answers.asked.clear();
            {
                const ui::ServiceGuard answering(&answers);
                pressDelete(w, Command::Class);
            }
        }
        EXPECT_EQ(answers.asked.size(), 1) << answers.asked.join(u' ').toStdString();
        EXPECT_TRUE(stored().isEmpty()) << stored().join(u' ').toStdString();
        EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 医保调用占用 WHERE 对象类别=? AND 对象=?"),
                        {Variant(u8(row.family)), Variant(u8(row.key))}),
                  row.live && !row.refused ? 1 : 0);
        gcnOracle = other;
        claim.release();
        gcnOracle = db;
        delete frm医保类别::instance();
        TearDown();
    }
}

// The question and the refusal through the real message boxes, answered by
// keys: Enter on the question's default 是, Enter on the refusal's 确定.
TEST_F(DeletesTest, ARefusalComesThroughTheRealBoxes) {
    frm医保类别* w = openAtXi();
    QStringList boxes;
    QPointer<QMessageBox> last;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last || !box->isVisible()) return;
        last = box;
        boxes << box->text();
        if (boxes.size() == 1) otherDesk("UPDATE 保险参数 SET 参数值='new' WHERE 险类=903 AND 参数名='P'");
        QTest::keyClick(box, Qt::Key_Return);
    });
    watcher.start(10);
    {
        const ui::ServiceGuard realBoxes(nullptr);
        pressDelete(w, Command::Parameter);
    }
    watcher.stop();
    EXPECT_EQ(boxes, QStringList({u8("你确定要删除参数[P]吗？"), u8(kParameterChanged)}));
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险参数 WHERE 险类=903 AND 参数名='P' AND 参数值='new'")), 1);
    EXPECT_EQ(w->msh参数()->TextMatrix(1, 1), QStringLiteral("new"));
}
