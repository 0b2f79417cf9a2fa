// The date box of the windows: a date typed as the box shows it, with its
// separators or as digits alone, is the date taken; a date that does not
// exist is refused, never moved.
#include "platform/ui/datepicker.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "support/test_support.h"
#include "support/text_arrival.h"

namespace kv::test {
namespace {

// Types `text` into the picker after the focus came by Tab (the first
// section selected), then a click on the box after it leaves.
QDateTime typeInto(ui::DatePicker& picker, QWidget& after, const QString& text) {
    picker.setFocus(Qt::TabFocusReason);
    typeText(&picker, text);
    click(&after);
    return picker.dateTime();
}

TEST(DatePicker, ADateTypedAsShownIsTakenExactly) {
    const QDateTime before(QDate(2026, 3, 31), QTime(12, 0, 0));
    const struct {
        const char* format;
        const char* typed;
        QDateTime taken;  // invalid: refused, the date before stays
    } rows[] = {
        {"yyyy-MM-dd HH:mm:ss", "2026-11-01 00:00:00", {QDate(2026, 11, 1), QTime(0, 0, 0)}},
        {"yyyy-MM-dd HH:mm:ss", "20261101000000", {QDate(2026, 11, 1), QTime(0, 0, 0)}},
        {"yyyy-MM-dd HH:mm:ss", "2024-02-29 23:59:59", {QDate(2024, 2, 29), QTime(23, 59, 59)}},
        {"yyyy-MM-dd HH:mm:ss", "20240229235959", {QDate(2024, 2, 29), QTime(23, 59, 59)}},
        {"yyyy-MM-dd HH:mm:ss", "2026-12-15 12:30:00", {QDate(2026, 12, 15), QTime(12, 30, 0)}},
        {"yyyy-MM-dd HH:mm:ss", "2026-12-31 23:59:59", {QDate(2026, 12, 31), QTime(23, 59, 59)}},
        {"yyyy-MM-dd HH:mm:ss", "2026-04-30 08:05:09", {QDate(2026, 4, 30), QTime(8, 5, 9)}},
        {"yyyy-MM-dd HH:mm:ss", "2026-1-5 3:4:5", {QDate(2026, 1, 5), QTime(3, 4, 5)}},
        {"yyyy-MM-dd HH:mm:ss", "2025-12-31 1:30:00", {QDate(2025, 12, 31), QTime(1, 30, 0)}},
        {"yyyy-MM-dd HH:mm:ss", "2025-1-2 3:4:5", {QDate(2025, 1, 2), QTime(3, 4, 5)}},
        {"yyyy-MM-dd HH:mm:ss", "2025-12-31 23:4:5", {QDate(2025, 12, 31), QTime(23, 4, 5)}},
        {"yyyy-MM-dd HH:mm:ss", "2025/12/31 23:59:59", {QDate(2025, 12, 31), QTime(23, 59, 59)}},
        // On the way: 2025-03-31, 2025-02-31 (which does not exist).
        {"yyyy-MM-dd HH:mm:ss", "2025-02-28 00:00:00", {QDate(2025, 2, 28), QTime(0, 0, 0)}},
        {"yyyy-MM-dd HH:mm:ss", "２０２５－１２－３０ ０１：０２：０３", {QDate(2025, 12, 30), QTime(1, 2, 3)}},
        {"yyyy-MM-dd HH:mm:ss", "2025-02-29 00:00:00", {}},
        {"yyyy-MM-dd HH:mm:ss", "20250229000000", {}},
        {"yyyy-MM-dd HH:mm:ss", "2026-04-31 00:00:00", {}},
        {"yyyy-MM-dd HH:mm:ss", "2026-13-01 00:00:00", {}},
        {"yyyy-MM-dd HH:mm:ss", "2026-11-01 24:00:00", {}},
        {"yyyy-MM-dd", "2026-11-01", {QDate(2026, 11, 1), QTime(0, 0, 0)}},
        {"yyyy-MM-dd", "20261101", {QDate(2026, 11, 1), QTime(0, 0, 0)}},
        {"yyyy-MM-dd", "2024-02-29", {QDate(2024, 2, 29), QTime(0, 0, 0)}},
        {"yyyy-MM-dd", "2026-12-31", {QDate(2026, 12, 31), QTime(0, 0, 0)}},
        {"yyyy-MM-dd", "2025-02-29", {}},
        {"yyyy-MM-dd", "20250229", {}},
        {"yyyy-MM-dd", "2026-2-28", {QDate(2026, 2, 28), QTime(0, 0, 0)}},
        {"yyyy-MM-dd", "2025/2/3", {QDate(2025, 2, 3), QTime(0, 0, 0)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + row.typed);
        ScriptedUi ui;
        QWidget w;
        auto* picker = new ui::DatePicker(QString::fromLatin1(row.format), &w);
        auto* next = new QLineEdit(&w);
        next->move(0, 40);
        const bool dated = QByteArray(row.format) == "yyyy-MM-dd";
        const QDateTime start = dated ? QDateTime(before.date(), QTime(0, 0)) : before;
        picker->setDateTime(start);
        w.show();
        QApplication::setActiveWindow(&w);
        const QDateTime taken = typeInto(*picker, *next, QString::fromUtf8(row.typed));
        EXPECT_EQ(taken, row.taken.isValid() ? row.taken : start) << taken.toString().toStdString();
        EXPECT_EQ(ui->beeps(), row.taken.isValid() ? 0 : 1);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

// A box with a latest date (today 23:59:59 in the filter) refuses a later
// date typed in whole, and takes the next date typed after a refusal.
TEST(DatePicker, ALaterDateThanTheBoxTakesIsRefused) {
    QWidget w;
    ui::DatePicker picker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), &w);
    QLineEdit next(&w);
    next.move(0, 40);
    const QDateTime latest(QDate(2026, 3, 10), QTime(23, 59, 59));
    picker.setDateTime(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 0)));
    picker.setMaximumDateTime(latest);
    w.show();
    QApplication::setActiveWindow(&w);
    EXPECT_EQ(typeInto(picker, next, QStringLiteral("2026-11-01 00:00:00")),
              QDateTime(QDate(2026, 3, 10), QTime(0, 0, 0)));
    EXPECT_EQ(typeInto(picker, next, QStringLiteral("2026-03-01 08:00:00")),
              QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)));
}

// Keys that type nothing by themselves, pressed and released between the
// characters of a date, leave the typing as it was.
TEST(DatePicker, ModifierKeysNeverEndTyping) {
    for (const Qt::Key modifier : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Meta}) {
        SCOPED_TRACE(QKeySequence(modifier).toString().toStdString());
        ScriptedUi ui;
        QWidget w;
        auto* picker = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), &w);
        auto* next = new QLineEdit(&w);
        next->move(0, 40);
        picker->setDateTime(QDateTime(QDate(2026, 3, 31), QTime(12, 0, 0)));
        w.show();
        QApplication::setActiveWindow(&w);
        picker->setFocus(Qt::TabFocusReason);
        for (const QString& part : {QStringLiteral("2025-1"), QStringLiteral("-2 3"), QStringLiteral(":4"),
                                    QStringLiteral(":5")}) {
            typeText(picker, part);
            QKeyEvent press(QEvent::KeyPress, modifier, Qt::NoModifier);
            QApplication::sendEvent(picker, &press);
            QKeyEvent release(QEvent::KeyRelease, modifier, Qt::NoModifier);
            QApplication::sendEvent(picker, &release);
        }
        click(next);
        EXPECT_EQ(picker->dateTime(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    }
}

// The date changes once, when it is finished: what others hear of it is
// never a half-typed value.
TEST(DatePicker, TheDateChangesOnceWhenFinished) {
    const struct {
        const char* typed;
        const char* finish;  // "" the last section finishes it; else the key
        QDateTime taken;
    } rows[] = {
        {"2025-02-28 00:00:00", "", {QDate(2025, 2, 28), QTime(0, 0, 0)}},
        {"20260101235959", "", {QDate(2026, 1, 1), QTime(23, 59, 59)}},
        {"2025-11-30 8", "Return", {QDate(2025, 11, 30), QTime(8, 59, 59)}},
        {"2025-11-3", "Tab", {QDate(2025, 11, 3), QTime(23, 59, 59)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        ScriptedUi ui;
        QWidget w;
        auto* picker = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), &w);
        auto* next = new QLineEdit(&w);
        next->move(0, 40);
        picker->setDateTime(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
        picker->setMaximumDateTime(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59)));
        w.show();
        QApplication::setActiveWindow(&w);
        picker->setFocus(Qt::TabFocusReason);
        QList<QDateTime> heard;
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, picker,
                         [&heard](const QDateTime& d) { heard << d; });
        typeText(picker, QString::fromLatin1(row.typed));
        if (QByteArray(row.finish) == "Return") QTest::keyClick(picker, Qt::Key_Return);
        if (QByteArray(row.finish) == "Tab") QTest::keyClick(picker, Qt::Key_Tab);
        // Enter tells the date again, as it tells an unchanged one.
        heard.removeAll(row.taken);
        EXPECT_TRUE(heard.isEmpty());
        click(next);
        EXPECT_TRUE(heard.isEmpty());
        EXPECT_EQ(picker->dateTime(), row.taken);
    }
}

// A date pasted, dropped or committed by an input method replaces the whole
// date, whichever section is selected: taken exactly, or refused with a
// message naming the form the box takes, the box keeping its date.
TEST(DatePicker, ADateArrivingWholeIsTakenExactlyOrRefusedWithTheForm) {
    const QDateTime start(QDate(2025, 12, 31), QTime(23, 59, 59));
    const QDateTime latest(QDate(2026, 1, 1), QTime(23, 59, 59));
    const struct {
        const char* name;
        const char* text;
        QDateTime taken;      // invalid: refused
        const char* message;  // what the refusal says besides the form
        bool everySection = true;  // it gives every section of the box
    } rows[] = {
        {"as shown", "2025-12-23 01:02:03", {QDate(2025, 12, 23), QTime(1, 2, 3)}, ""},
        {"digits alone", "20251226010203", {QDate(2025, 12, 26), QTime(1, 2, 3)}, ""},
        {"slashes", "2025/12/23 01:02:03", {QDate(2025, 12, 23), QTime(1, 2, 3)}, ""},
        {"one-digit sections", "2025-1-2 3:4:5", {QDate(2025, 1, 2), QTime(3, 4, 5)}, ""},
        {"spreadsheet cell", "2025-12-24 08:00:00\r\n", {QDate(2025, 12, 24), QTime(8, 0, 0)}, ""},
        {"a date alone", "2025-12-22", {QDate(2025, 12, 22), QTime(0, 0, 0)}, "", false},
        {"a date alone, digits", "20251221", {QDate(2025, 12, 21), QTime(0, 0, 0)}, "", false},
        {"the latest itself", "2026-01-01 23:59:59", latest, ""},
        {"does not exist", "2025-02-29 00:00:00", {}, "这个日期不存在"},
        {"no such month", "2025-13-01 00:00:00", {}, "这个日期不存在"},
        {"past the latest", "2026-01-02 00:00:00", {}, "晚于可输入的最晚日期“2026-01-01 23:59:59”"},
        {"past the latest, digits", "20260102000000", {}, "晚于可输入的最晚日期"},
        {"not a date", "12月23日", {}, "不是日期", false},
        {"a part of a date", "2025-12", {}, "不是日期", false},
    };
    const struct {
        const char* name;
        std::function<void(ui::DatePicker*)> select;
    } selections[] = {
        {"whole text", [](ui::DatePicker* p) { p->selectAll(); }},
        {"year, by Tab", [](ui::DatePicker*) {}},
        {"day", [](ui::DatePicker* p) { p->setSelectedSection(QDateTimeEdit::DaySection); }},
    };
    for (const ArrivalRow& way : arrivals()) {
        if (way.how == Arrival::Keys) continue;  // the typed tables above
        for (const auto& selection : selections) {
            for (const auto& row : rows) {
                // An input method's commit of less than a date and time is typed.
                if (way.how == Arrival::InputMethod && !row.everySection) continue;
                SCOPED_TRACE(std::string(way.name) + ", " + selection.name + ": " + row.name);
                ScriptedUi ui;
                QWidget w;
                auto* picker = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), &w);
                auto* next = new QLineEdit(&w);
                next->move(0, 40);
                picker->setDateTime(start);
                picker->setMaximumDateTime(latest);
                w.show();
                QApplication::setActiveWindow(&w);
                picker->setFocus(Qt::TabFocusReason);
                selection.select(picker);
                arrive(picker, way.how, QString::fromUtf8(row.text));
                EXPECT_EQ(picker->dateTime(), row.taken.isValid() ? row.taken : start)
                    << picker->dateTime().toString().toStdString();
                click(next);
                EXPECT_EQ(picker->dateTime(), row.taken.isValid() ? row.taken : start);
                if (row.taken.isValid()) {
                    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
                } else {
                    ASSERT_EQ(ui->prompts().size(), 1);
                    EXPECT_TRUE(ui->prompts().front().contains(QString::fromUtf8(row.message)))
                        << ui->prompts().front().toStdString();
                    EXPECT_TRUE(ui->prompts().front().contains(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                }
            }
        }
    }
}

// Tab and Shift+Tab leave the box whichever section the date left current:
// after a date typed whole or in part, pasted, dropped or committed by an
// input method, and after a click into its day.  The date is the one given.
TEST(DatePicker, TabAndShiftTabLeaveTheBoxWhicheverSectionIsCurrent) {
    const QDateTime start(QDate(2025, 12, 20), QTime(10, 0, 0));
    const QDateTime given(QDate(2025, 11, 30), QTime(8, 0, 0));
    struct Way {
        std::string name;
        std::function<void(ui::DatePicker*)> give;
        QDateTime taken;
    };
    std::vector<Way> ways = {
        {"typed up to the month", [](ui::DatePicker* p) { typeText(p, QStringLiteral("2025-11")); },
         QDateTime(QDate(2025, 11, 20), QTime(10, 0, 0))},
        {"a click into the day",
         [](ui::DatePicker* p) {
             auto* text = p->findChild<QLineEdit*>();
             // Where the operator sees the day: "2025-12-20 …" from its 9th character.
             int x = 0;
             while (x < text->width() && text->cursorPositionAt(QPoint(x, text->height() / 2)) < 9) ++x;
             QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
             EXPECT_EQ(p->currentSection(), QDateTimeEdit::DaySection);
         },
         start},
    };
    for (const ArrivalRow& way : arrivals())
        ways.push_back({way.name, [how = way.how](ui::DatePicker* p) {
                            arrive(p, how, QStringLiteral("2025-11-30 08:00:00"));
                        },
                        given});
    for (const Way& way : ways) {
        for (const bool back : {false, true}) {
            SCOPED_TRACE(way.name + (back ? ", Shift+Tab" : ", Tab"));
            ScriptedUi ui;
            QWidget w;
            auto* before = new QLineEdit(&w);
            auto* picker = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), &w);
            auto* after = new QLineEdit(&w);
            picker->setGeometry(0, 30, 220, picker->sizeHint().height());
            after->move(0, 70);
            w.resize(240, 100);
            picker->setDateTime(start);
            w.show();
            QApplication::setActiveWindow(&w);
            picker->setFocus(Qt::TabFocusReason);
            way.give(picker);
            // Its menu closed, the window is active again, as on a desktop.
            if (!QApplication::activeWindow()) QApplication::setActiveWindow(&w);
            ASSERT_EQ(QApplication::focusWidget(), picker);
            if (back)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), back ? before : after);
            EXPECT_EQ(picker->dateTime(), way.taken);
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();
            EXPECT_EQ(ui->beeps(), 0);
        }
    }
}

// A box of dates alone takes a pasted date, and names its own form when
// what arrives carries a time.
TEST(DatePicker, ADateBoxNamesItsOwnForm) {
    ScriptedUi ui;
    QWidget w;
    auto* picker = new ui::DatePicker(QStringLiteral("yyyy-MM-dd"), &w);
    const QDateTime start(QDate(2025, 12, 31), QTime(0, 0));
    picker->setDateTime(start);
    w.show();
    QApplication::setActiveWindow(&w);
    picker->setFocus(Qt::TabFocusReason);
    arrive(picker, Arrival::CtrlV, QStringLiteral("2025/11/20\n"));
    EXPECT_EQ(picker->dateTime(), QDateTime(QDate(2025, 11, 20), QTime(0, 0)));
    arrive(picker, Arrival::CtrlV, QStringLiteral("2025-11-21 08:00:00"));
    EXPECT_EQ(picker->date(), QDate(2025, 11, 20));
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts().front().contains(QStringLiteral("“yyyy-MM-dd”"))) << ui->prompts().front().toStdString();
}

// The message is the message service's: a real box, answered by Enter,
// after which the box still has its date and the focus.
TEST(DatePicker, ARefusedPasteSaysSoInARealBox) {
    QWidget w;
    auto* picker = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), &w);
    const QDateTime start(QDate(2025, 12, 31), QTime(23, 59, 59));
    picker->setDateTime(start);
    w.show();
    QApplication::setActiveWindow(&w);
    picker->setFocus(Qt::TabFocusReason);
    RealBoxes boxes;
    arrive(picker, Arrival::CtrlV, QStringLiteral("2025-02-30 00:00:00"));
    ASSERT_EQ(boxes.prompts().size(), 1);
    EXPECT_TRUE(boxes.prompts().front().contains(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(picker->dateTime(), start);
    // Typing over it: what is typed so far shows, the box's date waits.
    picker->resize(220, picker->sizeHint().height());
    w.resize(240, 60);
    picker->setFocus(Qt::TabFocusReason);
    typeText(picker, QStringLiteral("2025-02-"));
    EXPECT_EQ(picker->text(), QStringLiteral("2025-02-31 23:59:59"));
    EXPECT_EQ(picker->dateTime(), start);
    saveScreenshot(&w, QStringLiteral("datepicker_typing"));
}

}  // namespace
}  // namespace kv::test
