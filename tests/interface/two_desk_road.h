#pragma once
// Two desks on one host file for the roads' tests: this desk, whose
// connection can run work at its first write after a centre call (right
// after the centre's acceptance), and the other desk's connection, which
// takes the write lock there; the members as the host calls them, and the
// checkouts and stays they start from.
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/hostschema/host_writes.h"
#include "road_fixture.h"
#include "shared/trace/journal.h"
#include "support/first_write_connection.h"

namespace kv::test {

// Two desks on one host file: this desk (the component's connection) and
// the other desk that takes the write lock.
class TwoDeskRoad : public RoadFixture {
public:
    static constexpr std::int32_t kZhang = 1001;
    // How long this desk's statements wait for another desk's lock.
    static constexpr int kBusyMs = 300;
    virtual int busyMs() const { return kBusyMs; }

    // What the road table's rows use.
    using RoadFixture::count;
    using RoadFixture::db;

protected:
    void SetUp() override {
        RoadFixture::SetUp();
        db = file.openDesk(busyMs());
        desk = std::make_shared<FirstWriteConnection>(db);
        cn = desk;
        other = file.openDesk();
        std::int16_t insure = 697;
        ASSERT_TRUE(cls.InitInsure(cn, insure));
        db->execScript(
            QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"
                           "UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"));
        comlib::setErrPolicy({});  // the error centre asks
        ui->clear();
    }
    void TearDown() override {
        if (other->transactionLevel() > 0) other->rollbackTrans();
        desk->atFirstWrite = nullptr;
        desk->armedWhen = nullptr;
    }

public:
    // `work` runs at this desk's first write after its next centre call
    // (right after the centre's acceptance).
    void atFirstWriteAfterTheCall(std::function<void()> work) {
        // Every call the centre received, one line each.
        const auto made = [] {
            return centre::simulatorControl({QStringLiteral("calls")}).split(u'\n', Qt::SkipEmptyParts).size();
        };
        const qsizetype calls = made();
        desk->armedWhen = [made, calls] { return made() > calls; };
        desk->atFirstWrite = std::move(work);
    }
    // The other desk holds the write lock from this desk's first write after
    // the centre's acceptance on, until `release()`.
    void lockAtFirstWrite() {
        atFirstWriteAfterTheCall([this] {
            other->beginTrans();
            other->execute(QStringLiteral("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1001"));
        });
    }
    void release() {
        if (other->transactionLevel() > 0) other->commitTrans();
    }

    // The calls the centre received.
    int centreCalls() { return int(centreRows({QStringLiteral("calls")}).size()); }
    // The open entries of `what`.
    int listed(const QString& what) {
        int n = 0;
        for (const journal::Intent& i : journal::rescan()) n += i.what == what;
        return n;
    }
    QString serialOf(int stay) {
        const Variant v = scalar(
            QStringLiteral("SELECT HIS流水号 FROM 就诊登记记录 WHERE 险类=697 AND 病人ID=1001 AND 主页ID=%1")
                .arg(stay));
        return v.isNothing() ? QString() : v.toText();
    }
    long records(std::int32_t checkout) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout));
    }

    // The members as the host calls them.
    bool admitCall(int stay) {
        std::int32_t patient = kZhang, page = stay;
        QString no, adv;
        return cls.ComeInSwap(patient, page, no, 697, adv);
    }
    bool cancelCall(int stay) {
        std::int32_t patient = kZhang, page = stay;
        QString adv;
        return cls.ComeInDelSwap(patient, page, 697, adv);
    }
    bool clinicSettle(std::int32_t checkout) {
        Currency a, b, c, d;
        QString advance = QStringLiteral("1|1");
        return cls.ClinicSwap(checkout, a, b, c, d, 697, advance);
    }
    bool clinicReverse(std::int32_t checkout) {
        QString advance;
        return cls.ClinicDelSwap(checkout, true, 697, advance);
    }
    bool stayWipeoff() {
        RecordsetPtr rs = db->openRecordset(QStringLiteral(
            "SELECT 主页ID,记录状态,是否上传,收费细目ID,发生时间,开单人 AS 医生,标准单价 AS 价格,"
            "数次 AS 数量,实收金额 AS 金额,NO,序号 FROM 住院费用记录 WHERE 病人ID=1001 ORDER BY ID"));
        std::int32_t patient = kZhang;
        QString no, password, advance;
        return cls.WipeoffMoney(rs, patient, no, password, 697, advance)
            .startsWith(QStringLiteral("统筹支付;"));
    }
    bool staySettle(std::int32_t checkout) {
        QString advance;
        return cls.SettleSwap(checkout, 697, advance);
    }
    bool stayReverse(std::int32_t checkout) {
        QString advance;
        return cls.SettleDelSwap(checkout, 697, advance);
    }

    // A new stay whose admission is killed inside its call, once the centre
    // has registered it.
    int admissionKilledInsideItsCall() {
        GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the host file, the centre and the log
        gint就诊类型 = 4;
        const int stay = hostschema::admitPatient(*db, kZhang);
        EXPECT_EXIT(
            {
                knob(W({"of_registertreat", "exit", "--times", "1"}));
                admitCall(stay);
            },
            ::testing::ExitedWithCode(137), "");
        return stay;
    }

    // A one-bill outpatient charge pre-settled and checked out.
    std::int32_t preSettledCheckout() {
        gint就诊类型 = 2;
        hostschema::FeeItem f;
        f.itemId = 101;
        f.quantity = Currency::fromInt(1);
        const QString no = hostschema::writeOutpatientBill(*db, kZhang, {f}).no;
        RecordsetPtr rs = db->openRecordset(
            QStringLiteral("SELECT 费别, NO AS No, 实际票号, 登记时间 AS 结算时间, 病人ID, 收费类别, "
                           "收据费目, 计算单位, 开单人, "
                           "收费细目ID, 数次*付数 AS 数量, 标准单价 AS 单价, 实收金额, 统筹金额, 保险大类ID "
                           "AS 保险支付大类ID, "
                           "1 AS 是否医保, 保险编码, 摘要, 是否急诊, 开单部门ID, 执行部门ID "
                           "FROM 门诊费用记录 WHERE NO=? AND 记录状态=1 ORDER BY 序号"),
            {Parameter{QStringLiteral("PAR0"), ado::adVarChar, int(no.size()), Variant(no)}});
        QString methods, advance = QStringLiteral("1|1");
        EXPECT_TRUE(cls.ClinicPreSwap(rs, methods, 697, advance));
        return std::int32_t(hostschema::checkOutOutpatientBills(
            *db, {no}, {{QStringLiteral("现金"), Currency::fromInt(1), QString()}}));
    }
    // A new stay of 张三 registered, with fee lines pre-settled, discharged
    // and checked out.
    int registeredStay() {
        gint就诊类型 = 4;
        const int stay = hostschema::admitPatient(*db, kZhang);
        EXPECT_TRUE(admitCall(stay));
        return stay;
    }
    std::int32_t checkedOutStay(int& stay) {
        stay = registeredStay();
        hostschema::writeInpatientFees(
            *db, kZhang, stay,
            {{106, Currency::fromInt(800)}, {109, Currency::fromInt(30), Currency::fromInt(3)}});
        EXPECT_TRUE(stayWipeoff());
        hostschema::dischargePatient(*db, kZhang, stay);
        return std::int32_t(hostschema::checkOutStay(*db, kZhang, stay,
                                             {{QStringLiteral("现金"), Currency::fromInt(100), QString()}}));
    }

protected:
    // The database server's clock (SYSDATE): the machine's, unless a test
    // sets it.
    std::optional<QDateTime> serverTime;
    SharedHostFile file{true, QStringLiteral("10"),
                        [this] { return serverTime.value_or(QDateTime::currentDateTime()); }};
    std::shared_ptr<FirstWriteConnection> desk;
    std::shared_ptr<SqliteConnection> other;
};

}  // namespace kv::test
