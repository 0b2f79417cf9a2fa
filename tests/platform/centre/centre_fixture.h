/*
 * Test base for the centre client: SetUp clears the library path and points the loader at a
 * simulated centre whose file sits in a per-test temporary directory, and TearDown clears the path
 * again. Helpers build the pipe-joined inputs each transaction type takes, call the Client through
 * a pointer to its five-string methods, and wrap the outputs in a Reply. Registration, upload,
 * balance and discharge helpers chain through the serial that serialOf pulls from a successful
 * registration. balanceOf drives the simulator through control() before reading the card.
 */
#pragma once
// A simulated centre in a fresh file of its own for each test, reached
// through the run-time loader like the transactions reach it.
#include "platform/centre/centre.h"
#include "platform/centre/loader.h"
#include "platform/core/error.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv::centre::test {

inline const QString Hospital = QStringLiteral("H0001");
inline const QString Operator = QStringLiteral("收费员甲");

// Seeded persons (docs/centre.md).
inline const QString ZhangSan = QStringLiteral("0101000001");  // 在职, 1200
inline const QString LiSi = QStringLiteral("0101000002");      // 退休, 800.5, 15-char ID, 糖尿病
inline const QString WangWu = QStringLiteral("0102000003");    // 公务员, 3000
inline const QString ZhaoLiu = QStringLiteral("0103000004");   // frozen card
inline const QString QianQi = QStringLiteral("0101000005");    // 退休, 0, 高血压

// The outputs of one five-string call.
struct Reply {
    // The call's return value, with the three text outputs alongside it.
    short result = 0;
    QString status, data, message;

    // Success is judged from the status text alone, not from result.
    bool ok() const { return isSuccess(status); }
    // Data is cut at its first zero and trimmed, since outputs start from blankOutput() and may
    // carry padding.
    QString text() const { return truncZero(data).trimmed(); }
    QStringList fields() const { return centre::fields(text()); }
    QString why() const { return truncZero(message).trimmed(); }
};

struct Line {
    int typeCode;
    QString amount;
};

class CentreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setLibraryPath(QString());
        useSimulatedCentre(dir_.filePath("centre.db"));
    }
    void TearDown() override {
        setLibraryPath(QString());
    }

    static QString control(const QStringList& words) { return simulatorControl(words); }

    using Five = short (Client::*)(const QString&, const QString&, QString&, QString&, QString&);
    // Every output is preset to blankOutput() before the call, because the methods fill
    // caller-owned strings passed by reference.
    Reply call(Five fn, const QString& type, const QString& input) {
        Reply r;
        r.status = r.data = r.message = blankOutput();
        r.result = (client_.*fn)(type, input, r.status, r.data, r.message);
        return r;
    }

    Reply readCard() { return call(&Client::of_readcardinf, "", ""); }
    Reply approve(const QString& no) { return call(&Client::of_approvetreat, "3", no + "|" + Operator); }

    // Outpatient registration (types 1 to 3) in the caller's 13-field layout.
    Reply registerOutpatient(const QString& no, int type = 2, const QString& date = "20260310",
                             const QString& diagCode = "1", const QString& diagName = "上呼吸道感染") {
        // Type 3 sends "4" in the third field; types 1 and 2 send "1".
        const QString treatment = type == 3 ? "4" : "1";
        const QStringList in{Hospital, "", treatment, no, diagCode, diagName, "内科", "李医生", "1",
                             date, date, Operator, Operator};
        return call(&Client::of_registertreat, QString::number(type), in.join('|'));
    }
    // Admission registration in the caller's 13-field layout.
    Reply registerInpatient(const QString& no, const QString& admitted = "20260301") {
        const QStringList in{Hospital, "", "2", no, "1", "上呼吸道感染", "外科", "周医生", "1",
                             admitted, "", "", Operator};
        return call(&Client::of_registertreat, "4", in.join('|'));
    }
    // Serial of a successful registration.
    QString serialOf(const Reply& r) {
        EXPECT_TRUE(r.ok()) << r.why().toStdString();
        return r.text();
    }

    static QString detailLine(const QString& serial, const Line& l, int n) {
        // The item code is "X" plus n padded to four digits, for example "X0001" for the first
        // line; it fills both the first code field and the last field.
        const QString code = QStringLiteral("X%1").arg(n, 4, 10, QLatin1Char('0'));
        // The line has 18 fields. The flag after the unit fields is "0" for type codes up to 2 or
        // equal to 21, and "1" otherwise; the amount appears twice, around a quantity of "1".
        return QStringList{Hospital, serial, Operator, "20260310", "李医生", code, "项目" + QString::number(n),
                           "项目" + QString::number(n), "甲类", QString::number(l.typeCode), "", "次", "",
                           l.typeCode <= 2 || l.typeCode == 21 ? "0" : "1", l.amount, "1", l.amount, code}
            .join('|');
    }
    // Uploads the lines as the transactions do: one slot per line and one
    // empty slot at the end.
    Reply upload(const QString& serial, const std::vector<Line>& lines) {
        Variant::Array batch;
        int n = 0;
        for (const Line& l : lines) batch.emplace_back(detailLine(serial, l, ++n));
        // The trailing default Variant is the empty slot the comment above calls for.
        batch.emplace_back();
        Variant o1, o2, o3;
        Reply r;
        // This call outputs Variants instead of strings, so their text is copied into the Reply
        // afterwards.
        r.result = client_.of_insertfor_vb("1", Variant(std::move(batch)), o1, o2, o3);
        r.status = o1.toText();
        r.data = o2.toText();
        r.message = o3.toText();
        return r;
    }
    Reply balance(const QString& type, const QString& serial) {
        return call(&Client::of_balancefee, type, Hospital + "|" + serial + "|" + Operator);
    }
    Reply discharge(const QString& serial, const QString& no, const QString& admitted = "20260301",
                    const QString& discharged = "20260312") {
        const QStringList in{Hospital, serial, "2", no, "1", "上呼吸道感染", "外科", "周医生", "12床",
                             admitted, discharged, Operator, "登记员乙"};
        return call(&Client::of_updatetreat, "4", in.join('|'));
    }
    Reply cancelAdmission(const QString& serial, const QString& no) {
        // Four real fields padded with nine empties make the 13 fields the other layouts use, sent
        // with type "-1".
        QStringList in{Hospital, serial, "2", no};
        for (int i = 0; i < 9; ++i) in << QString();
        return call(&Client::of_updatetreat, "-1", in.join('|'));
    }
    // The balance the card read shows for a person.
    QString balanceOf(const QString& no) {
        // The simulator is told which card is inserted, then the read's sixth field (index 5) is
        // returned; value() yields an empty string if the reply has fewer fields.
        control({"card", no});
        return readCard().fields().value(5);
    }

    Client client_;

private:
    QTemporaryDir dir_;
};

}  // namespace kv::centre::test
