// Uploading a stay's unsent fee lines to the simulated service in batches of
// 30, and the sent flags of the lines.
#include <QApplication>
#include <QDomDocument>
#include <QMessageBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/core/error.h"
#include "platform/comlib/comlib.h"
#include "platform/ruralsim/service.h"
#include "platform/ui/messages.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme/frm清空明细.h"
#include "shared/trace/journal.h"
#include "ruralscheme_fixture.h"
#include "shared/webservice.h"

namespace kv::test {
namespace {

using ruralscheme::Gfrm_UPcostrecord;

// Passes every call on, telling the test before each one.
class WatchedClient : public soap::Client {
public:
    WatchedClient(soap::ClientPtr inner, std::function<void(int)> before)
        : inner_(std::move(inner)), before_(std::move(before)) {}
    Variant call(const QString& method, const std::vector<Variant>& args) override {
        before_(++calls_);
        return inner_->invoke(method, args);
    }

private:
    soap::ClientPtr inner_;
    std::function<void(int)> before_;
    int calls_ = 0;
};

// Passes the first call on and ends the process as soon as its answer is
// back: a host killed before it acts on the answer.
class KilledOnAnswer : public soap::Client {
public:
    explicit KilledOnAnswer(soap::ClientPtr inner) : inner_(std::move(inner)) {}
    Variant call(const QString& method, const std::vector<Variant>& args) override {
        inner_->invoke(method, args);
        std::_Exit(137);
    }

private:
    soap::ClientPtr inner_;
};

class UpcostTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        useDemoHospital();
        // Patient 12 stay 10 and patient 121 stay 0 share the key "1210".
        db->execScript(
            u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (12, 300012, '十二'), (121, 300121, '一二一');\n"
               "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (12, 10, '2026-02-01'), (121, 0, '2026-01-01');\n"
               "INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID, 收费细目ID, 计算单位,"
               " 付数, 数次, 标准单价, 实收金额, 记帐费用, 开单部门ID, 开单人, 发生时间, 附加标志, 是否上传) VALUES "
               "(9501, 'U1', 1, 2, 1, 2, 121, 0, 103, '次', 1, 1, 999, 999, 1, 20, '王医生', '2026-01-02', 0, NULL);"));
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    }
    void TearDown() override {
        SetSoapClient(nullptr);
        gstr医院编码.clear();
        gstr区域代码.clear();
        ruralscheme::glng上传病人ID = 0;
        ruralscheme::glng上传主页ID = 0;
        RuralSchemeTest::TearDown();
    }
    // `n` lines of patient 12 stay 10 (IDs 9001…), item 201 (matched, a drug).
    void addLines(int n) {
        for (int i = 0; i < n; ++i)
            exec(QStringLiteral("INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID,"
                                " 收费细目ID, 计算单位, 付数, 数次, 标准单价, 实收金额, 记帐费用, 开单部门ID, 开单人,"
                                " 发生时间, 附加标志, 是否上传) VALUES (%1, 'T%2', %3, 2, 1, 2, 12, 10, 201, '盒',"
                                " NULL, 2, 18.5, 37, 1, 20, '李医生', '2026-02-03 09:30:00', 0, NULL)")
                     .arg(9001 + i)
                     .arg(i / 5)
                     .arg(i % 5 + 1));
    }
    // The sent flags of patient 12's lines, and of patient 121's.
    QString flags12() { return rows(u8("SELECT nvl(是否上传,0) FROM 住院费用记录 WHERE 病人ID=12 ORDER BY ID")).join(""); }
    QString flag121() { return rows(u8("SELECT nvl(是否上传,0) FROM 住院费用记录 WHERE ID=9501")).join(""); }
    std::vector<ruralsim::JournalEntry> uploads() {
        std::vector<ruralsim::JournalEntry> out;
        for (const auto& e : rural.journal())
            if (e.code == 404) out.push_back(e);
        return out;
    }
    // The detailIds of a request, in order.
    static QStringList detailIds(const QString& request) {
        QStringList out;
        static const QRegularExpression re(QStringLiteral("<detailId>(\\d+)</detailId>"));
        for (auto it = re.globalMatch(request); it.hasNext();) out << it.next().captured(1);
        return out;
    }
    void watch(std::function<void(int)> before) {
        SetSoapClient(std::make_shared<WatchedClient>(
            std::make_shared<soap::HttpClient>(rural.address().toString()), std::move(before)));
    }

    // Lines 9001…9031 of patient 12 stay 10: 755.00 in all.
    void stayOf31() {
        addLines(31);
        exec(u8("UPDATE 住院费用记录 SET 实收金额=24.5 WHERE 病人ID=12"));
        exec(u8("UPDATE 住院费用记录 SET 实收金额=20 WHERE ID=9031"));
    }
    // The detailIds the scheme holds for the stay, in order.
    QStringList held() {
        QStringList ids;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.feeDetails(u8("1210")); }))
            ids << d.detailId;
        ids.sort();
        return ids;
    }
    // The scheme's virtual settlement of the stay (registered for it).
    QString virtualTotal() {
        rural.withState([](ruralsim::State& s) {
            if (!s.stay(u8("1210"))) s.putStay({u8("1210"), u8("HOSP001"), {}, {}, {}, {}, u8("登记"), 0});
        });
        QDomDocument reply;
        reply.setContent(gobjSoapClient
                             ->ncmsAction(u8("v1.00"), u8("HOSP001"), u8("HOSP001"), u8("100000"), Variant(402),
                                          u8("<params><hospId>1210</hospId></params>"))
                             .toText());
        return SelectText(reply, u8("totalFee"));
    }
    // The upload batches the business log holds open.
    static std::vector<journal::Intent> openBatches() {
        std::vector<journal::Intent> out;
        for (const journal::Intent& i : journal::rescan())
            if (i.what == u8("农合费用上传")) out.push_back(i);
        return out;
    }
    static QString lineIds(int from, int to) {
        QStringList ids;
        for (int id = from; id <= to; ++id) ids << QString::number(id);
        return ids.join(u',');
    }
    // The IDs of patient 12's unsent lines.
    QStringList unsent() { return rows(u8("SELECT ID FROM 住院费用记录 WHERE 病人ID=12 AND nvl(是否上传,0)=0 ORDER BY ID")); }

    ruralsim::RuralService rural;
};

TEST_F(UpcostTest, BatchesOfThirtyLines) {
    struct Case { int lines; std::vector<int> beans; };
    const Case cases[] = {{0, {}}, {30, {30}}, {31, {30, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        exec(u8("DELETE FROM 住院费用记录 WHERE 病人ID=12"));
        rural.reset();
        addLines(c.lines);
        EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        const auto calls = uploads();
        ASSERT_EQ(calls.size(), c.beans.size());
        QStringList ids;
        for (std::size_t k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].version, u8("v1.00"));
            EXPECT_EQ(calls[k].hospitalCode, u8("HOSP001"));
            EXPECT_EQ(calls[k].hospitalCode2, u8("HOSP001"));
            EXPECT_EQ(calls[k].regionCode, u8("100000"));
            EXPECT_TRUE(calls[k].wellFormed);
            const QStringList batch = detailIds(calls[k].request);
            EXPECT_EQ(batch.size(), c.beans[k]);
            ids << batch;
        }
        // Each line under its own ID.
        for (int n = 0; n < ids.size(); ++n) EXPECT_EQ(ids[n], QString::number(9001 + n));
        EXPECT_EQ(flags12(), QString(c.lines, u'1'));
        EXPECT_EQ(flag121(), u8("0"));
        const auto held = rural.withState([](ruralsim::State& s) { return s.feeDetails(u8("1210")); });
        EXPECT_EQ(int(held.size()), c.lines);
        for (const auto& d : held) EXPECT_EQ(d.amount, u8("37"));  // never patient 121's 999
    }
}

// The request text of one line, byte for byte: numbers in their shortest
// form, texts escaped, the drug's dosage form and strength.
TEST_F(UpcostTest, RequestLayout) {
    addLines(1);
    exec(u8("UPDATE 住院费用记录 SET 数次=0.1, 付数=3, 标准单价=12.5, 实收金额=3.75, 开单人='A&B<C>' WHERE ID=9001"));
    ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    const auto calls = uploads();
    ASSERT_EQ(calls.size(), 1u);
    const QString id = u8("9001");
    const QString expected = u8(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<params>\r\n"
        "   <list>\r\n"
        "      <bean>\r\n"
        "          <hospId>1210</hospId>\r\n"
        "          <detailId>%1</detailId>\r\n"
        "          <mediId>201</mediId>\r\n"
        "          <mediName>阿莫西林胶囊</mediName>\r\n"
        "          <price>12.5</price>\r\n"
        "          <num>0.3</num>\r\n"
        "          <amount>3.75</amount>\r\n"
        "          <reqOffice>内科</reqOffice>\r\n"
        "          <exeOffice>内科</exeOffice>\r\n"
        "          <docName>A&amp;B&lt;C&gt;</docName>\r\n"
        "          <operName>A&amp;B&lt;C&gt;</operName>\r\n"
        "          <happenDate> 2026-02-03 00:00:00 </happenDate>\r\n"
        "          <adviceDose>1</adviceDose>\r\n"
        "          <unit>盒</unit>\r\n"
        "          <frequency>1</frequency>\r\n"
        "          <dosage>1</dosage>\r\n"
        "          <dose>1</dose>\r\n"
        "          <checkCanPay1>3.75</checkCanPay1>\r\n"
        "          <payNum>1</payNum> \r\n"
        "          <spec>胶囊剂</spec>\r\n"
        "          <standard>0.25g*24粒</standard>\r\n"
        "      </bean>\r\n"
        "   </list>\r\n"
        "</params>").arg(id);
    EXPECT_EQ(calls[0].request, expected);
    EXPECT_EQ(ruralscheme::gstrXML, expected);
}

// A drug's dosage form and strength reach the scheme as stored: an
// apostrophe kept, "&" and "<" escaped in the request and read back whole.
TEST_F(UpcostTest, DosageFormAndStrengthAsStored) {
    const char* const texts[][2] = {{"胶囊'剂", "0.25g*24'粒"}, {"A&B<C", "5ml<&'>"}, {"''", "&amp;"}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t[0]);
        exec(u8("DELETE FROM 住院费用记录 WHERE 病人ID=12"));
        rural.reset();
        addLines(1);
        db->execNative(u8("UPDATE 药品特性 SET 药品剂型=? WHERE 药名ID=1"), {Variant(u8(t[0]))});
        db->execNative(u8("UPDATE 药品目录 SET 规格=? WHERE 药品ID=201"), {Variant(u8(t[1]))});
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        const auto calls = uploads();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].wellFormed);
        QDomDocument request;
        ASSERT_TRUE(request.setContent(calls[0].request));
        EXPECT_EQ(request.elementsByTagName(u8("spec")).item(0).toElement().text(), u8(t[0]));
        EXPECT_EQ(request.elementsByTagName(u8("standard")).item(0).toElement().text(), u8(t[1]));
    }
}

// The second batch answered in each way: only "false" in any letter case
// refuses it; a reply without a status is an error.  Either way the first
// batch stays sent and the rest unsent.
TEST_F(UpcostTest, SecondBatchAnswers) {
    struct Case { const char* kind; bool result; bool allSent; const char* message; };
    const Case cases[] = {
        {"false", false, false, "<status>false</status>"},
        {"FALSE", false, false, "<status>FALSE</status>"},
        {"empty", true, true, nullptr},
        {"refuse", true, true, nullptr},
        {"missing", false, false, "农合的返回中没有status。"},
        {"fault", false, false, "模拟服务故障"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        exec(u8("DELETE FROM 住院费用记录 WHERE 病人ID=12"));
        rural.reset();
        ui->clear();
        addLines(35);
        watch([&](int call) {
            if (call == 2) rural.setSwitch(u8("404"), u8(c.kind));
        });
        EXPECT_EQ(ruralscheme::G_UPcostrecord(12, 10), c.result);
        EXPECT_EQ(flags12(), c.allSent ? QString(35, u'1') : QString(30, u'1') + QString(5, u'0'));
        if (c.message) {
            ASSERT_EQ(ui->prompts().size(), 1);
            EXPECT_TRUE(ui->prompts()[0].contains(u8(c.message))) << ui->prompts()[0].toStdString();
        } else {
            EXPECT_TRUE(ui->prompts().isEmpty());
        }
    }
    // A new upload goes on with the lines left.
    rural.clearSwitches();
    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    const std::size_t before = uploads().size();
    EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    ASSERT_EQ(uploads().size(), before + 1);
    EXPECT_EQ(detailIds(uploads().back().request).size(), 5);
    EXPECT_EQ(flags12(), QString(35, u'1'));
}

// A fault on the road to the scheme, then an ordinary upload: the scheme
// holds every line of the stay once and settles it at the hospital's total,
// every line is marked sent and no batch stays open in the business log.
TEST_F(UpcostTest, FaultsThenAnUploadLeaveEveryLineHeldOnce) {
    struct Case {
        const char* what;
        std::function<void()> fault;  // the upload that meets the fault
        int held;                     // details the scheme holds after it
        int sent;                     // lines marked sent after it
        QString open;                 // the lines of the batch left open ("" none)
        const char* total;            // the stay at the scheme in the end
    };
    const soap::ClientPtr plain = std::make_shared<soap::HttpClient>(rural.address().toString());
    const Case cases[] = {
        {"timeout on batch 1",
         [&] {
             auto hurried = std::make_shared<soap::HttpClient>(rural.address().toString());
             hurried->setTimeout(300);
             SetSoapClient(hurried);
             rural.setSwitch(u8("404"), u8("delay"), 5000);
             EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
             ASSERT_EQ(ui->prompts().size(), 1);
             EXPECT_TRUE(ui->prompts()[0].contains(u8("无法确定"))) << ui->prompts()[0].toStdString();
             waitUntil([&] { return held().size() == 30; });  // the late answer's batch
         },
         30, 0, lineIds(9001, 9030), "755.00"},
        {"a charge and its reversal split by a refused batch",
         [&] {
             exec(u8("UPDATE 住院费用记录 SET 实收金额=15 WHERE ID=9001"));
             exec(u8("UPDATE 住院费用记录 SET NO='T0', 序号=1, 实收金额=-15, 记录状态=2 WHERE ID=9031"));
             watch([&](int call) {
                 if (call == 2) rural.setSwitch(u8("404"), u8("false"));
             });
             EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
         },
         30, 30, QString(), "710.50"},
        {"dropped connection",
         [&] {
             rural.setSwitch(u8("404"), u8("stopped"));
             EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
         },
         0, 0, lineIds(9001, 9030), "755.00"},
        {"clearing after an upload",
         [&] {
             ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
             ruralscheme::frm清空明细 w;
             w.Text1()->setText(u8("300012"));
             QTest::keyClick(w.Text1(), Qt::Key_Return);
             ui->answer(ui::vbYes, u8("农合将同时删除"));  // patient 121 stay 0 spells "1210" too
             QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
             EXPECT_EQ(ui->prompts().value(1), u8("明细删除成功，你可以重新上传了！"));
         },
         0, 0, QString(), "755.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(u8("DELETE FROM 住院费用记录 WHERE 病人ID=12"));
        rural.reset();
        rural.clearSwitches();
        SetSoapClient(plain);
        ui->clear();
        stayOf31();
        c.fault();
        EXPECT_EQ(held().size(), std::size_t(c.held));
        EXPECT_EQ(unsent().size(), 31 - c.sent);
        const auto open = openBatches();
        EXPECT_EQ(open.size(), c.open.isEmpty() ? 0u : 1u);
        if (!open.empty()) {
            EXPECT_EQ(open[0].details, c.open);
            EXPECT_EQ(open[0].patient, 12);
            EXPECT_EQ(open[0].stay, 10);
        }

        rural.clearSwitches();
        SetSoapClient(plain);
        const QStringList waiting = unsent();
        const std::size_t before = uploads().size();
        EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        QStringList sent;
        for (std::size_t k = before; k < uploads().size(); ++k) sent << detailIds(uploads()[k].request);
        EXPECT_EQ(sent, waiting);  // exactly the lines left unsent, under their own IDs
        EXPECT_EQ(held().join(u','), lineIds(9001, 9031));
        EXPECT_EQ(virtualTotal(), u8(c.total));
        EXPECT_TRUE(unsent().isEmpty());
        EXPECT_TRUE(openBatches().empty());
    }
}

// A clearing whose answer never came back, though the scheme deleted the
// details: the lines still read sent, so the upload of the stay sends
// nothing and asks for the clearing first; the next clearing settles it and
// the upload then sends every line again.
TEST_F(UpcostTest, AnOpenClearingHoldsTheUploadUntilTheStayIsClearedAgain) {
    stayOf31();
    ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    ASSERT_TRUE(unsent().isEmpty());
    auto hurried = std::make_shared<soap::HttpClient>(rural.address().toString());
    hurried->setTimeout(300);
    SetSoapClient(hurried);
    rural.setSwitch(u8("405"), u8("delay"), 5000);
    ruralscheme::frm清空明细 w;
    w.Text1()->setText(u8("300012"));
    QTest::keyClick(w.Text1(), Qt::Key_Return);
    ui->answer(ui::vbYes, u8("农合将同时删除"));  // patient 121 stay 0 spells "1210" too
    QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    ASSERT_EQ(ui->prompts().size(), 2);
    EXPECT_TRUE(ui->prompts()[1].contains(u8("请再次清空"))) << ui->prompts()[1].toStdString();
    EXPECT_TRUE(waitUntil([&] { return held().isEmpty(); }));
    EXPECT_TRUE(unsent().isEmpty());  // the marks wait for a known outcome
    ASSERT_TRUE(ruralscheme::OpenClearing(12, 10));

    rural.clearSwitches();
    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    ui->clear();
    const std::size_t before = uploads().size();
    exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE ID=9031"));  // a line that would go
    EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(ui->prompts(), QStringList({u8("该次住院的上传明细清空（流水号：1210）结果未知，农合可能已经删除了这些明细。"
                                             "请先再次清空上传明细，再上传费用。")}));
    EXPECT_EQ(uploads().size(), before);
    EXPECT_EQ(unsent(), QStringList({u8("9031")}));
    EXPECT_TRUE(ruralscheme::OpenClearing(121, 0));  // the stay that spells the same key may have lost its details too

    ui->clear();
    ui->answer(ui::vbYes, u8("农合将同时删除"));
    QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    EXPECT_EQ(ui->prompts().value(1), u8("明细删除成功，你可以重新上传了！"));
    EXPECT_FALSE(ruralscheme::OpenClearing(12, 10));
    EXPECT_FALSE(ruralscheme::OpenClearing(121, 0));
    EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(held().join(u','), lineIds(9001, 9031));
    EXPECT_EQ(virtualTotal(), u8("755.00"));
    EXPECT_TRUE(unsent().isEmpty());
}

// The upload window opened for real: a timed-out batch is told in a real
// message box, answered with Enter, and the window closes by itself with the
// batch open and its lines unsent.
TEST_F(UpcostTest, TimeoutToldAtTheRealMessageBox) {
    stayOf31();
    auto hurried = std::make_shared<soap::HttpClient>(rural.address().toString());
    hurried->setTimeout(300);
    SetSoapClient(hurried);
    rural.setSwitch(u8("404"), u8("delay"), 5000);
    ruralscheme::glng上传病人ID = 12;
    ruralscheme::glng上传主页ID = 10;
    ui::ServiceGuard real(nullptr);
    QString told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = m->text();
            QTest::keyClick(m, Qt::Key_Return);
        }
    });
    answer.start(20);
    // Whatever is still open after a while is closed: the test never blocks.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    guard.start(10000);
    EXPECT_FALSE(ruralscheme::G_UPcostwindows());
    EXPECT_TRUE(told.contains(u8("无法确定"))) << told.toStdString();
    EXPECT_EQ(unsent().size(), 31);
    ASSERT_EQ(openBatches().size(), 1u);
    EXPECT_EQ(openBatches()[0].details, lineIds(9001, 9030));
    waitUntil([&] { return held().size() == 30; });  // the late answer, before the service goes
}

// A host killed between the scheme's acceptance of a batch and the marks:
// the batch is listed open from the business log, its lines are unsent, and
// the next upload leaves the scheme holding each line once.
TEST_F(UpcostTest, KilledBetweenAcceptanceAndMarks) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the service and the log folder
    stayOf31();
    EXPECT_EXIT(
        {
            SetSoapClient(std::make_shared<KilledOnAnswer>(std::make_shared<soap::HttpClient>(rural.address().toString())));
            ruralscheme::G_UPcostrecord(12, 10);
        },
        ::testing::ExitedWithCode(137), "");
    EXPECT_EQ(held().size(), 30u);
    EXPECT_EQ(unsent().size(), 31);

    // The next start of the component tells the operator of the batch.
    journal::forget();
    QTemporaryDir centreDir;
    centre::useSimulatedCentre(centreDir.filePath(u8("centre.db")), true);
    gblnInit = false;
    clsI_TAVRYB cls;
    ConnectionPtr cn = db;
    std::int16_t insure = 697;
    ASSERT_TRUE(cls.InitInsure(cn, insure));
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts()[0].contains(u8("农合费用上传"))) << ui->prompts()[0].toStdString();
    EXPECT_TRUE(ui->prompts()[0].contains(u8("明细ID 9001,9002,"))) << ui->prompts()[0].toStdString();
    // The remedy is the next upload, not a query at the centre.
    EXPECT_TRUE(ui->prompts()[0].contains(u8("下次上传该病人本次住院的费用时会重新发送这些明细")))
        << ui->prompts()[0].toStdString();
    EXPECT_FALSE(ui->prompts()[0].contains(u8("医保中心"))) << ui->prompts()[0].toStdString();
    gblnInit = false;
    const auto open = openBatches();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].details, lineIds(9001, 9030));
    ui->clear();

    EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(held().join(u','), lineIds(9001, 9031));
    EXPECT_EQ(virtualTotal(), u8("755.00"));
    EXPECT_TRUE(unsent().isEmpty());
    EXPECT_TRUE(openBatches().empty());
}

TEST_F(UpcostTest, UnmatchedItemAsksWhetherToGoOn) {
    addLines(31);
    // Line 31 (the second batch) is an item without a match of the class.
    exec(u8("UPDATE 住院费用记录 SET 收费细目ID=102 WHERE ID=9031"));
    const QString question = u8("项目【腹部B超】102 尚未对码,是否继续?");

    ui->answer(ui::vbNo);
    EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(ui->prompts(), QStringList({question}));
    ASSERT_EQ(ui->last()->message.style, ui::vbYesNo | ui::vbInformation);
    EXPECT_EQ(ui->last()->message.title, u8("提示"));
    EXPECT_EQ(uploads().size(), 1u);
    EXPECT_EQ(flags12(), QString(30, u'1') + u'0');

    ui->clear();
    ui->answer(ui::vbYes);
    EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(ui->prompts(), QStringList({question}));
    EXPECT_EQ(uploads().size(), 2u);
    EXPECT_TRUE(uploads().back().request.contains(u8("<mediName>腹部B超</mediName>")));
    EXPECT_EQ(flags12(), QString(31, u'1'));
}

TEST_F(UpcostTest, MatchCheck) {
    QString name = u8("unchanged");
    EXPECT_TRUE(Gfrm_UPcostrecord::是否对码(u8("201"), name));
    EXPECT_EQ(name, u8("unchanged"));
    EXPECT_FALSE(Gfrm_UPcostrecord::是否对码(u8("102"), name));
    EXPECT_EQ(name, u8("腹部B超"));
    gintInsure = 698;  // another class has no matches
    EXPECT_FALSE(Gfrm_UPcostrecord::是否对码(u8("201"), name));
    EXPECT_EQ(name, u8("阿莫西林胶囊"));
    EXPECT_THROW(Gfrm_UPcostrecord::是否对码(u8("1 or 1=1"), name), Error);
}

// A rounding-error line (附加标志 9) goes out unless the class names 误差费.
TEST_F(UpcostTest, RoundingErrorLines) {
    struct Case { const char* parameter; const char* flags; int beans; };
    const Case cases[] = {{"", "11", 2}, {"误差费", "10", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        exec(u8("DELETE FROM 住院费用记录 WHERE 病人ID=12"));
        exec(u8("DELETE FROM 保险参数 WHERE 参数名='误差费'"));
        if (*c.parameter)
            exec(QStringLiteral("INSERT INTO 保险参数 (险类, 参数名, 参数值) VALUES (697, '误差费', '%1')")
                     .arg(u8(c.parameter)));
        rural.reset();
        addLines(2);
        exec(u8("UPDATE 住院费用记录 SET 附加标志=9, 实收金额=0.01 WHERE ID=9002"));
        EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        EXPECT_EQ(flags12(), u8(c.flags));
        ASSERT_EQ(uploads().size(), 1u);
        EXPECT_EQ(detailIds(uploads()[0].request).size(), c.beans);
    }
}

// Lines that are not sent: sent already, zero amount, cancelled, not
// charged, outpatient mark 4, another stay.
TEST_F(UpcostTest, OnlyUnsentChargedLinesOfTheStay) {
    addLines(6);
    exec(u8("UPDATE 住院费用记录 SET 是否上传=1 WHERE ID=9002"));
    exec(u8("UPDATE 住院费用记录 SET 实收金额=0 WHERE ID=9003"));
    exec(u8("UPDATE 住院费用记录 SET 记录状态=0 WHERE ID=9004"));
    exec(u8("UPDATE 住院费用记录 SET 记帐费用=0 WHERE ID=9005"));
    exec(u8("UPDATE 住院费用记录 SET 门诊标志=4 WHERE ID=9006"));
    EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(flags12(), u8("110000"));
    EXPECT_EQ(flag121(), u8("0"));
    EXPECT_EQ(detailIds(uploads().at(0).request).size(), 1);
}

// Lines a caller hands over: those with 是否上传=0 go.
TEST_F(UpcostTest, LinesHandedOver) {
    addLines(3);
    Gfrm_UPcostrecord w;
    w.rs明细 = db->openRecordset(
        u8("SELECT CASE WHEN a.ID=9002 THEN 1 ELSE 0 END 是否上传, a.病人ID, a.主页ID, a.ID 项目id, a.收费细目ID,"
           " '药' 收费名称, a.标准单价 价格, a.数次 数量, a.实收金额 金额, '内科' 开单部门, a.开单人 医生,"
           " '2026-02-03' 发生时间, a.计算单位, a.NO, a.序号 FROM 住院费用记录 a WHERE a.病人ID=12 ORDER BY a.ID"));
    w.bln中途结帐 = true;
    EXPECT_TRUE(w.G_UPcostrecord(12, 10));
    EXPECT_EQ(flags12(), u8("101"));
    EXPECT_EQ(detailIds(uploads().at(0).request).size(), 2);
    EXPECT_FALSE(w.bok);  // only an upload the window started sets it
}

TEST_F(UpcostTest, OneUploadAtATime) {
    addLines(3);
    bool second = true;
    // Runs while the first upload lets window messages through.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(Gfrm_UPcostrecord::uploading());
        second = ruralscheme::G_UPcostrecord(121, 0);
    });
    EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_FALSE(second);
    EXPECT_FALSE(Gfrm_UPcostrecord::uploading());
    EXPECT_EQ(flags12(), u8("111"));
    EXPECT_EQ(flag121(), u8("0"));
    EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(UpcostTest, FailuresUndoTheBatch) {
    addLines(2);
    SetSoapClient(nullptr);
    EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(ui->last()->message.style, ui::vbCritical);
    EXPECT_EQ(ui->last()->message.title, u8("提示"));
    EXPECT_EQ(flags12(), u8("00"));

    ui->clear();
    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    rural.setSwitch(u8("404"), u8("nonxml"));
    EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(flags12(), u8("00"));
}

// The scheme took a batch whose marks cannot be written: 取消 at the error
// centre's question is told in the real box (answered by a key), the batch
// is listed and its lines stay unsent; the next upload sends them again,
// marks them and settles the batch.
TEST_F(UpcostTest, MarksGivenUpAfterTheSchemeTookTheBatchAreTold) {
    addLines(3);
    db->execScript(u8("Create Trigger 费用_locked Before Update On 住院费用记录 Begin Select Raise(Abort, "
            "'ORA-00054: resource busy'); End"));
    int asked = 0;
    comlib::setErrPolicy([&](const kv::Error&) {
        ++asked;
        EXPECT_TRUE(rows(u8("SELECT 对象 FROM 医保调用占用")).isEmpty());  // let go before the question
        return 0;                                                          // 取消
    });
    QStringList told;
    {
        RealBoxes boxes(Qt::Key_Return);
        EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
        told = boxes.prompts();
    }
    comlib::setErrPolicy([](const kv::Error&) { return 0; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(told, QStringList{u8("农合已收到这批明细，但医院没有记下，已记入业务日志，下次上传时补记。")});
    EXPECT_EQ(held().size(), 3);
    EXPECT_EQ(unsent().size(), 3);
    ASSERT_EQ(openBatches().size(), 1u);
    EXPECT_EQ(openBatches()[0].details, lineIds(9001, 9003));
    EXPECT_TRUE(rows(u8("SELECT 对象 FROM 医保调用占用")).isEmpty());

    db->execScript(u8("Drop Trigger 费用_locked"));
    ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_TRUE(unsent().isEmpty());
    EXPECT_EQ(held().size(), 3);
    EXPECT_TRUE(openBatches().empty());
}

// The window opened by G_UPcostwindows uploads the stay named by the module
// variables by itself and closes; a window loaded otherwise never starts.
TEST_F(UpcostTest, WindowStartsByItselfOnlyWhenOpened) {
    addLines(31);
    {
        Gfrm_UPcostrecord idle;
        EXPECT_FALSE(idle.Timer1()->isActive());
        waitUntil([] { return false; }, 50);
        EXPECT_TRUE(uploads().empty());
    }
    ruralscheme::glng上传病人ID = 12;
    ruralscheme::glng上传主页ID = 10;
    bool closedByItself = false;
    ui->dialog(u8("Gfrm_UPcostrecord"), [&](QDialog& d) {
        auto& w = static_cast<Gfrm_UPcostrecord&>(d);
        EXPECT_EQ(w.windowTitle(), u8("费用上传"));
        EXPECT_EQ(w.Timer1()->interval(), 10);  // whether it has fired yet is the machine's business
        d.show();
        closedByItself = waitUntil([&] { return !d.isVisible(); });
        return 0;
    });
    EXPECT_TRUE(ruralscheme::G_UPcostwindows());
    EXPECT_TRUE(closedByItself);
    EXPECT_EQ(uploads().size(), 2u);
    EXPECT_EQ(flags12(), QString(31, u'1'));

    // A refused upload closes the window all the same, without bok.
    exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE ID=9031"));
    rural.setSwitch(u8("404"), u8("false"));
    ui->dialog(u8("Gfrm_UPcostrecord"), [&](QDialog& d) {
        d.show();
        closedByItself = waitUntil([&] { return !d.isVisible(); });
        return 0;
    });
    closedByItself = false;
    EXPECT_FALSE(ruralscheme::G_UPcostwindows());
    EXPECT_TRUE(closedByItself);
    EXPECT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(flags12(), QString(30, u'1') + u'0');
}

// The demo stay (patient 1001 stay 1): four of its six items have no match
// of the class, so an operator answers four questions.
TEST_F(UpcostTest, DemoStay) {
    for (int i = 0; i < 4; ++i) ui->answer(ui::vbYes, u8("尚未对码"));
    EXPECT_TRUE(ruralscheme::G_UPcostrecord(1001, 1));
    EXPECT_EQ(ui->prompts().size(), 4);
    EXPECT_TRUE(ui->allAnswersUsed());
    const auto held = rural.withState([](ruralsim::State& s) { return s.feeDetails(u8("10011")); });
    EXPECT_EQ(held.size(), 6u);
    EXPECT_EQ(rows(u8("SELECT count(*) FROM 住院费用记录 WHERE 病人ID=1001 AND 主页ID=1 AND 是否上传=1")),
              QStringList({u8("6")}));
}

TEST_F(UpcostTest, Screenshot) {
    addLines(31);
    Gfrm_UPcostrecord w;
    ASSERT_TRUE(w.G_UPcostrecord(12, 10));
    EXPECT_EQ(w.ProgressBar1()->value(), 31);
    EXPECT_EQ(w.Label1()->text(), u8("正在上传费用,已经完成97%,请稍候..."));
    w.show();
    saveScreenshot(&w, QStringLiteral("Gfrm_UPcostrecord"));
}

}  // namespace
}  // namespace kv::test
