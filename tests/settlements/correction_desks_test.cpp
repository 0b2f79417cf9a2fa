// Two cashiers correct on one database.  Desk A opens a correction from the
// settlement records window (1605 → 校正结算结果); while its dialog is open
// desk B, on a connection of its own, corrects the same checkout, removes
// its check rows, spends the deposit balance, ties a deposit the dialog
// offers to another checkout or uses up a remainder.  A's 确定 is refused
// with the message, writes nothing and leaves B's rows as they stand; A's
// window shows the payment lines as B left them.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <ostream>

#include "checkout/frmMedicareReckoning.h"
#include "platform/comlib/comlib.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "settlements/frmMedicareBalance.h"
#include "settlements/frm医保结算.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {
namespace {

using settlements::frm医保结算;

// The correction dialog A or B works: its grid, its in-cell editor.
struct Dialog {
    QDialog& d;
    ui::FlexGrid* grid(const char* name) const { return d.findChild<ui::FlexGrid*>(QString::fromUtf8(name)); }
    QLineEdit* box(const char* name) const { return d.findChild<QLineEdit*>(QString::fromUtf8(name)); }
    QPushButton* ok() const { return d.findChild<QPushButton*>(QStringLiteral("cmdOK")); }
    // The outpatient grid is mshBalance (editor txtTmp), the inpatient
    // deposit grid mshDeposit (editor txtMoney).
    QLineEdit* editor() const {
        QLineEdit* e = box("txtTmp");
        return e ? e : box("txtMoney");
    }
    // Types into a cell as the cashier does: the first key on the grid
    // opens the editor, the rest go to it, Enter commits.
    void type(const char* gridName, int row, int col, const QString& text) const {
        ui::FlexGrid* g = grid(gridName);
        clickCell(g, row, col);
        typeText(g, text.left(1));
        typeText(editor(), text.mid(1));
        press(editor(), Qt::Key_Return);
    }
    // The row of a grid whose column holds the text.
    int row(const char* gridName, int col, const QString& text) const {
        ui::FlexGrid* g = grid(gridName);
        for (int r = 1; r < g->Rows(); ++r)
            if (g->TextMatrix(r, col) == text) return r;
        ADD_FAILURE() << "no row " << text.toStdString();
        return 1;
    }
};

class CorrectionDesks : public ::testing::Test {
public:  // the cases' lambdas play desk B through it
    void SetUp() override {
        files = std::make_unique<SharedHostFile>();
        deskA = files->first;
        deskB = files->openDesk();
        gcnOracle = deskA;
        CreateServiceComponents();
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        gstrSysName = QStringLiteral("医保测试");
        glngSys = 100;
        deskA->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
    }
    void TearDown() override {
        ui::Forms::unloadAll();
        QApplication::processEvents();
        comlib::setErrPolicy({});
        gcnOracle.reset();
        deskB.reset();
        deskA.reset();
        files.reset();
    }

    // Everything a correction writes, as desk B reads it.
    QStringList written() {
        QStringList out;
        for (const char* sql :
             {"SELECT 'P',ID,NO,记录性质,记录状态,结算方式,金额,冲预交,结帐ID,结算号码 FROM 病人预交记录 ORDER BY ID",
              "SELECT 'K',结帐ID,结算方式,金额 FROM 医保核对表 ORDER BY 结帐ID,结算方式",
              "SELECT 'F',结帐ID,NO,实收金额 FROM 门诊费用记录 WHERE 附加标志=9 UNION ALL "
              "SELECT 'F',结帐ID,NO,实收金额 FROM 住院费用记录 WHERE 附加标志=9",
              "SELECT 'B',病人ID,预交余额,费用余额 FROM 病人余额 ORDER BY 病人ID",
              "SELECT 'C',ID,缴款,找补 FROM 病人结帐记录 ORDER BY ID",
              "SELECT 'N',项目序号,最大号码 FROM 号码控制表 ORDER BY 项目序号"}) {
            RecordsetPtr rs = deskB->queryNative(QString::fromUtf8(sql));
            if (rs->recordCount() == 0) continue;
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                QStringList f;
                for (int i = 0; i < rs->fieldCount(); ++i)
                    f << (rs->value(i).isNothing() ? QStringLiteral("NULL") : rs->value(i).toText());
                out << f.join(u'|');
            }
        }
        return out;
    }

    // Desk B's own correction of the checkout in its own dialog (the other
    // twin: desk A's is open), confirmed after `edit`.
    void correctOnDeskB(int tab, long checkout, const std::function<void(const Dialog&)>& edit) {
        gcnOracle = deskB;
        ui->dialog(QString(), [&](QDialog& d) {
            d.show();
            QApplication::processEvents();
            const Dialog b{d};
            edit(b);
            click(b.ok());
            return 0;
        });
        const bool saved = tab == 1 ? settlements::frmMedicareBalance::v9().ShowMeFromOut(nullptr, checkout)
                                    : checkout::frmMedicareReckoning::v9().ShowMeFromOut(nullptr, checkout);
        EXPECT_TRUE(saved);
        gcnOracle = deskA;
    }

    std::unique_ptr<SharedHostFile> files;
    std::shared_ptr<SqliteConnection> deskA, deskB;
    TempSettings settings;
    ScriptedUi ui;
};

const auto untouched = [](const Dialog&) {};

TEST_F(CorrectionDesks, ASaveOverWhatAnotherDeskChangedIsRefused) {
    const QString corrected5001 = u8("结帐单[5001]的结算结果已由其他操作员校正，请刷新后重试。");
    const QString corrected6001 = u8("结帐单[6001]的结算结果已由其他操作员校正，请刷新后重试。");
    // A free deposit of 赵六 that the inpatient dialog offers.
    const QString freeDeposit = QStringLiteral(
        "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 科室ID, 记录性质, 记录状态, 结算方式, 金额, 收款时间, 操作员姓名) "
        "VALUES (40, 'Y0000007', 1004, 1, 21, 1, 1, '现金', 100, '2000-01-01 00:00:00', '操作员')");
    const auto tieFreeDeposit = [](const Dialog& a) { a.type("mshDeposit", a.row("mshDeposit", 0, u8("40")), 5, u8("100")); };
    struct Case {
        const char* what;
        int tab;        // 1 收费, 2 结算
        long checkout;  // the selected record
        QString before;  // native SQL before desk A opens
        std::function<void(CorrectionDesks&)> other;  // desk B, while A's dialog is open
        std::function<void(const Dialog&)> edit;       // desk A's work before 确定
        QString refusal;                               // "" = A's correction is saved
        bool refreshed = false;                        // A's window then shows B's corrected lines
    };
    const Case cases[] = {
        {"收费: both desks untouched", 1, 5001, {},
         [](CorrectionDesks& t) { t.correctOnDeskB(1, 5001, untouched); }, untouched, corrected5001, true},
        {"收费: the other desk untouched, this desk types 5 into 支票", 1, 5001, {},
         [](CorrectionDesks& t) { t.correctOnDeskB(1, 5001, untouched); },
         [](const Dialog& a) { a.type("mshBalance", a.row("mshBalance", 0, u8("支票")), 1, u8("5")); }, corrected5001,
         true},
        {"收费: the other desk types 5 into 支票, this desk untouched", 1, 5001, {},
         [](CorrectionDesks& t) {
             t.correctOnDeskB(1, 5001, [](const Dialog& b) {
                 b.type("mshBalance", b.row("mshBalance", 0, u8("支票")), 1, u8("5"));
             });
         },
         untouched, corrected5001, true},
        {"收费: the other desk removed the check rows", 1, 5001, {},
         [](CorrectionDesks& t) { t.deskB->execNative(u8("DELETE FROM 医保核对表 WHERE 结帐ID=5001")); }, untouched,
         corrected5001},
        {"收费: the deposit balance spent, this desk offsets 20", 1, 5001, {},
         [](CorrectionDesks& t) { t.deskB->execNative(u8("UPDATE 病人余额 SET 预交余额=0 WHERE 病人ID=1003")); },
         [](const Dialog& a) {
             QLineEdit* box = a.box("txt预交冲款");
             click(box);
             box->selectAll();
             typeText(box, QStringLiteral("20"));
             click(a.grid("mshBalance"));
         },
         u8("病人[王五]的预交余额已被其他操作员修改，请刷新后重试。")},
        {"收费: the deposit balance spent, this desk's offset as it was", 1, 5001, {},
         [](CorrectionDesks& t) { t.deskB->execNative(u8("UPDATE 病人余额 SET 预交余额=0 WHERE 病人ID=1003")); },
         untouched, QString()},
        {"收费: the deposit balance spent, the offset the charge holds kept", 1, 5001,
         u8("UPDATE 病人预交记录 SET 冲预交=3.5 WHERE ID=2;"
            "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) "
            "VALUES (60, 'M0000001', 1003, 11, 1, '个人帐户', 20, 5001)"),
         [](CorrectionDesks& t) { t.deskB->execNative(u8("UPDATE 病人余额 SET 预交余额=0 WHERE 病人ID=1003")); },
         untouched, QString()},
        {"结算: both desks untouched", 2, 6001, {},
         [](CorrectionDesks& t) { t.correctOnDeskB(2, 6001, untouched); }, untouched, corrected6001, true},
        {"结算: the other desk untouched, this desk offsets less", 2, 6001, {},
         [](CorrectionDesks& t) { t.correctOnDeskB(2, 6001, untouched); },
         [](const Dialog& a) { a.type("mshDeposit", 1, 5, u8("500")); }, corrected6001, true},
        {"结算: a free deposit tied to another checkout", 2, 6001, freeDeposit,
         [](CorrectionDesks& t) {
             t.deskB->executeProcedure(
                 u8("kv_住院收费结算_Update(6000,'现金|-500| ','10|Y0000005|400|1||40|Y0000007|100|1',0,'')"));
         },
         tieFreeDeposit, u8("预交单[Y0000007]已被其他操作员修改，请刷新后重试。")},
        {"结算: part of a free deposit's balance spent by another checkout", 2, 6001, freeDeposit,
         [](CorrectionDesks& t) {
             t.deskB->executeProcedure(
                 u8("kv_住院收费结算_Update(6000,'现金|-430| ','10|Y0000005|400|1||40|Y0000007|30|1',0,'')"));
         },
         tieFreeDeposit, u8("预交单[Y0000007]已被其他操作员修改，请刷新后重试。")},
        {"结算: the remainder raised while another checkout took back what it had left", 2, 6001,
         u8("UPDATE 病人预交记录 SET 冲预交=100 WHERE ID=10"),
         [](CorrectionDesks& t) {
             t.deskB->executeProcedure(u8("kv_住院收费结算_Update(6000,'现金|-400| ','10|Y0000005|400|1',0,'')"));
         },
         [](const Dialog& a) { a.type("mshDeposit", a.row("mshDeposit", 1, u8("Y0000005")), 5, u8("900")); },
         u8("预交单[Y0000005]已有400.00被其他结帐单使用，本次最多冲预交600.00，请刷新后重新输入。")},
        // Another desk's work on a deposit only: the refusal names the deposit,
        // not a correction nobody made.
        {"结算: another desk tied a free deposit to this checkout", 2, 6001, freeDeposit,
         [](CorrectionDesks& t) {
             t.deskB->execNative(u8("UPDATE 病人预交记录 SET 结帐ID=6001, 冲预交=100 WHERE ID=40"));
         },
         untouched, u8("预交单[Y0000007]已被其他操作员修改，请刷新后重试。")},
        {"结算: another desk changed what this checkout holds of its deposit", 2, 6001, {},
         [](CorrectionDesks& t) { t.deskB->execNative(u8("UPDATE 病人预交记录 SET 冲预交=250 WHERE ID=9")); },
         untouched, u8("预交单[Y0000004]已被其他操作员修改，请刷新后重试。")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        if (!k.before.isEmpty()) deskA->execScript(k.before);
        settlements::frm医保结算::ShowForm(nullptr, 697);
        QApplication::processEvents();
        frm医保结算* w = frm医保结算::instance();
        ASSERT_NE(w, nullptr);
        if (k.tab == 2) w->selectTab(2);
        ASSERT_EQ(w->msh记录_S()->TextMatrix(1, 0), QString::number(k.checkout));

        QStringList afterOther;
        ui->clear();
        ui->dialog(QString(), [&](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            k.other(*this);
            afterOther = written();
            const Dialog a{d};
            k.edit(a);
            click(a.ok());
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
        EXPECT_TRUE(ui->allAnswersUsed());
        QStringList prompts = ui->prompts();
        if (k.refusal.isEmpty()) {
            EXPECT_EQ(prompts, QStringList{u8("结算结果校正成功！")});
            EXPECT_TRUE(written().contains(u8("B|1003|0|0")));  // the balance as the other desk left it
            continue;
        }
        EXPECT_EQ(prompts, QStringList{k.refusal});
        EXPECT_EQ(written(), afterOther);
        if (k.refreshed) {
            QStringList methods;
            for (int r = 1; r < w->msh预交()->Rows(); ++r) methods << w->msh预交()->TextMatrix(r, 0);
            EXPECT_TRUE(methods.contains(u8("统筹金额"))) << methods.join(u',').toStdString();
        }
    }
}

// The worked checkout 6001 corrected from the records window by one desk:
// it opens with what the checkout holds, the cash refund of 390 kept and 50
// to take now; 50 tendered, no change; only the difference is written.
TEST_F(CorrectionDesks, TheWorkedCheckoutThroughTheRecordsWindow) {
    settlements::frm医保结算::ShowForm(nullptr, 697);
    QApplication::processEvents();
    frm医保结算* w = frm医保结算::instance();
    ASSERT_NE(w, nullptr);
    w->selectTab(2);
    ASSERT_EQ(w->msh记录_S()->TextMatrix(1, 0), QStringLiteral("6001"));
    const QStringList before = written();
    ui->clear();
    ui->dialog(QString(), [&](QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        const Dialog a{d};
        ui::FlexGrid* deposits = a.grid("mshDeposit");
        QStringList offsets;
        for (int r = 1; r < deposits->Rows(); ++r)
            offsets << deposits->TextMatrix(r, 1) + u'|' + deposits->TextMatrix(r, 5);
        EXPECT_EQ(offsets, (QStringList{u8("Y0000005|600.00"), u8("Y0000004|300.00")}));
        ui::FlexGrid* money = a.grid("mshMoney");
        EXPECT_EQ(money->TextMatrix(a.row("mshMoney", 0, u8("现金")), 1), QStringLiteral("-340.00"));
        EXPECT_EQ(a.box("txtMargin")->text(), QStringLiteral("0.00"));
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lbl本次现金"))->text(), u8("本次现金应收：50.00"));
        QLineEdit* cash = a.box("txt缴款");
        click(cash);
        cash->selectAll();
        typeText(cash, QStringLiteral("50"));
        EXPECT_EQ(a.box("txt找补")->text(), QStringLiteral("0.00"));
        click(a.ok());
        return d.result();
    });
    w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
    EXPECT_EQ(ui->prompts(), QStringList{u8("结算结果校正成功！")});
    const QStringList after = written();
    QStringList gone, added;
    for (const QString& r : before)
        if (!after.contains(r)) gone << r;
    for (const QString& r : after)
        if (!before.contains(r)) added << r;
    // The check rows go, 缴款 and 找补 are this correction's; every line stays
    // and three are added: the cash taken now and the pooled fund under the
    // centre's method.
    EXPECT_EQ(gone, (QStringList{u8("K|6001|医保帐户|200"), u8("K|6001|统筹金额|1450"), u8("C|6001|NULL|NULL")}));
    EXPECT_EQ(added, (QStringList{u8("P|17|J0000001|2|1|现金|NULL|50|6001|NULL"),
                                  u8("P|18|J0000001|2|1|统筹金额|NULL|1450|6001|NULL"),
                                  u8("P|19|J0000001|2|1|统筹支付|NULL|-1500|6001|NULL"), u8("C|6001|50|0")}));
}

// Another program holds the host's write lock while the cashier opens
// 校正结算结果: the opening only reads (the save checks again in its own
// unit), so the dialog comes without waiting for the lock and nothing is
// asked.  A claim row of a desk that is gone stays for the next claim.
TEST_F(CorrectionDesks, TheCorrectionOpensWhileAnotherProgramHoldsTheWriteLock) {
    settlements::frm医保结算::ShowForm(nullptr, 697);
    QApplication::processEvents();
    frm医保结算* w = frm医保结算::instance();
    ASSERT_NE(w, nullptr);
    w->selectTab(2);
    ASSERT_EQ(w->msh记录_S()->TextMatrix(1, 0), QStringLiteral("6001"));
    deskB->execNative(u8("INSERT INTO 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) VALUES "
                         "('结帐单','6001','另一台',4321,'1','2000-01-01 00:00:00','gone')"));
    comlib::setErrPolicy({});  // a failure would be asked in the scripted box
    ui->clear();
    bool opened = false;
    ui->dialog(QString(), [&](QDialog& d) {
        opened = true;
        return d.result();
    });
    // The other program: a lock of its own (the desks' statements wait 5 s
    // for it).
    deskB->beginTrans();
    deskB->execute(u8("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1001"));
    QElapsedTimer clock;
    clock.start();
    w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
    const qint64 ms = clock.elapsed();
    deskB->rollbackTrans();
    EXPECT_TRUE(opened) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_LT(ms, 5000) << "the opening waited for the lock";
    RecordsetPtr rs = deskB->queryNative(u8("SELECT COUNT(*) FROM 医保调用占用"));
    rs->moveFirst();
    EXPECT_EQ(rs->value(0).toLong(), 1);
}

// 王五's free deposit Y0000003 (200) serves his outpatient charge 5001 and
// his inpatient checkout 6100; together they never use more of it than was
// paid in, whichever dialog saves first and whether the other is open
// meanwhile.
class DepositOverBothDialogs : public CorrectionDesks {
public:
    void SetUp() override {
        CorrectionDesks::SetUp();
        deskA->execScript(u8(R"SQL(
INSERT INTO 病案主页 (病人ID, 主页ID, 险类) VALUES (1003, 1, 697);
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 主页ID, 操作员姓名, 收费时间, 记录状态) VALUES (6100, 'J0000100', 1003, 1, '操作员', '2026-03-10 09:00:00', 1);
INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID, 收费细目ID, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 附加标志)
  VALUES (9001, 'Z0000100', 1, 2, 1, 2, 1003, 1, 106, 1, 500, 500, 500, 6100, 0);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID, 收款时间, 操作员姓名) VALUES
  (90, 'J0000100', 1003, 1, 2, 1, '统筹支付', 300, 6100, '2026-03-10 09:00:00', '操作员'),
  (91, 'J0000100', 1003, 1, 2, 1, '现金', 200, 6100, '2026-03-10 09:00:00', '操作员');
INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 校正) VALUES (2, 6100, 697, 1003, 500, 1);
INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (6100, '统筹金额', 300);
)SQL"));
    }
    // Desk B's outpatient offset of 20 on 5001, its inpatient offset of 200
    // on 6100.
    void outpatientOffsetOnDeskB() { correctOnDeskB(1, 5001, offsetTwenty); }
    void inpatientOffsetOnDeskB() { correctOnDeskB(2, 6100, takeWholeDeposit); }
    // What is left of 王五's deposits: their 金额 less what checkouts and
    // charges hold of them.
    QString leftOfDeposits() {
        RecordsetPtr rs = deskB->queryNative(u8(
            "SELECT printf('%.2f', TOTAL(IFNULL(金额,0)-CASE WHEN 结帐ID IS NULL THEN 0 ELSE IFNULL(冲预交,0) END)) "
            "FROM 病人预交记录 WHERE 病人ID=1003 AND 记录性质 IN (1,11)"));
        rs->moveFirst();
        return rs->value(0).toText();
    }

    static void offsetTwenty(const Dialog& d) {
        QLineEdit* box = d.box("txt预交冲款");
        click(box);
        box->selectAll();
        typeText(box, QStringLiteral("20"));
        press(box, Qt::Key_Tab);
    }
    static void takeWholeDeposit(const Dialog& d) {
        d.type("mshDeposit", d.row("mshDeposit", 1, u8("Y0000003")), 5, QStringLiteral("200"));
    }
};

TEST_F(DepositOverBothDialogs, ADepositIsUsedOnceAcrossTheTwoDialogs) {
    const QString capped = u8("预交余额只有180.00，本次最多冲预交180.00，请刷新后重新输入。");
    const QString short王五 = u8("病人[王五]的预交余额不足");
    struct Case {
        const char* what;
        void (DepositOverBothDialogs::*before)();  // desk B, before desk A opens (null: nothing)
        void (DepositOverBothDialogs::*meanwhile)();  // desk B, while desk A's dialog is open
        int dialog;                                 // desk A: 1 outpatient 5001, 2 inpatient 6100
        const char* balanceShown;                   // the inpatient grid's 预交余额 ("" = not looked at)
        const char* offsetShown;                    // Y0000003's 冲预交 once 200 is typed
        QStringList prompts;
        bool saved;
        const char* left;                           // what is left of the deposits at the end
    };
    const Case cases[] = {
        {"the outpatient offset, then the inpatient correction takes what is left",
         &DepositOverBothDialogs::outpatientOffsetOnDeskB, nullptr, 2, "180.00", "180.00", {}, true, "0.00"},
        {"the inpatient dialog open while another desk saves the outpatient offset", nullptr,
         &DepositOverBothDialogs::outpatientOffsetOnDeskB, 2, "200.00", "200.00", {capped}, false, "180.00"},
        {"the inpatient correction, then the outpatient offset", &DepositOverBothDialogs::inpatientOffsetOnDeskB,
         nullptr, 1, "", "", {short王五}, false, "0.00"},
        {"the outpatient dialog open while another desk saves the inpatient correction", nullptr,
         &DepositOverBothDialogs::inpatientOffsetOnDeskB, 1, "", "", {short王五}, false, "0.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        if (k.before) (this->*k.before)();
        QStringList afterOther;
        ui->clear();
        ui->dialog(QString(), [&](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            if (k.meanwhile) (this->*k.meanwhile)();
            afterOther = written();
            const Dialog a{d};
            if (k.dialog == 2) {
                EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lbl预交余额"))->text().right(6), QString::fromUtf8(k.balanceShown));
                takeWholeDeposit(a);
                EXPECT_EQ(a.grid("mshDeposit")->TextMatrix(a.row("mshDeposit", 1, u8("Y0000003")), 5),
                          QString::fromUtf8(k.offsetShown));
            } else {
                offsetTwenty(a);
            }
            click(a.ok());
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        const bool saved = k.dialog == 1 ? settlements::frmMedicareBalance::v10().ShowMeFromOut(nullptr, 5001)
                                         : checkout::frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 6100);
        EXPECT_TRUE(ui->allAnswersUsed());
        EXPECT_EQ(saved, k.saved);
        EXPECT_EQ(ui->prompts(), k.prompts);
        if (!k.saved) {
            EXPECT_EQ(written(), afterOther);
        }
        EXPECT_EQ(leftOfDeposits(), QString::fromUtf8(k.left));
    }
}

// The procedures refuse the same of any caller, under the lock, and write
// nothing.
TEST_F(DepositOverBothDialogs, TheProceduresKeepTheDepositWithinWhatWasPaidIn) {
    const struct {
        const char* what;
        void (DepositOverBothDialogs::*before)();
        const char* call;
        const char* refusal;
    } cases[] = {
        {"the inpatient correction took the deposit", &DepositOverBothDialogs::inpatientOffsetOnDeskB,
         "kv_门诊收费结算_Update(5001,'现金|3.5| ',20,'医保帐户|10||统筹金额|43',0)", "病人[王五]的预交余额不足"},
        {"the outpatient offset took 20 of it", &DepositOverBothDialogs::outpatientOffsetOnDeskB,
         "kv_住院收费结算_Update(6100,'统筹金额|300| ||统筹支付|-300| ||现金|0| ','8|Y0000003|200|1',0,'')",
         "预交余额只有180.00，本次最多冲预交180.00，请刷新后重新输入。"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        (this->*k.before)();
        const QStringList before = written();
        QString error;
        try {
            deskA->executeProcedure(u8(k.call));
        } catch (const kv::Error& e) {
            error = e.description();
        }
        EXPECT_TRUE(error.contains(u8(k.refusal))) << error.toStdString();
        EXPECT_EQ(written(), before);
    }
}

// The cashier hears of it in a real box and answers with a key; the
// dialog closes and nothing is written.
TEST_F(DepositOverBothDialogs, TheOutpatientOffsetIsRefusedInARealBox) {
    inpatientOffsetOnDeskB();
    const QStringList before = written();
    QStringList prompts;
    driveWithRealBoxes(
        ui,
        [&](QDialog& d) {
            const Dialog a{d};
            offsetTwenty(a);
            click(a.ok());
            EXPECT_FALSE(d.isVisible());
        },
        prompts, QStringLiteral("cmdCancel"));
    EXPECT_FALSE(settlements::frmMedicareBalance::v10().ShowMeFromOut(nullptr, 5001));
    EXPECT_EQ(prompts, QStringList{u8("病人[王五]的预交余额不足")});
    EXPECT_EQ(written(), before);
}

}  // namespace
}  // namespace kv::test
