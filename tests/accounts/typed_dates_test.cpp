// Dates typed into the account windows' date boxes as they are shown: the
// settlement list's filter (dp1, dp2: "yyyy-MM-dd HH:mm:ss") and the account
// find dialog (dtpBegin, dtpEnd: "yyyy-MM-dd").  The condition each hands
// back holds exactly the dates typed; a date that does not exist leaves the
// box's date as it was.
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

}  // namespace
