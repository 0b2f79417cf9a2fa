// Dates typed into the records window's filter (结算过滤) as they are shown,
// "yyyy-MM-dd HH:mm:ss": the list's statement is bounded by exactly the
// dates typed, and a date that does not exist leaves its bound as it was.
#include "records_fixture.h"

#include <QClipboard>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QTest>

#include "settlements/frm医保结算查找.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;
using settlements::frm医保结算查找;

// The filter (结算过滤) as the operator fills it, and the list's statement
// that its dates bound.
class RecordsDatesTest : public RecordsTest {
protected:
    // The dialog shown and active as it comes up, Alt+B into 开始时间.
    static void intoTheBegin(QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        QTest::keyClick(&d, Qt::Key_B, Qt::AltModifier);
    }
    // Alt+B into 开始时间, `begin` typed, Enter on to 结束时间, `end` typed,
    // Enter on to 确定, Enter.
    static int typeBoth(QDialog& d, const char* begin, const char* end) {
        intoTheBegin(d);
        typeText(QApplication::focusWidget(), QString::fromLatin1(begin));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        typeText(QApplication::focusWidget(), QString::fromLatin1(end));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return d.result();
    }
    // A bound as shown: `text`, or "" for the bound `before` kept.
    static QString bound(const char* text, const QDateTime& before) {
        return *text ? QString::fromLatin1(text) : before.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // A statement of the list is bounded by `from` and `to`.
    void expectStatementBounded(const QString& from, const QString& to) {
        bool bounded = false;
        for (const QString& s : statements())
            bounded = bounded || (s.contains(u8("A.登记时间>=to_date('") + from + u8("'")) &&
                                  s.contains(u8("A.登记时间<=to_date('") + to + u8("'")));
        EXPECT_TRUE(bounded) << statements().join(u'\n').toStdString();
    }
};

class RecordsTypedDates : public RecordsDatesTest {
protected:
    void SetUp() override {
        RecordsDatesTest::SetUp();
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
        ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) { return typeBoth(d, row.begin, row.end); });
        // The bounds before: today's, as the window opened, or the last row's.
        const QDateTime begin0 = w->periodBegin(), end0 = w->periodEnd();
        comlib::traceSink().clear();
        w->action(QStringLiteral("mnuViewFind"))->trigger();
        expectStatementBounded(bound(row.from, begin0), bound(row.to, end0));
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
    }
}

// Today by the server's clock is the first day of 2026: the filter's boxes
// take nothing after 2026-01-01 23:59:59.
class RecordsKeyboardDates : public RecordsDatesTest {
protected:
    void SetUp() override {
        RecordsDatesTest::SetUp();
        db->setServerClock([] { return makeDateTime(2026, 1, 1, 9, 0, 0); });
    }
    // The statement's bounds after 查找, "" for a bound left as it was.
    void expectBounded(frm医保结算* w, const QDateTime& begin0, const QDateTime& end0, const char* from,
                       const char* to) {
        const QString f = bound(from, begin0), t = bound(to, end0);
        expectStatementBounded(f, t);
        EXPECT_EQ(w->periodBegin().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), f);
        EXPECT_EQ(w->periodEnd().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), t);
    }
};

// Each row starts from the bounds the row before left (the first from
// today's): Alt+B, the begin typed, Enter, the end typed, Enter, Enter.
TEST_F(RecordsKeyboardDates, TheListIsBoundedByTheDatesTypedOnAKeyboard) {
    const struct {
        const char* name;
        const char* begin;  // typed, with Shift before each ":" and "/"
        const char* end;
        const char* from;  // the statement's bounds; "" kept
        const char* to;
    } rows[] = {
        {"a one-digit hour", "2025-12-31 1:30:00", "2025-12-31 23:59:59", "2025-12-31 01:30:00",
         "2025-12-31 23:59:59"},
        {"one-digit sections", "2025-1-2 3:4:5", "2025-12-31 23:4:5", "2025-01-02 03:04:05", "2025-12-31 23:04:05"},
        {"31 December", "2025-12-31 00:00:00", "2025-12-31 23:59:59", "2025-12-31 00:00:00", "2025-12-31 23:59:59"},
        {"the latest itself, typed over the day before", "2025-12-31 00:00:00", "2026-01-01 23:59:59",
         "2025-12-31 00:00:00", "2026-01-01 23:59:59"},
        {"digits only", "20251231013000", "20251231235959", "2025-12-31 01:30:00", "2025-12-31 23:59:59"},
        {"the latest itself, digits", "20251231013000", "20260101235959", "2025-12-31 01:30:00",
         "2026-01-01 23:59:59"},
        {"slashes", "2025/12/31 01:30:00", "2025/12/31 23:59:59", "2025-12-31 01:30:00", "2025-12-31 23:59:59"},
        // Over 2025-12-31: on the way 2025-02-31, which does not exist.
        {"half-typed values that do not exist", "2025-02-28 00:00:00", "2025-02-28 23:59:59", "2025-02-28 00:00:00",
         "2025-02-28 23:59:59"},
        {"dates that do not exist", "2025-02-29 00:00:00", "20250230235959", "", ""},
        {"after the latest", "2026-01-02 00:00:00", "20260102000000", "", ""},
        {"after the latest, slashes", "2026/1/2 0:0:0", "2027/01/01 00:00:00", "", ""},
    };
    frm医保结算* w = open();
    ASSERT_NE(w, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui->clear();
        ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) { return typeBoth(d, row.begin, row.end); });
        const QDateTime begin0 = w->periodBegin(), end0 = w->periodEnd();
        comlib::traceSink().clear();
        w->action(QStringLiteral("mnuViewFind"))->trigger();
        expectBounded(w, begin0, end0, row.from, row.to);
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
        EXPECT_EQ(ui->beeps(), *row.from ? 0 : 2);
    }
}

// The begin and the end typed or pasted in tab order, Tab or Enter leaving
// each box whichever of its sections the date left selected: each holds the
// date given, and the list is bounded by both; an end before the begin is
// said by 确定, and the list keeps its bounds.
TEST_F(RecordsKeyboardDates, BothBoxesHoldTheDatesGivenInTabOrder) {
    using enum Entry;
    const struct {
        const char* name;
        Entry beginHow;
        const char* begin;
        Entry endHow;
        const char* end;
        Qt::Key key;  // between the boxes and after the end
        QDateTime begin1, end1;  // the boxes afterwards
        bool crossed;
    } rows[] = {
        {"one day", Typed, "2025-12-31 00:00:00", Typed, "2025-12-31 23:59:59", Qt::Key_Tab,
         makeDateTime(2025, 12, 31, 0, 0, 0), makeDateTime(2025, 12, 31, 23, 59, 59), false},
        {"ten days", Typed, "2025-11-20 00:00:00", Typed, "2025-11-30 23:59:59", Qt::Key_Tab,
         makeDateTime(2025, 11, 20, 0, 0, 0), makeDateTime(2025, 11, 30, 23, 59, 59), false},
        {"into the next year", Typed, "2025-12-31 00:00:00", Typed, "2026-01-01 23:59:59", Qt::Key_Tab,
         makeDateTime(2025, 12, 31, 0, 0, 0), makeDateTime(2026, 1, 1, 23, 59, 59), false},
        {"one day, digits", Typed, "20251231000000", Typed, "20251231235959", Qt::Key_Tab,
         makeDateTime(2025, 12, 31, 0, 0, 0), makeDateTime(2025, 12, 31, 23, 59, 59), false},
        {"ten days, digits", Typed, "20251120000000", Typed, "20251130235959", Qt::Key_Tab,
         makeDateTime(2025, 11, 20, 0, 0, 0), makeDateTime(2025, 11, 30, 23, 59, 59), false},
        {"into the next year, digits", Typed, "20251231000000", Typed, "20260101235959", Qt::Key_Tab,
         makeDateTime(2025, 12, 31, 0, 0, 0), makeDateTime(2026, 1, 1, 23, 59, 59), false},
        {"the end before the begin", Typed, "2025-12-20 00:00:00", Typed, "2025-12-10 23:59:59", Qt::Key_Tab,
         makeDateTime(2025, 12, 20, 0, 0, 0), makeDateTime(2025, 12, 10, 23, 59, 59), true},
        {"both pasted, Tab", Pasted, "20251120000000", Pasted, "2025-11-30 23:59:59", Qt::Key_Tab,
         makeDateTime(2025, 11, 20, 0, 0, 0), makeDateTime(2025, 11, 30, 23, 59, 59), false},
        {"both pasted, Enter", Pasted, "2025-11-20 00:00:00", Pasted, "20251130235959", Qt::Key_Return,
         makeDateTime(2025, 11, 20, 0, 0, 0), makeDateTime(2025, 11, 30, 23, 59, 59), false},
        {"a date alone pasted, end typed, Tab", Pasted, "2025-11-20\r\n", Typed, "2025-11-30 23:59:59",
         Qt::Key_Tab, makeDateTime(2025, 11, 20, 0, 0, 0), makeDateTime(2025, 11, 30, 23, 59, 59), false},
        {"begin pasted, end typed, Enter", Pasted, "2025/11/20 08:00:00", Typed, "20251130235959", Qt::Key_Return,
         makeDateTime(2025, 11, 20, 8, 0, 0), makeDateTime(2025, 11, 30, 23, 59, 59), false},
        {"both pasted, the end before the begin", Pasted, "2025-12-20 00:00:00", Pasted, "2025-12-10 23:59:59",
         Qt::Key_Tab, makeDateTime(2025, 12, 20, 0, 0, 0), makeDateTime(2025, 12, 10, 23, 59, 59), true},
    };
    frm医保结算* w = open();
    ASSERT_NE(w, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui->clear();
        QDateTime begin, end;
        ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) {
            auto& f = static_cast<frm医保结算查找&>(d);
            intoTheBegin(d);
            enterText(row.beginHow, u8(row.begin));
            QTest::keyClick(QApplication::focusWidget(), row.key);
            EXPECT_EQ(QApplication::focusWidget(), f.dtpEnd());
            enterText(row.endHow, u8(row.end));
            QTest::keyClick(QApplication::focusWidget(), row.key);
            EXPECT_NE(QApplication::focusWidget(), f.dtpEnd());
            EXPECT_NE(QApplication::focusWidget(), f.dtpBegin());
            begin = f.dtpBegin()->dateTime();
            end = f.dtpEnd()->dateTime();
            click(d.findChild<QWidget*>(QStringLiteral("cmdOK")));
            if (d.isVisible()) click(d.findChild<QWidget*>(QStringLiteral("cmdCancel")));
            return d.result();
        });
        const QDateTime begin0 = w->periodBegin(), end0 = w->periodEnd();
        comlib::traceSink().clear();
        w->action(QStringLiteral("mnuViewFind"))->trigger();
        EXPECT_EQ(begin, row.begin1);
        EXPECT_EQ(end, row.end1);
        EXPECT_EQ(ui->beeps(), 0);
        if (row.crossed) {
            EXPECT_EQ(ui->prompts(), QStringList{u8("开始时间大于结束时间了。")});
            EXPECT_EQ(w->periodBegin(), begin0);
            EXPECT_EQ(w->periodEnd(), end0);
        } else {
            const QByteArray from = row.begin1.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
            const QByteArray to = row.end1.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
            expectBounded(w, begin0, end0, from.constData(), to.constData());
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
        }
    }
}

// A date pasted over the begin box, its whole text or only its year
// selected: taken exactly, or refused with the box's message.
TEST_F(RecordsKeyboardDates, APastedDateBoundsTheListOrIsRefusedWithTheForm) {
    const struct {
        const char* name;
        const char* pasted;
        const char* from;  // "" kept
    } rows[] = {
        {"as shown", "2025-12-23 01:02:03", "2025-12-23 01:02:03"},
        {"digits alone", "20251226010203", "2025-12-26 01:02:03"},
        {"slashes", "2025/12/23 01:02:03", "2025-12-23 01:02:03"},
        {"a spreadsheet cell", "2025-12-24 08:00:00\r\n", "2025-12-24 08:00:00"},
        {"a date alone", "2025-12-22", "2025-12-22 00:00:00"},
        {"does not exist", "2025-02-29 00:00:00", ""},
        {"after the latest", "2026-01-02 00:00:00", ""},
        {"after the latest, digits", "20260102000000", ""},
    };
    frm医保结算* w = open();
    ASSERT_NE(w, nullptr);
    for (const auto& row : rows) {
        for (const bool wholeText : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (wholeText ? ", whole text" : ", year selected"));
            ui->clear();
            ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) {
                intoTheBegin(d);  // the year selected
                auto* box = static_cast<frm医保结算查找&>(d).dtpBegin();
                if (wholeText) box->selectAll();
                QGuiApplication::clipboard()->setText(QString::fromLatin1(row.pasted));
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                click(d.findChild<QWidget*>(QStringLiteral("cmdOK")));
                return d.result();
            });
            const QDateTime begin0 = w->periodBegin(), end0 = w->periodEnd();
            comlib::traceSink().clear();
            w->action(QStringLiteral("mnuViewFind"))->trigger();
            expectBounded(w, begin0, end0, row.from, "");
            if (*row.from) {
                EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
            } else {
                ASSERT_EQ(ui->prompts().size(), 1);
                EXPECT_TRUE(ui->prompts().front().contains(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            }
        }
    }
}

}  // namespace
}  // namespace kv::test
