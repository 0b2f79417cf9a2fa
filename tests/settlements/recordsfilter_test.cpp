// The filter dialog "结算过滤": what GetTimeScope hands back for each way of
// leaving the dialog, its keys, and the latest date of a strict period.
#include "settlements/frm医保结算查找.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "records_fixture.h"

namespace kv::test {
namespace {

using settlements::frm医保结算查找;

using RecordsFilter = RecordsTest;

// Shows the dialog, makes it the active window and processes events so key clicks reach it, then
// returns it so a handler can cast it in one line.
QDialog& shown(QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
    return d;
}

TEST_F(RecordsFilter, WhatTheDialogHandsBack) {
    // b0 and e0 span one December day; later is the day after, used to make the start fall after
    // the end.
    const QDateTime b0(QDate(2026, 12, 1), QTime(0, 0, 0));
    const QDateTime e0(QDate(2026, 12, 1), QTime(23, 59, 59));
    struct Case {
        const char* what;
        QDateTime begin, end;
        const char* typed;      // into the number box (keys)
        bool closeBox;          // leave through the close box
        bool result;
        const char* card;       // the number handed back
        const char* message;    // "" = none
    };
    const QDateTime later = b0.addDays(1);
    const Case cases[] = {
        {"start after end", later, b0, "", false, false, "OLD", "开始时间大于结束时间了。"},
        {"start equal to end", b0, b0, "", false, true, "", ""},
        {"blanks and lower case", b0, e0, " yb1004 ", false, true, "YB1004", ""},
        {"empty number", b0, e0, "", false, true, "", ""},
        {"typed apostrophe dropped", b0, e0, "yb'1", false, true, "YB1", ""},
        {"close box after edits", later, later, "xx", true, false, "OLD", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->clear();
        // The November values go in; they must come back unchanged whenever the dialog is not
        // confirmed.
        QDateTime begin = QDateTime(QDate(2026, 11, 1), QTime(0, 0));
        QDateTime end = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
        QString card = QStringLiteral("OLD");
        const QDateTime begin0 = begin, end0 = end;
        bool stayedOpen = false;
        // The handler stands in for running the dialog: it edits the fields, presses OK and, if
        // the dialog is still visible because the period was refused, presses Cancel.
        ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) {
            auto& f = dynamic_cast<frm医保结算查找&>(shown(d));
            EXPECT_EQ(f.txt医保号()->text(), QStringLiteral("OLD"));
            EXPECT_EQ(f.dtpBegin()->dateTime(), begin0);
            f.txt医保号()->clear();
            f.dtpBegin()->setDateTime(c.begin);
            f.dtpEnd()->setDateTime(c.end);
            f.txt医保号()->setFocus();
            // Typing goes through key clicks, so the text box's own input rules apply: in "yb'1"
            // the apostrophe is dropped and the text upper-cased to "YB1".
            QTest::keyClicks(f.txt医保号(), QString::fromUtf8(c.typed));
            if (c.closeBox) {
                f.close();
                return int(QDialog::Rejected);
            }
            f.cmdOK()->click();
            stayedOpen = f.isVisible();
            if (stayedOpen) f.cmdCancel()->click();
            return f.result();
        });
        bool strict = false;
        // GetTimeScope writes begin, end and card back only when it returns true.
        const bool r = frm医保结算查找::GetTimeScope(begin, end, card, nullptr, QString(), strict);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(card, QString::fromUtf8(c.card));
        if (c.result) {
            EXPECT_EQ(begin, c.begin);
            EXPECT_EQ(end, c.end);
        } else {
            EXPECT_EQ(begin, begin0);
            EXPECT_EQ(end, end0);
        }
        // A message is expected exactly when OK left the dialog open.
        EXPECT_EQ(stayedOpen, *c.message != 0);
        EXPECT_EQ(ui->prompts().join(u'|'), QString::fromUtf8(c.message));
    }
}

TEST_F(RecordsFilter, EnterMovesAsTabAndStrictStopsAtTodayByTheServerClock) {
    QDateTime begin(QDate(2026, 1, 1), QTime(0, 0)), end(QDate(2026, 1, 1), QTime(23, 59, 59));
    QString card;
    // latest is the end of today by the database clock; with strict set, both pickers stop there.
    const QDateTime latest(gobjDatabase->Currentdate().date(), QTime(23, 59, 59));
    QStringList focus;
    ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) {
        auto& f = dynamic_cast<frm医保结算查找&>(shown(d));
        EXPECT_EQ(f.windowTitle(), u8("另一标题"));
        EXPECT_EQ(f.dtpBegin()->maximumDateTime(), latest);
        EXPECT_EQ(f.dtpEnd()->maximumDateTime(), latest);
        // A value three days later is clamped to latest.
        f.dtpEnd()->setDateTime(latest.addDays(3));
        EXPECT_EQ(f.dtpEnd()->dateTime(), latest);
        f.dtpBegin()->setFocus();
        QApplication::processEvents();
        // Return twice from dtpBegin must move focus to dtpEnd and then cmdOK, as Tab would.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            focus << QApplication::focusWidget()->objectName();
        }
        saveScreenshot(&f, QStringLiteral("records_filter"));
        f.cmdCancel()->click();
        return f.result();
    });
    bool strict = true;
    // The title argument replaces the dialog's title, and Cancel makes the call return false.
    EXPECT_FALSE(frm医保结算查找::GetTimeScope(begin, end, card, nullptr, u8("另一标题"), strict));
    EXPECT_EQ(focus, (QStringList{QStringLiteral("dtpEnd"), QStringLiteral("cmdOK")}));
}

// Alt+Down in a picker opens its calendar (the date stays as it was); Esc
// closes the calendar and leaves the dialog open.
TEST_F(RecordsFilter, AltDownOpensThePickersCalendar) {
    // The pickers are tried in turn; each time, the period must come back unchanged after Cancel.
    const QDateTime begin0(QDate(2026, 12, 1), QTime(0, 0, 0)), end0(QDate(2026, 12, 1), QTime(23, 59, 59));
    for (const char* name : {"dtpBegin", "dtpEnd"}) {
        SCOPED_TRACE(name);
        QDateTime begin = begin0, end = end0;
        QString card;
        bool opened = false;
        ui->dialog(QStringLiteral("frm医保结算查找"), [&](QDialog& d) {
            auto& f = dynamic_cast<frm医保结算查找&>(shown(d));
            QDateTimeEdit* picker = f.findChild<QDateTimeEdit*>(QString::fromUtf8(name));
            const QDateTime before = picker->dateTime();
            picker->setFocus();
            QApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), picker);
            // Alt+Down must open the calendar popup without changing the date.
            QTest::keyClick(picker, Qt::Key_Down, Qt::AltModifier);
            EXPECT_EQ(picker->dateTime(), before);
            opened = picker->calendarWidget()->isVisible();
            if (opened) saveScreenshot(picker->calendarWidget()->window(), QStringLiteral("records_filter_calendar"));
            // Escape goes to the calendar, so it closes the popup only and the dialog stays
            // visible.
            QTest::keyClick(picker->calendarWidget(), Qt::Key_Escape);
            EXPECT_FALSE(picker->calendarWidget()->isVisible());
            EXPECT_TRUE(f.isVisible());
            f.cmdCancel()->click();
            return f.result();
        });
        bool strict = false;
        EXPECT_FALSE(frm医保结算查找::GetTimeScope(begin, end, card, nullptr, QString(), strict));
        EXPECT_TRUE(opened);
        EXPECT_EQ(begin, begin0);
        EXPECT_EQ(end, end0);
    }
}

}  // namespace
}  // namespace kv::test
