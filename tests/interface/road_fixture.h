#pragma once
// What every test of the centre transactions starts from: a fresh
// per-thread transaction state, the simulated centre in its own file, the
// in-memory host database with the demo data, and the component initialised
// for class 697 (InitInsure).
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <initializer_list>
#include <gtest/gtest.h>

namespace kv::test {

// Every variable of the transaction module back to its initial value (the
// state is per thread, and the tests of one executable share a thread).
inline void ResetTransactionState() {
    gstr交易类型.clear();
    gstr入参.clear();
    gstr返回标志.clear();
    gstr返回数据.clear();
    gstr返回信息.clear();
    gblnInit = false;
    gbln多次住院结算 = false;
    gint就诊类型 = 0;
    gstr慢病病种.clear();
    gstr就诊流水号.clear();
    glng病种ID = 0;
    gint外伤 = 0;
    gstr结算附加.clear();
    gdbl预结算金额 = 0;
    gdbl医院总额 = 0;
    glng主页ID = 0;
    grs门诊明细.reset();
    grsTmp.reset();
    gbln返回扩展 = false;
    gstr扩展信息.clear();
    gstrHospId.clear();
    gintInsure = 0;
    gstr医院编码.clear();
    gstr区域代码.clear();
}

// Words of a simulated-centre control command, from UTF-8 literals.
inline QStringList W(std::initializer_list<const char*> words) {
    QStringList l;
    for (const char* w : words) l << QString::fromUtf8(w);
    return l;
}

class RoadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(centreDir.isValid());
        centre::useSimulatedCentre(centreDir.filePath(QStringLiteral("centre.db")), true);
        ResetTransactionState();
        db = openHostDb();
        cn = db;
        std::int16_t insure = 697;
        ASSERT_TRUE(cls.InitInsure(cn, insure));
        ui->clear();
    }

    // The first column of the first row; Null when there is no row.
    Variant scalar(const QString& sql) {
        RecordsetPtr rs = db->openRecordset(sql);
        if (rs->recordCount() < 1) return Variant::null();
        rs->moveFirst();
        return rs->value(0);
    }
    long count(const QString& sql) { return long(scalar(sql).toLong()); }

    // Sets a failure knob of the simulated centre ("refuse of_balancefee …").
    void knob(QStringList words) {
        words.prepend(QStringLiteral("fail"));
        centre::simulatorControl(words);
    }
    // Arms one fault of a fault table: a centre knob for the next call only
    // and/or a trigger making a host write fail; clears the boxes shown so far.
    void armFault(const QStringList& knobWords, const char* trigger) {
        if (!knobWords.isEmpty()) knob(knobWords + QStringList{QStringLiteral("--times"), QStringLiteral("1")});
        if (trigger && *trigger) db->execScript(QString::fromUtf8(trigger));
        ui->clear();
    }
    // Rows of a listing of the simulated centre, without its header line.
    QStringList centreRows(const QStringList& words) {
        QStringList rows = centre::simulatorControl(words).trimmed().split(u'\n');
        if (!rows.isEmpty()) rows.removeFirst();
        return rows;
    }
    // A start-up of this desk as a new process (its state and what it read
    // of the business log forgotten): the boxes it shows.
    QStringList startUp() {
        ResetTransactionState();
        journal::forget();
        ui->clear();
        std::int16_t insure = 697;
        EXPECT_TRUE(cls.InitInsure(cn, insure));
        return ui->prompts();
    }
    // Today's business log.
    QString businessLog() {
        QFile f(businesslog::dayFile(businesslog::today()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempSettings settings;
    ScriptedUi ui;
    QTemporaryDir centreDir;
    std::shared_ptr<SqliteConnection> db;
    ConnectionPtr cn;
    clsI_TAVRYB cls;
};

}  // namespace kv::test
