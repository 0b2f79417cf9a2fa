// A save checks, in its transaction, that the rows it writes over are still
// as its window read them; another desk's change, delete or insert counts.
#include "shared/loadedrows.h"

#include <functional>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/unitofwork.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "support/test_support.h"
#include "support/two_desks_fixture.h"

using namespace kv;

namespace {

// Two connections share one database: gcnOracle is the desk under test and `other` is a second
// desk. SetUp seeds rows 900 and 901 through `other`.
class LoadedRowsTest : public test::TwoDesksTest {
protected:
    void SetUp() override {
        TwoDesksTest::SetUp();
        other->execute(QStringLiteral(
            "Insert Into 系统参数表 (参数号, 参数名, 参数值) Values (900, '甲', 'a')"));
        other->execute(QStringLiteral(
            "Insert Into 系统参数表 (参数号, 参数名, 参数值) Values (901, '乙', Null)"));
    }
    // [1] and [2] are bound in order to 900 and 909. The name 测试 is passed again on every later
    // check.
    static LoadedRows readBoth() {
        return LoadedRows::read(
            QStringLiteral("Select 参数号, 参数名, 参数值 From 系统参数表 Where 参数号 Between [1] And [2] "
                           "Order By 参数号"),
            QStringLiteral("测试"), {Variant(900), Variant(909)});
    }
};

TEST_F(LoadedRowsTest, AnotherDesksWriteMakesTheRowsChanged) {
    struct Case {
        const char* what;
        const char* otherDesk;  // "" = the other desk does nothing
        bool unchanged;
    };
    const Case cases[] = {
        {"nobody wrote", "", true},
        {"a value written back as it was", "Update 系统参数表 Set 参数名='甲' Where 参数号=900", true},
        {"a field changed", "Update 系统参数表 Set 参数名='丙' Where 参数号=900", false},
        {"a Null filled", "Update 系统参数表 Set 参数值='x' Where 参数号=901", false},
        {"a value emptied to Null", "Update 系统参数表 Set 参数值=Null Where 参数号=900", false},
        {"a row deleted", "Delete From 系统参数表 Where 参数号=901", false},
        {"a row added", "Insert Into 系统参数表 (参数号, 参数名) Values (905, '丁')", false},
        {"a row outside the rows read", "Insert Into 系统参数表 (参数号, 参数名) Values (950, '戊')", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case calls SetUp and TearDown itself, so every case starts from the same two seeded
        // rows.
        SetUp();
        const LoadedRows loaded = readBoth();
        ASSERT_EQ(loaded.rowCount(), 2);
        // Row 1 column 2 is 901's 参数值, read as null; the "a Null filled" case depends on this.
        EXPECT_EQ(loaded.value(1, 2), Variant::null());
        if (*c.otherDesk) other->execute(QString::fromUtf8(c.otherDesk));
        // unchanged() needs an open transaction; outside one it throws, as the refusal test shows.
        UnitOfWork unit(gcnOracle);
        EXPECT_EQ(loaded.unchanged(QStringLiteral("测试")), c.unchanged);
        TearDown();
    }
}

TEST_F(LoadedRowsTest, ADesksOwnSaveIsComparedOnlyAfterItReadsAgain) {
    const LoadedRows loaded = readBoth();
    {
        UnitOfWork unit(gcnOracle);
        ASSERT_TRUE(loaded.unchanged(QStringLiteral("测试")));
        gcnOracle->execute(QStringLiteral("Update 系统参数表 Set 参数值='b' Where 参数号=900"));
        unit.commit();
    }
    UnitOfWork unit(gcnOracle);
    // The desk's own committed save also makes the kept rows differ, until they are read again.
    EXPECT_FALSE(loaded.unchanged(QStringLiteral("测试")));
    // A copy is reread so that `loaded` keeps the values as first read.
    LoadedRows again = loaded;
    again.reread(QStringLiteral("测试"));
    EXPECT_TRUE(again.unchanged(QStringLiteral("测试")));
}

TEST_F(LoadedRowsTest, CheckingOutsideATransactionIsRefused) {
    const LoadedRows loaded = readBoth();
    EXPECT_THROW(loaded.unchanged(QStringLiteral("测试")), kv::Error);
    EXPECT_THROW(StillExists(QStringLiteral("Select 1 From 系统参数表 Where 参数号=[1]"), QStringLiteral("测试"),
                             {Variant(900)}),
                 kv::Error);
    // Nothing kept, nothing to check.
    EXPECT_TRUE(LoadedRows().unchanged(QStringLiteral("测试")));
}

TEST_F(LoadedRowsTest, StillExistsSeesAnotherDesksDelete) {
    const QString sql = QStringLiteral("Select 参数号 From 系统参数表 Where 参数号=[1]");
    {
        // The first unit ends before the other desk deletes, so the second check runs in a fresh
        // transaction.
        UnitOfWork unit(gcnOracle);
        EXPECT_TRUE(StillExists(sql, QStringLiteral("测试"), {Variant(900)}));
    }
    other->execute(QStringLiteral("Delete From 系统参数表 Where 参数号=900"));
    UnitOfWork unit(gcnOracle);
    EXPECT_FALSE(StillExists(sql, QStringLiteral("测试"), {Variant(900)}));
}

TEST(LoadedRowsMessages, NameTheThing) {
    // Both messages append fixed wording to the name they are given.
    EXPECT_EQ(ChangedByOtherDesk(QStringLiteral("医保类别[903]")),
              QStringLiteral("医保类别[903]已被其他操作员修改，请刷新后重试。"));
    EXPECT_EQ(DeletedByOtherDesk(QStringLiteral("医保中心[02.xi]")),
              QStringLiteral("医保中心[02.xi]已被其他操作员删除，请刷新后重试。"));
}

}  // namespace
