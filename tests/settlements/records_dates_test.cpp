// Dates typed into the records window's filter (结算过滤) as they are shown,
// "yyyy-MM-dd HH:mm:ss": the list's statement is bounded by exactly the
// dates typed, and a date that does not exist leaves its bound as it was.
#include "records_fixture.h"

#include <QTest>

#include "settlements/frm医保结算查找.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;
using settlements::frm医保结算查找;

class RecordsTypedDates : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // Today by the server's clock: no date of the table is later.
        db->setServerClock([] { return makeDateTime(2026, 12, 31, 9, 0, 0); });
    }
};

TEST_F(RecordsTypedDates, TheListIsBoundedByTheDatesTyped) {
    const struct {
        const char* name;
        const char* begin;  // typed
        const char* end;
        const char* from;  // the statement's bounds
        const char* to;
    } rows[] = {
        {"separators", "2026-11-01 00:00:00", "2026-12-15 12:30:00", "2026-11-01 00:00:00", "2026-12-15 12:30:00"},
        {"digits only", "20261101000000", "20261215123000", "2026-11-01 00:00:00", "2026-12-15 12:30:00"},
        {"month end", "2026-04-30 00:00:00", "2026-04-30 23:59:59", "2026-04-30 00:00:00", "2026-04-30 23:59:59"},
        {"29 February 2024", "2024-02-29 23:59:59", "20240229235959", "2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {"31 December", "2025-12-31 00:00:00", "2025-12-31 23:59:59", "2025-12-31 00:00:00", "2025-12-31 23:59:59"},
        {"a date that does not exist", "2025-02-29 00:00:00", "2026-11-31 23:59:59", "", ""},
    };
    frm医保结算* w = open();
    ASSERT_NE(w, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            // Alt+B into 开始时间, Enter on to 结束时间, Enter on to 确定, Enter.
            QTest::keyClick(&d, Qt::Key_B, Qt::AltModifier);
            typeText(QApplication::focusWidget(), QString::fromLatin1(row.begin));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            typeText(QApplication::focusWidget(), QString::fromLatin1(row.end));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return d.result();
        });
        // The bounds before: today's, as the window opened, or the last row's.
        const QDateTime begin0 = w->periodBegin(), end0 = w->periodEnd();
        comlib::traceSink().clear();
        w->action(QStringLiteral("mnuViewFind"))->trigger();
        const QString from = *row.from ? QString::fromLatin1(row.from)
                                       : begin0.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString to =
            *row.to ? QString::fromLatin1(row.to) : end0.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        bool bounded = false;
        for (const QString& s : statements())
            bounded = bounded || (s.contains(u8("A.登记时间>=to_date('") + from + u8("'")) &&
                                  s.contains(u8("A.登记时间<=to_date('") + to + u8("'")));
        EXPECT_TRUE(bounded) << statements().join(u'\n').toStdString();
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
    }
}

}  // namespace
}  // namespace kv::test
