// Dates typed into the account windows' date boxes as they are shown: the
// settlement list's filter (dp1, dp2: "yyyy-MM-dd HH:mm:ss") and the account
// find dialog (dtpBegin, dtpEnd: "yyyy-MM-dd").  The condition each hands
// back holds exactly the dates typed; a date that does not exist leaves the
// box's date as it was.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "accounts/frm单据查询.h"
#include "accounts/frm医保帐户查找.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户查找;
using accounts::frm结算查找;

namespace {

class TypedDates : public WindowTest {
protected:
    void TearDown() override {
        accounts::SetWorkstationToday({});
        WindowTest::TearDown();
    }
    // The box gets the focus as Tab brings it (its first section selected)
    // and the text is typed.
    static void typeInto(QWidget* box, const char* text) {
        box->setFocus(Qt::TabFocusReason);
        typeText(box, QString::fromLatin1(text));
    }
};

struct Row {
    const char* name;
    const char* begin;  // typed
    const char* end;
    const char* from;  // in the condition
    const char* to;
};

TEST_F(TypedDates, TheSettlementListFilterTakesTheDatesTyped) {
    accounts::SetWorkstationToday([] { return QDate(2026, 5, 20); });
    const Row rows[] = {
        {"separators", "2026-11-01 00:00:00", "2026-12-15 12:30:00", "2026-11-01 00:00:00", "2026-12-15 12:30:00"},
        {"digits only", "20261101000000", "20261215123000", "2026-11-01 00:00:00", "2026-12-15 12:30:00"},
        {"month end", "2026-04-30 00:00:00", "2026-04-30 23:59:59", "2026-04-30 00:00:00", "2026-04-30 23:59:59"},
        {"29 February 2024", "2024-02-29 00:00:00", "2024-02-29 23:59:59", "2024-02-29 00:00:00", "2024-02-29 23:59:59"},
        {"31 December", "2025-12-31 00:00:00", "2025-12-31 23:59:59", "2025-12-31 00:00:00", "2025-12-31 23:59:59"},
        {"a date that does not exist", "2025-02-29 00:00:00", "20260631235959", "2026-05-20 00:00:00",
         "2026-05-20 23:59:59"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui->dialog("frm结算查找", [&](QDialog& d) {
            auto& f = shownAs<frm结算查找>(d);
            typeInto(f.dp1(), row.begin);
            typeInto(f.dp2(), row.end);
            QTest::mouseClick(f.Command1(), Qt::LeftButton);
            return f.result();
        });
        QString condition;
        ASSERT_TRUE(frm结算查找::showMe(condition));
        EXPECT_TRUE(condition.startsWith(u8(" and t.结算时间 between to_date('") + QString::fromLatin1(row.from) +
                                         u8("','yyyy-mm-dd HH24:mi:ss') and to_date('") + QString::fromLatin1(row.to) +
                                         u8("'")))
            << condition.toStdString();
    }
}

TEST_F(TypedDates, TheAccountFindTakesTheDatesTyped) {
    const Row rows[] = {
        {"separators", "2026-04-01", "2026-05-15", "2026-04-01", "2026-05-16"},
        {"digits only", "20260401", "20260515", "2026-04-01", "2026-05-16"},
        {"month end", "2026-04-30", "2026-04-30", "2026-04-30", "2026-05-01"},
        {"29 February 2024", "2024-02-29", "2024-02-29", "2024-02-29", "2024-03-01"},
        {"31 December", "2025-12-31", "2025-12-31", "2025-12-31", "2026-01-01"},
        {"a date that does not exist", "2025-02-29", "2026-04-31", "2026-04-20", "2026-05-21"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui->dialog("frm医保帐户查找", [&](QDialog& d) {
            auto& dlg = shownAs<frm医保帐户查找>(d);
            typeInto(dlg.dtpEnd(), row.end);  // the end first: the begin takes no date after it
            typeInto(dlg.dtpBegin(), row.begin);
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            return dlg.result();
        });
        QString condition;
        ASSERT_TRUE(frm医保帐户查找::GetFind(condition));
        EXPECT_TRUE(condition.contains(u8("A.就诊时间>=to_date('") + QString::fromLatin1(row.from) + u8("'")) &&
                    condition.contains(u8("A.就诊时间<to_date('") + QString::fromLatin1(row.to) + u8("'")))
            << condition.toStdString();
    }
}

// Typed with Shift before each ":" and "/" as a keyboard types them, one
// digit sections included, over boxes holding the last day of 2025.
TEST_F(TypedDates, TheSettlementListFilterTakesTheDatesAsTypedOnAKeyboard) {
    accounts::SetWorkstationToday([] { return QDate(2025, 12, 31); });
    const Row rows[] = {
        {"a one-digit hour", "2025-12-31 1:30:00", "2025-12-31 23:59:59", "2025-12-31 01:30:00", "2025-12-31 23:59:59"},
        {"one-digit sections", "2025-1-2 3:4:5", "2025-12-31 23:4:5", "2025-01-02 03:04:05", "2025-12-31 23:04:05"},
        {"the next year", "2025-12-31 00:00:00", "2026-01-01 23:59:59", "2025-12-31 00:00:00", "2026-01-01 23:59:59"},
        {"digits only", "20251231013000", "20260101235959", "2025-12-31 01:30:00", "2026-01-01 23:59:59"},
        {"slashes", "2025/12/31 01:30:00", "2025/12/31 23:59:59", "2025-12-31 01:30:00", "2025-12-31 23:59:59"},
        // On the way: 2025-02-31, which does not exist.
        {"half-typed values that do not exist", "2025-02-28 00:00:00", "2025-02-28 23:59:59", "2025-02-28 00:00:00",
         "2025-02-28 23:59:59"},
        {"dates that do not exist", "2025-02-29 00:00:00", "20251131235959", "2025-12-31 00:00:00",
         "2025-12-31 23:59:59"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui->clear();
        ui->dialog("frm结算查找", [&](QDialog& d) {
            auto& f = shownAs<frm结算查找>(d);
            typeInto(f.dp1(), row.begin);
            typeInto(f.dp2(), row.end);
            QTest::mouseClick(f.Command1(), Qt::LeftButton);
            return f.result();
        });
        QString condition;
        ASSERT_TRUE(frm结算查找::showMe(condition));
        EXPECT_TRUE(condition.startsWith(u8(" and t.结算时间 between to_date('") + QString::fromLatin1(row.from) +
                                         u8("','yyyy-mm-dd HH24:mi:ss') and to_date('") + QString::fromLatin1(row.to) +
                                         u8("'")))
            << condition.toStdString();
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
    }
}

// The find dialog as an operator fills it: Alt+T into the begin, its date
// typed or pasted, Tab or Enter, the end's date typed or pasted, the same key
// again, 确定.  The key leaves the box whichever of its sections the date
// left selected; the begin is moved only by an end before it.
TEST_F(TypedDates, TheAccountFindHoldsBothDatesInTabOrder) {
    // Today is after every date typed: a half-typed end (its year with
    // today's month and day) would lie before the begin typed.
    db->setServerClock([] { return QDateTime(QDate(2026, 5, 20), QTime(9, 0), QTimeZone::utc()); });
    using enum Entry;
    const struct {
        const char* name;
        Entry beginHow;
        const char* begin;
        Entry endHow;
        const char* end;
        Qt::Key key;  // between the boxes and after the end
        QDate begin1, end1;  // the boxes afterwards, and the condition's bounds
    } rows[] = {
        {"one day", Typed, "2025-12-31", Typed, "2025-12-31", Qt::Key_Tab, {2025, 12, 31}, {2025, 12, 31}},
        {"ten days", Typed, "2025-11-20", Typed, "2025-11-30", Qt::Key_Tab, {2025, 11, 20}, {2025, 11, 30}},
        {"into the next year", Typed, "2025-12-31", Typed, "2026-01-01", Qt::Key_Tab, {2025, 12, 31}, {2026, 1, 1}},
        {"one day, digits", Typed, "20251231", Typed, "20251231", Qt::Key_Tab, {2025, 12, 31}, {2025, 12, 31}},
        {"ten days, digits", Typed, "20251120", Typed, "20251130", Qt::Key_Tab, {2025, 11, 20}, {2025, 11, 30}},
        {"into the next year, digits", Typed, "20251231", Typed, "20260101", Qt::Key_Tab, {2025, 12, 31},
         {2026, 1, 1}},
        {"one-digit month and day", Typed, "2025-1-2", Typed, "2025-2-3", Qt::Key_Tab, {2025, 1, 2}, {2025, 2, 3}},
        {"the end before the begin", Typed, "2025-12-20", Typed, "2025-12-10", Qt::Key_Tab, {2025, 12, 10},
         {2025, 12, 10}},
        {"both pasted, Tab", Pasted, "20251120", Pasted, "2025-11-30", Qt::Key_Tab, {2025, 11, 20}, {2025, 11, 30}},
        {"both pasted, Enter", Pasted, "20251120", Pasted, "2025-11-30", Qt::Key_Return, {2025, 11, 20},
         {2025, 11, 30}},
        {"begin pasted, end typed, Tab", Pasted, "2025/11/20\r\n", Typed, "2025-11-30", Qt::Key_Tab, {2025, 11, 20},
         {2025, 11, 30}},
        {"begin pasted, end typed, Enter", Pasted, "20251120", Typed, "20251130", Qt::Key_Return, {2025, 11, 20},
         {2025, 11, 30}},
        {"both pasted, the end before the begin", Pasted, "2025-12-20", Pasted, "2025-12-10", Qt::Key_Tab,
         {2025, 12, 10}, {2025, 12, 10}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui->clear();
        QDate begin, end;
        ui->dialog("frm医保帐户查找", [&](QDialog& d) {
            auto& dlg = shownAs<frm医保帐户查找>(d);
            QTest::keyClick(&d, Qt::Key_T, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), dlg.dtpBegin());
            enterText(row.beginHow, u8(row.begin));
            QTest::keyClick(QApplication::focusWidget(), row.key);
            EXPECT_EQ(QApplication::focusWidget(), dlg.dtpEnd());
            enterText(row.endHow, u8(row.end));
            QTest::keyClick(QApplication::focusWidget(), row.key);
            EXPECT_EQ(QApplication::focusWidget(), dlg.cmdOK());
            begin = dlg.dtpBegin()->date();
            end = dlg.dtpEnd()->date();
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            return dlg.result();
        });
        QString condition;
        ASSERT_TRUE(frm医保帐户查找::GetFind(condition));
        EXPECT_EQ(begin, row.begin1);
        EXPECT_EQ(end, row.end1);
        const QString from = row.begin1.toString(QStringLiteral("yyyy-MM-dd"));
        const QString to = row.end1.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
        EXPECT_TRUE(condition.contains(u8("A.就诊时间>=to_date('") + from + u8("'")) &&
                    condition.contains(u8("A.就诊时间<to_date('") + to + u8("'")))
            << condition.toStdString();
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
        EXPECT_EQ(ui->beeps(), 0);
    }
}

// A date pasted into a box of the settlement list's filter, whichever of its
// sections is selected, is taken exactly or refused with the box's message.
TEST_F(TypedDates, TheSettlementListFilterTakesAPastedDate) {
    accounts::SetWorkstationToday([] { return QDate(2025, 12, 31); });
    const struct {
        const char* name;
        const char* pasted;
        const char* from;  // in the condition
        bool refused;
    } rows[] = {
        {"as shown", "2025-12-23 01:02:03", "2025-12-23 01:02:03", false},
        {"digits alone", "20251226010203", "2025-12-26 01:02:03", false},
        {"slashes", "2025/12/23 01:02:03", "2025-12-23 01:02:03", false},
        {"a spreadsheet cell", "2025-12-22 08:00:00\r\n", "2025-12-22 08:00:00", false},
        {"a date alone", "2025-12-22", "2025-12-22 00:00:00", false},
        {"does not exist", "2025-02-29 08:00:00", "2025-12-31 00:00:00", true},
    };
    for (const auto& row : rows) {
        for (const bool wholeText : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (wholeText ? ", whole text" : ", year selected"));
            ui->clear();
            ui->dialog("frm结算查找", [&](QDialog& d) {
                auto& f = shownAs<frm结算查找>(d);
                f.dp1()->setFocus(Qt::TabFocusReason);  // the year selected
                if (wholeText) f.dp1()->selectAll();
                QGuiApplication::clipboard()->setText(QString::fromLatin1(row.pasted));
                QTest::keyClick(f.dp1(), Qt::Key_V, Qt::ControlModifier);
                QTest::mouseClick(f.Command1(), Qt::LeftButton);
                return f.result();
            });
            QString condition;
            ASSERT_TRUE(frm结算查找::showMe(condition));
            EXPECT_TRUE(condition.startsWith(u8(" and t.结算时间 between to_date('") + QString::fromLatin1(row.from)))
                << condition.toStdString();
            EXPECT_EQ(ui->prompts().size(), row.refused ? 1 : 0) << ui->prompts().join(u'|').toStdString();
        }
    }
}

}  // namespace
