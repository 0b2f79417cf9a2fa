// Numbering on hosts of version 9 (over 号码控制表) and version 10 (the host
// maker's database object).
#include "shared/numbering.h"

#include "shared_fixture.h"

using namespace kv;
using kv::test::SharedTest;

using kv::test::u8;

// Version-9 fixture: setControl writes the control row for an item and stored reads back its 最大号码.
class NumberingV9 : public SharedTest {
protected:
    QString hostVersion() const override { return QStringLiteral("9"); }
    void setControl(int item, const Variant& last, const Variant& rule) {
        // Deleting first leaves one row per item, so a test can reset the last number and the rule
        // between cases.
        db->execNative(QStringLiteral("Delete From 号码控制表 Where 项目序号=?"), {Variant(item)});
        db->execNative(
            QStringLiteral("Insert Into 号码控制表 (项目序号, 最大号码, 编号规则) Values (?, ?, ?)"),
            {Variant(item), last, rule});
    }
    QString stored(int item) {
        RecordsetPtr rs = db->queryNative(QStringLiteral("Select 最大号码 From 号码控制表 Where 项目序号=?"),
                                          {Variant(item)});
        // A null value reads as the text "NULL", so it can be compared with an expected string.
        return rs->value(0).isNull() ? QStringLiteral("NULL") : rs->value(0).toText();
    }
};

TEST_F(NumberingV9, PatientIdsStartTenBelowTheIdHandedOut) {
    setControl(1, Variant::null(), Variant::null());
    for (int id = 1; id <= 57; ++id)
        db->execNative(QStringLiteral("Insert Into 病人信息 (病人ID, 姓名) Values (?, 'x')"), {Variant(id)});
    // With patient IDs 1 to 57 on file, 58 is handed out while the control row keeps 48, ten below
    // it.
    EXPECT_TRUE(GetNewNo(1) == Variant(58));
    EXPECT_EQ(stored(1), QStringLiteral("48"));
    // Nothing filed with 58 yet: the same ID comes again, as the host expects.
    EXPECT_TRUE(GetNewNo(1) == Variant(58));

    // A stored "1" with no patients on file gives 1 and leaves "1" stored.
    setControl(1, Variant("1"), Variant::null());
    db->execNative(QStringLiteral("Delete From 病人信息"));
    EXPECT_TRUE(GetNewNoLocal(1) == Variant(1));
    EXPECT_EQ(stored(1), QStringLiteral("1"));
}

TEST_F(NumberingV9, DocumentNumbersByDayAndByYear) {
    struct Case {
        const char* label;
        QDateTime now;
        Variant rule;
        Variant last;
        std::vector<const char*> expected;  // successive calls
    };
    // Rule 1 numbers by day as year letter, three-digit day of year and four-digit counter. On
    // 2012-03-27 the day is 31+29+27=87, so after M086… the counter restarts at M0870001. A null
    // or 0 rule numbers by year with a seven-digit counter, restarting when the stored letter is
    // from another year. The cases show M for 2012, Z for 2025, a for 2026 and z for 2051.
    const std::vector<Case> cases = {
        {"daily 2012-03-27",
         makeDateTime(2012, 3, 27, 9),
         Variant(1),
         Variant("M0860042"),
         {"M0870001", "M0870002"}},
        {"daily same day", makeDateTime(2012, 3, 27, 9), Variant(1), Variant("M0870041"), {"M0870042"}},
        {"yearly new year", makeDateTime(2012, 5, 1), Variant::null(), Variant("L0001234"), {"M0000001"}},
        {"yearly same year",
         makeDateTime(2012, 5, 1),
         Variant(0),
         Variant("M0001234"),
         {"M0001235", "M0001236"}},
        {"yearly empty", makeDateTime(2012, 5, 1), Variant::null(), Variant::null(), {"M0000001"}},
        {"2025 is Z", makeDateTime(2025, 12, 31), Variant::null(), Variant("Y0000009"), {"Z0000001"}},
        {"2026 goes on with a",
         makeDateTime(2026, 1, 2),
         Variant::null(),
         Variant("Z0000017"),
         {"a0000001", "a0000002"}},
        {"2026 daily", makeDateTime(2026, 1, 5), Variant(1), Variant("Z3650010"), {"a0050001"}},
        {"2051 is z", makeDateTime(2051, 6, 1), Variant::null(), Variant("y0000003"), {"z0000001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case fixes the server clock so the year letter and day number are known.
        db->setServerClock([now = c.now] { return now; });
        setControl(14, c.last, c.rule);
        for (const char* e : c.expected) {
            const Variant got = GetNewNo(14);
            EXPECT_TRUE(got == Variant(u8(e))) << got.debugText().toStdString();
            // Every number handed out is also written back as the new last number.
            EXPECT_EQ(stored(14), u8(e));
        }
    }
}

TEST_F(NumberingV9, NumbersOutsideTheRangeAreRefusedWithANotice) {
    struct Case {
        const char* label;
        QDateTime now;
        Variant rule;
        Variant last;
    };
    // A year past z, a full four-digit daily counter and a full seven-digit yearly counter each
    // give null. Each keeps the stored number and shows one notice.
    const std::vector<Case> cases = {
        {"server year 2052", makeDateTime(2052, 1, 1), Variant::null(), Variant("z0000001")},
        {"daily counter full", makeDateTime(2012, 3, 27), Variant(1), Variant("M0879999")},
        {"yearly counter full", makeDateTime(2012, 3, 27), Variant::null(), Variant("M9999999")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        db->setServerClock([now = c.now] { return now; });
        setControl(14, c.last, c.rule);
        ui->clear();
        EXPECT_TRUE(GetNewNoLocal(14).isNull());
        EXPECT_EQ(stored(14), c.last.toText());
        EXPECT_EQ(ui->shown().size(), 1u);
    }
}

TEST_F(NumberingV9, MissingItemGivesNullAndTracesItsQueries) {
    EXPECT_TRUE(GetNewNoLocal(99).isNull());
    EXPECT_TRUE(ui->shown().empty());
    // An unknown item gives null without a message, and the last traced statement carries the
    // title NextNo.
    const auto st = comlib::traceSink().statements();
    ASSERT_FALSE(st.empty());
    EXPECT_EQ(st.back().title, QStringLiteral("NextNo"));
}

TEST_F(NumberingV9, AFailingQueryAsksTheErrorCentre) {
    // Renaming the table makes the query fail. The queued Cancel must be used up, so the error
    // centre asked.
    db->execNative(QStringLiteral("Alter Table 号码控制表 Rename To 号码控制表_旧"));
    ui->answer(ui::vbCancel);
    EXPECT_TRUE(GetNewNoLocal(14).isNull());
    EXPECT_TRUE(ui->allAnswersUsed());
}

TEST_F(NumberingV9, WithoutAConnectionTheErrorCentreDecides) {
    // With no connection at all, the same queued answer must be used up.
    gcnOracle.reset();
    ui->answer(ui::vbCancel);
    EXPECT_TRUE(GetNewNoLocal(14).isNull());
    EXPECT_TRUE(ui->allAnswersUsed());
}

class NumberingV10 : public SharedTest {
protected:
    QString hostVersion() const override { return QStringLiteral("10.20"); }
};

TEST_F(NumberingV10, TheDatabaseObjectNumbers) {
    for (int id : {1, 2, 57})
        db->execNative(QStringLiteral("Insert Into 病人信息 (病人ID, 姓名) Values (?, 'x')"), {Variant(id)});
    EXPECT_TRUE(GetNewNo(1) == Variant(58));
    EXPECT_TRUE(GetNewNo(1) == Variant(59));
    // The 2026 server date of the fixture: numbers go on.
    db->execNative(QStringLiteral("Update 号码控制表 Set 最大号码=NULL, 编号规则=NULL Where 项目序号=14"));
    // Version 10 numbers through the database object. After item 14 is cleared under the fixture's
    // 2026 date, it starts at 26000001 and counts on. No NextNo statement is traced.
    EXPECT_TRUE(GetNewNo(14) == Variant(QStringLiteral("26000001")));
    EXPECT_TRUE(GetNewNo(14) == Variant(QStringLiteral("26000002")));
    for (const auto& e : comlib::traceSink().statements()) EXPECT_NE(e.title, QStringLiteral("NextNo"));
}
