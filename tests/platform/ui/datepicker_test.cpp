// The date box of the windows: a date typed as the box shows it, with its
// separators or as digits alone, is the date taken; a date that does not
// exist is refused, never moved.
#include "platform/ui/datepicker.h"

#include <QLineEdit>
#include <QTest>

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
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + row.typed);
        QWidget w;
        auto* picker = new ui::DatePicker(QString::fromLatin1(row.format), &w);
        auto* next = new QLineEdit(&w);
        next->move(0, 40);
        const bool dated = QByteArray(row.format) == "yyyy-MM-dd";
        const QDateTime start = dated ? QDateTime(before.date(), QTime(0, 0)) : before;
        picker->setDateTime(start);
        w.show();
        QApplication::setActiveWindow(&w);
        const QDateTime taken = typeInto(*picker, *next, QString::fromLatin1(row.typed));
        EXPECT_EQ(taken, row.taken.isValid() ? row.taken : start);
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

// A date pasted or committed by an input method over the whole box is taken
// as a typed one is: exactly, or refused (the box keeps its date) when it
// does not exist or lies past the box's latest date, never moved to a date
// that does.  The box takes no drop.
TEST(DatePicker, ADateArrivingWholeIsTakenOrRefusedAsATypedOne) {
    const QDateTime start(QDate(2026, 3, 31), QTime(12, 0, 0));
    const struct {
        const char* text;
        QDateTime taken;  // invalid: refused, the date before stays
    } rows[] = {
        {"2026-11-01 00:00:00", {QDate(2026, 11, 1), QTime(0, 0, 0)}},
        {"2024-02-29 08:30:00", {QDate(2024, 2, 29), QTime(8, 30, 0)}},
        {"2025-02-29 00:00:00", {}},
        {"2026-04-31 00:00:00", {}},
        {"2026-13-01 00:00:00", {}},
        {"2027-01-01 00:00:00", {}},  // past the latest date
    };
    for (const ArrivalRow& way : arrivals()) {
        if (way.how == Arrival::Keys) continue;  // the typed table above
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(way.name) + " " + row.text);
            QWidget w;
            auto* picker = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), &w);
            auto* next = new QLineEdit(&w);
            next->move(0, 40);
            picker->setDateTime(start);
            picker->setMaximumDateTime(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
            w.show();
            QApplication::setActiveWindow(&w);
            picker->setFocus(Qt::TabFocusReason);
            picker->selectAll();
            arrive(picker, way.how, QString::fromLatin1(row.text));
            click(next);
            const bool taken = row.taken.isValid() && way.how != Arrival::Drop;
            EXPECT_EQ(picker->dateTime(), taken ? row.taken : start);
        }
    }
}

}  // namespace
}  // namespace kv::test
