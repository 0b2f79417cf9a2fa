// What the listing says of an open entry as the log's lines hold it (lines
// of this build and of earlier ones, which lack some fields), and what the
// operator is told to do about it; and an entry another desk closed gets no
// second completion line.
#include "journal_fixture.h"

namespace kv {
namespace {

class JournalListing : public TornLog {};

TEST_F(JournalListing, EachEntryNamesWhatItsLineHoldsAndLeadsWithTheCloseByHandWhereNoWorkClosesIt) {
    const QString byHand = QStringLiteral("核对无误后请用 kvhost intents --close 关闭。");
    struct Case {
        const char* name;
        const char* fields;    // after the id and kind: what the line holds
        const char* what;
        const char* listing;   // what describe() says after the time ("" not checked)
        const char* leads;     // what the remedy begins with ("" not checked)
        bool byHand;           // it leads with the close by hand (else never names it)
    };
    const Case cases[] = {
        {"an admission naming its person", "结帐ID=0|病人ID=12|主页ID=10|流水号=ZY01|金额=|时间=2026-03-10 09:00:00|医保号=YB1001",
         "入院登记", "入院登记：病人ID 12，主页ID 10，流水号 ZY01，医保号 YB1001", "医保中心可能已经受理该交易", false},
        {"an admission of an earlier build", "结帐ID=0|病人ID=12|主页ID=10|流水号=ZY02|金额=|时间=2026-03-10 09:00:00",
         "入院登记", "入院登记：病人ID 12，主页ID 10，流水号 ZY02", "医保中心可能已经受理该交易", false},
        {"an item match with its class and big class",
         "结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=2026-03-10 09:00:00|明细ID=108|险类=697|大类=03", "项目匹配上传", "",
         "", false},
        {"an item match without its big class",
         "结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=2026-03-10 09:00:00|明细ID=109|险类=697", "项目匹配上传", "",
         "该记录未记医保大类，保存后不会自动关闭：", true},
        {"an item cancel without its class", "结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=2026-03-10 09:00:00|明细ID=110",
         "项目匹配取消", "", "该记录未记险类，保存后不会自动关闭：", true},
        {"a disease batch with its class",
         "结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=2026-03-10 09:00:00|明细ID=1001,1002|险类=697", "农合病种对码上传",
         "", "", false},
        {"a disease batch without its class", "结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=2026-03-10 09:00:00|明细ID=1003",
         "农合病种对码删除", "", "该记录未记险类，修改上传不会再发送它：", true},
        {"a disease batch its family says no upload will send",
         "结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=2026-03-10 09:00:00|明细ID=1004|险类=697", "农合病种对码上传", "",
         "疾病1004已删除：", true},
    };
    // The family's word on its batches: one naming disease 1004 is never sent.
    journal::setUnclosable(QStringLiteral("农合病种对码上传"), [](const journal::Intent& i) {
        return i.details == QStringLiteral("1004") ? QStringLiteral("疾病1004已删除") : QString();
    });
    int n = 0;
    for (const Case& c : cases)
        appendRaw(QStringLiteral("医保交易意图|L%1|%2|%3\r\n")
                      .arg(QString::number(++n), QString::fromUtf8(c.what), QString::fromUtf8(c.fields))
                      .toUtf8());
    const std::vector<journal::Intent> open = journal::rescan();
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const journal::Intent* listed = find(open, QStringLiteral("L%1").arg(++n));
        ASSERT_NE(listed, nullptr);
        if (*c.listing) {
            EXPECT_EQ(journal::describe(*listed).section(u' ', 2), QString::fromUtf8(c.listing));
        }
        const QString remedy = journal::remedy(*listed);
        const QString leads = QString::fromUtf8(c.leads) + (c.byHand ? byHand : QString());
        EXPECT_TRUE(remedy.startsWith(leads)) << remedy.toStdString();
        EXPECT_EQ(remedy.contains(byHand), c.byHand) << remedy.toStdString();
    }
    journal::setUnclosable(QStringLiteral("农合病种对码上传"), {});
}

// A retry's earlier try, or a batch another desk's upload settled: what
// closes it writes nothing when the log holds it closed already, and one
// completion line when it is still open.
TEST_F(JournalListing, AnEntryAlreadyClosedGetsNoSecondCompletionLine) {
    const struct {
        const char* name;
        bool closedByAnotherDesk;
    } cases[] = {
        {"closed by another desk's upload", true},
        {"still open", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("B%1").arg(++n);
        appendRaw(QStringLiteral("医保交易意图|%1|农合病种对码上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|"
                                 "时间=2026-03-10 09:00:00|明细ID=1001|险类=697\r\n医保交易应答|%1|农合病种对码上传|"
                                 "流水号=|time out；时间=2026-03-10 09:00:30\r\n")
                      .arg(id)
                      .toUtf8());
        journal::Intent retried;
        for (const journal::Intent& i : journal::openNaming(QStringLiteral("1001")))
            if (i.id == id) retried = i;
        ASSERT_EQ(retried.id, id);
        if (c.closedByAnotherDesk)
            appendRaw(QStringLiteral("医保交易完成|%1|农合病种对码上传|已结清：对照日志中已没有这批病种对码，不再发送\r\n")
                          .arg(id)
                          .toUtf8());
        journal::completeIfOpen(retried, QStringLiteral("已由重试受理"));
        EXPECT_EQ(QString::fromUtf8(contents()).count(QStringLiteral("医保交易完成|%1|").arg(id)), 1)
            << contents().toStdString();
        EXPECT_EQ(QString::fromUtf8(contents()).contains(QStringLiteral("医保交易完成|%1|农合病种对码上传|已由重试受理").arg(id)),
                  !c.closedByAnotherDesk);
        EXPECT_FALSE(journal::stillOpen(retried));
    }
}

}  // namespace
}  // namespace kv
