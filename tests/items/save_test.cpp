// Saving matches against the simulated rural-scheme service.
#include <QFile>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <memory>

#include "items_fixture.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"
#include "platform/ruralsim/service.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"

using namespace kv;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class SaveTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        // 203 has a stored match that the save may remove.
        exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "Values (203, 697, 2, 'ZCY001', '板蓝根颗粒', 'n', 1, 0)"));
        open();
        click("D5");
    }
    QString businessLog() const { return connected.businessLog(); }
    // Sets a match on a row as the operator would leave it.
    void setMatch(int row, const char* code, const char* big, long bigId, bool nonInsured = false) {
        grid().setRow(row);
        grid().setTextMatrix(row, col::医保项目编码, QString::fromUtf8(code));
        w->Get医保项目信息();
        grid().setTextMatrix(row, col::医保大类名称, u8(big));
        grid().setTextMatrix(row, col::大类ID, bigId ? QString::number(bigId) : QString());
        grid().setTextMatrix(row, col::非医保, nonInsured ? QStringLiteral("√") : QString());
        w->MarkRowEdit();
    }
    int matches() { return int(scalar(u8("Select Count(*) From 保险支付项目")).toLong()); }
    std::vector<ruralsim::JournalEntry> calls() {
        std::vector<ruralsim::JournalEntry> out;
        for (const auto& e : rural.journal())
            if (e.code == 123 || e.code == 124) out.push_back(e);
        return out;
    }

    kv::test::ConnectedRuralService connected;
    ruralsim::RuralService& rural = connected.rural;
};

TEST_F(SaveTest, EachMarkedRowIsReportedThenStoredAndTheMarksAreCleared) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1, true);
    w->cmdSave_Click();

    ASSERT_EQ(calls().size(), 1u);
    const auto call = calls()[0];
    EXPECT_EQ(call.code, 123);
    EXPECT_EQ(call.request, MakeXML(QStringLiteral("type^id^name^NHCode"), u8("01^201^阿莫西林 〖阿莫仙〗^XY0001"), true));
    EXPECT_EQ(call.hospitalCode, QStringLiteral("HOSP001"));
    EXPECT_EQ(gstrSQL, u8("KV_保险支付项目_Modify(201,697,1,'XY0001','阿莫西林胶囊','甲类|0|100|||||',0)"));
    RecordsetPtr rs = db->queryNative(u8("Select 大类ID, 项目编码, 项目名称, 是否医保, 要求审批 From 保险支付项目 "
                                         "Where 收费细目ID=201 And 险类=697"));
    ASSERT_EQ(rs->recordCount(), 1);
    rs->moveFirst();
    EXPECT_EQ(rs->value(0).toLong(), 1);
    EXPECT_EQ(rs->value(1).toText(), QStringLiteral("XY0001"));
    EXPECT_EQ(rs->value(3).toLong(), 0);
    EXPECT_EQ(rs->value(4).toLong(), 0);
    const int r = rowOf(201);
    EXPECT_EQ(cell(r, col::原医保项目编码), QStringLiteral("XY0001"));
    for (int k = 1; k < grid().Rows(); ++k) EXPECT_EQ(cell(k, col::是否修改), QString());
    EXPECT_FALSE(w->cmdSave()->isEnabled());
    EXPECT_FALSE(w->cmdRestore()->isEnabled());
    EXPECT_FALSE(w->pg()->isVisible());
    // The call is traced ahead (its intent, naming the item and its class,
    // flushed first), then logged as every business call is, and completed
    // once the row is stored.
    const QString log = businessLog();
    const QString block = QStringLiteral("执行业务:123  上传匹配\r\n入参:\r\n") + call.request + QStringLiteral("\r\n返回数据:\r\n");
    const qsizetype intent = log.indexOf(u8("医保交易意图|")), sent = log.indexOf(block),
                    done = log.indexOf(u8("医保交易完成|"));
    EXPECT_EQ(intent, 0) << log.toStdString();
    EXPECT_GT(sent, intent);
    EXPECT_GT(done, sent);
    EXPECT_TRUE(log.section(QStringLiteral("\r\n"), 0, 0).contains(u8("|项目匹配上传|"))) << log.toStdString();
    EXPECT_TRUE(log.section(QStringLiteral("\r\n"), 0, 0).endsWith(u8("|明细ID=201|险类=697|大类=01"))) << log.toStdString();
    EXPECT_TRUE(log.mid(done).section(QStringLiteral("\r\n"), 0, 0).endsWith(u8("|项目匹配上传|已记录"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("业务完成:") + QString(48, u'-')));
    EXPECT_TRUE(journal::rescan().empty());
}

TEST_F(SaveTest, SeparatorsInANameTravelFullWidthAndTheSchemeKeepsTheChosenCode) {
    const struct {
        const char* alias;
        const char* sent;
    } cases[] = {
        {"健康^咨询", "阿莫西林 〖健康＾咨询〗"},
        {"健康^咨询|甲", "阿莫西林 〖健康＾咨询｜甲〗"},
        {"甲;乙", "阿莫西林 〖甲；乙〗"},
    };
    for (const auto& c : cases) {
        rural.reset();
        exec(u8("Update 药品别名 Set 名称=? Where 药品ID=201"), {Variant(u8(c.alias))});
        click("E6");
        click("D5");
        const int r = rowOf(201);
        ASSERT_GT(r, 0);
        ASSERT_EQ(cell(r, col::收费细目), u8("阿莫西林 〖") + u8(c.alias) + u8("〗"));
        setMatch(r, "XY0001", "01.西药", 1);
        const int shown = int(ui->shown().size());
        w->cmdSave_Click();
        EXPECT_EQ(int(ui->shown().size()), shown) << c.alias;  // no message: the request was built
        std::vector<ruralsim::ItemMatch> at201;
        for (const auto& m : rural.withState([](ruralsim::State& s) { return s.itemMatches(); }))
            if (m.id == QStringLiteral("201")) at201.push_back(m);
        ASSERT_EQ(at201.size(), 1u) << c.alias;
        EXPECT_EQ(at201[0].type, QStringLiteral("01"));
        EXPECT_EQ(at201[0].name, u8(c.sent));
        EXPECT_EQ(at201[0].nhCode, QStringLiteral("XY0001"));
        EXPECT_EQ(scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=201 And 险类=697")).toText(),
                  QStringLiteral("XY0001"));
        exec(u8("Delete From 保险支付项目 Where 收费细目ID=201"));
    }
}

TEST_F(SaveTest, ARemovedMatchSends124WithTypeAndIdAndDeletesTheRow) {
    click("E6");
    const int r = rowOf(203);
    ASSERT_EQ(cell(r, col::原医保项目编码), QStringLiteral("ZCY001"));
    grid().setRow(r);
    grid().setCol(col::编码);
    key(Qt::Key_Delete);
    ASSERT_EQ(cell(r, col::是否修改), u8("删除"));
    w->cmdSave_Click();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].code, 124);
    EXPECT_EQ(calls()[0].request, MakeXML(QStringLiteral("type^id"), QStringLiteral("02^203"), true));
    EXPECT_EQ(gstrSQL, u8("KV_保险支付项目_Delete(203,697)"));
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=203")).toLong(), 0);
    EXPECT_EQ(cell(r, col::原医保项目编码), QString());
}

TEST_F(SaveTest, AStoredMatchWithoutABigClassIsRemovedOnlyOnceItHasOne) {
    exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
            "Values (202, 697, NULL, NULL, '硝苯地平', NULL, 0, 0)"));
    click("E6");
    click("D5");
    const int r = rowOf(202);
    ASSERT_GT(r, 0);
    grid().setRow(r);
    grid().setCol(col::编码);
    {
        ui::ServiceGuard real(nullptr);  // the box as the operator sees it
        const auto box = kv::test::pressOnNextModal(Qt::Key_Return);
        key(Qt::Key_Delete);
        EXPECT_TRUE(box->answered);
        EXPECT_TRUE(box->text.contains(u8("“硝苯地平"))) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains(u8("没有医保大类"))) << box->text.toStdString();
    }
    EXPECT_EQ(cell(r, col::是否修改), QString());
    EXPECT_FALSE(w->cmdSave()->isEnabled());

    // Set a big class, then delete: the centre is told and the row removed.
    grid().setTextMatrix(r, col::医保大类名称, u8("02.中成药"));
    grid().setTextMatrix(r, col::大类ID, QStringLiteral("2"));
    w->MarkRowEdit();
    key(Qt::Key_Delete);
    EXPECT_EQ(cell(r, col::是否修改), u8("删除"));
    w->cmdSave_Click();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].code, 124);
    EXPECT_EQ(calls()[0].request, MakeXML(QStringLiteral("type^id"), QStringLiteral("02^202"), true));
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=202")).toLong(), 0);
    EXPECT_FALSE(w->cmdSave()->isEnabled());
}

// Each row the centre accepts is stored at once: a refusal at the third row
// leaves the first two stored and unmarked, their stored code in column 13,
// while the refused row keeps its mark and the database its match.
TEST_F(SaveTest, ARefusalAtTheThirdRowShowsTheReplyAndKeepsTheRowsAcceptedBeforeIt) {
    // Three marked rows in the grid: two new matches, then a removal that
    // the centre refuses.
    exec(u8("Update 药品信息 Set 材质分类='西成药' Where 药名ID=3"));
    click("E6");
    click("D5");
    const int a = rowOf(201), b = rowOf(202), c = rowOf(203);
    ASSERT_TRUE(a > 0 && b > 0 && c > 0);
    ASSERT_TRUE(a < b && b < c);
    setMatch(a, "XY0001", "01.西药", 1);
    setMatch(b, "XY0002", "01.西药", 1);
    grid().setRow(c);
    grid().setCol(col::编码);
    key(Qt::Key_Delete);
    rural.setSwitch(QStringLiteral("124"), QStringLiteral("false"));
    const int before = matches();
    w->cmdSave_Click();
    ASSERT_EQ(calls().size(), 3u);
    const auto& shown = ui->shown().back().message;
    EXPECT_EQ(shown.title, u8("提示"));
    EXPECT_EQ(shown.icon(), ui::Icon::Information);
    EXPECT_TRUE(shown.prompt.contains(QStringLiteral("<status>")));
    EXPECT_EQ(matches(), before + 2);
    EXPECT_EQ(scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=201")).toText(), QStringLiteral("XY0001"));
    EXPECT_EQ(scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=202")).toText(), QStringLiteral("XY0002"));
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=203")).toLong(), 1);
    EXPECT_EQ(cell(a, col::是否修改), QString());
    EXPECT_EQ(cell(b, col::是否修改), QString());
    EXPECT_EQ(cell(c, col::是否修改), u8("删除"));
    EXPECT_EQ(cell(a, col::原医保项目编码), QStringLiteral("XY0001"));
    EXPECT_EQ(cell(b, col::原医保项目编码), QStringLiteral("XY0002"));
    EXPECT_EQ(cell(c, col::原医保项目编码), QStringLiteral("ZCY001"));
    EXPECT_TRUE(w->cmdSave()->isEnabled());
    EXPECT_FALSE(w->pg()->isVisible());
    // Every call's outcome is known: nothing is left open.
    EXPECT_TRUE(journal::rescan().empty());

    // The next save sends the refused row only.
    rural.clearSwitches();
    w->cmdSave_Click();
    ASSERT_EQ(calls().size(), 4u);
    EXPECT_EQ(calls().back().code, 124);
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=203")).toLong(), 0);
    EXPECT_FALSE(w->cmdSave()->isEnabled());
}

TEST_F(SaveTest, TheErrorCentreRetriesTheCallOrGivesUpWithRollbackAndLog) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    rural.setSwitch(QStringLiteral("123"), QStringLiteral("missing"));  // a reply without status
    int asked = 0;
    comlib::setErrPolicy([&](const kv::Error&) {
        ++asked;
        rural.clearSwitches();
        return 1;
    });
    w->cmdSave_Click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=201")).toLong(), 1);

    // Giving up rolls back and logs.
    setMatch(rowOf(202), "XY0002", "01.西药", 1);
    rural.setSwitch(QStringLiteral("123"), QStringLiteral("missing"));
    comlib::setErrPolicy([](const kv::Error&) { return 0; });
    w->cmdSave_Click();
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=202")).toLong(), 0);
    EXPECT_EQ(cell(rowOf(202), col::是否修改), u8("新增"));
    EXPECT_TRUE(QFile::exists(comlib::errLogFile()));
}

TEST_F(SaveTest, WithoutAClientTheErrorComesAfterTheFirstTwoLogLines) {
    SetSoapClient(nullptr);
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    int asked = 0;
    comlib::setErrPolicy([&](const kv::Error&) { return ++asked, 0; });
    w->cmdSave_Click();
    EXPECT_EQ(asked, 1);
    const QString log = businessLog();
    EXPECT_TRUE(log.startsWith(QStringLiteral("执行业务:123  上传匹配\r\n入参:\r\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("返回数据:")));
    EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=201")).toLong(), 0);
    EXPECT_TRUE(w->cmdSave()->isEnabled());
}

TEST_F(SaveTest, ARowWithoutABigClassKeepsItsMarkAndIsListed) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    setMatch(rowOf(202), "QQ", "", 0);
    w->cmdSave_Click();
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_TRUE(ui->shown().back().message.prompt.contains(u8("硝苯地平")));
    EXPECT_EQ(cell(rowOf(202), col::是否修改), u8("新增"));
    EXPECT_EQ(cell(rowOf(201), col::是否修改), QString());
    EXPECT_TRUE(w->cmdSave()->isEnabled());
    EXPECT_TRUE(w->cmdRestore()->isEnabled());
}

TEST_F(SaveTest, TheProgressBarShowsTheRowShareAndAClickDuringTheSaveIsIgnored) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    const int rows = grid().Rows();
    std::vector<int> values;
    bool posted = false;
    QObject::connect(w->pg(), &QProgressBar::valueChanged, [&](int v) {
        values.push_back(v);
        if (!posted && v > 0) {
            posted = true;
            const QPoint p = w->cmdSave()->rect().center();
            QCoreApplication::postEvent(w->cmdSave(), new QMouseEvent(QEvent::MouseButtonPress, p, w->cmdSave()->mapToGlobal(p),
                                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(w->cmdSave(), new QMouseEvent(QEvent::MouseButtonRelease, p,
                                                                     w->cmdSave()->mapToGlobal(p), Qt::LeftButton,
                                                                     Qt::NoButton, Qt::NoModifier));
        }
    });
    w->cmdSave_Click();
    QApplication::processEvents();
    std::vector<int> expected{0};  // the bar starts empty
    for (int r = 1; r < rows; ++r) {
        const int v = int(std::lround(r * 100.0 / rows));
        if (expected.empty() || expected.back() != v) expected.push_back(v);
    }
    EXPECT_EQ(values, expected);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(SaveTest, YesToTheQuestionWithASaveThatFailsStaysOnTheEditedNode) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    rural.setSwitch(QStringLiteral("123"), QStringLiteral("false"));
    ui->answer(ui::vbYes, u8("是否需要保存"));
    click("E6");
    EXPECT_EQ(w->mstrKey(), QStringLiteral("D5"));
    EXPECT_EQ(w->tvwMain_S()->currentItem(), node("D5"));
    EXPECT_EQ(cell(rowOf(201), col::是否修改), u8("新增"));
    EXPECT_TRUE(w->cmdSave()->isEnabled());
}

// The same refusal reached by a click, an arrow key or type-ahead: the
// highlight (current node and selection alike) goes back to the node whose
// edits the grid holds, asked once; 还原 reloads that node and the print is
// titled with its class.
TEST_F(SaveTest, ARefusedMoveOfTheTreePutsTheHighlightBackOnTheEditedNode) {
    QTreeWidget* tree = w->tvwMain_S();
    using Move = std::function<void()>;
    QTreeWidgetItem* below = tree->itemBelow(node("D5"));
    ASSERT_NE(below, nullptr);
    const std::pair<const char*, Move> moves[] = {
        {"click", [&] {
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node("E6")).center());
         }},
        {"Down", [&] { QTest::keyClick(tree, Qt::Key_Down); }},
        {"type-ahead", [&] { kv::test::typeText(tree, below->text(0).left(2)); }},
    };
    w->show();
    QApplication::setActiveWindow(w);
    bool realBox = true;
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        click("D5");
        ASSERT_EQ(w->mstrKey(), QStringLiteral("D5"));
        setMatch(rowOf(201), "XY0001", "01.西药", 1);
        rural.setSwitch(QStringLiteral("123"), QStringLiteral("false"));
        tree->setFocus();
        ui->clear();
        std::unique_ptr<ui::ServiceGuard> real;
        std::shared_ptr<kv::test::ModalAnswer> question, refusal;
        if (realBox) {
            // Once with the boxes as the operator answers them: 是 to the
            // question, Enter on the centre's refusal.
            real = std::make_unique<ui::ServiceGuard>(nullptr);
            question = kv::test::pressOnNextModal(Qt::Key_Space, u8("是(Y)"));
            refusal = kv::test::pressOnNextModal(Qt::Key_Return);
        } else {
            ui->answer(ui::vbYes, u8("是否需要保存"));
        }
        move();
        QApplication::processEvents();
        if (realBox) {
            EXPECT_TRUE(question->answered && question->text.contains(u8("是否需要保存")));
            EXPECT_TRUE(refusal->answered && refusal->text.contains(QStringLiteral("<status>")));
            real.reset();
            realBox = false;
        } else {
            EXPECT_EQ(ui->prompts().filter(u8("是否需要保存")).size(), 1);  // asked once
        }
        EXPECT_EQ(w->mstrKey(), QStringLiteral("D5"));
        EXPECT_EQ(tree->currentItem(), node("D5"));
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{node("D5")});
        EXPECT_EQ(w->highlightedNode(), node("D5"));
        EXPECT_EQ(cell(rowOf(201), col::是否修改), u8("新增"));
        EXPECT_TRUE(w->cmdSave()->isEnabled());
        EXPECT_EQ(w->printObject().Title.Text, node("D5")->text(0) + u8("类收费细目医保项目对应表"));

        // 还原 throws the edits away and reloads the node highlighted.
        rural.clearSwitches();
        ui->answer(ui::vbYes, u8("你确认要放弃修改吗？"));
        QTest::mouseClick(w->cmdRestore(), Qt::LeftButton);
        EXPECT_EQ(w->mstrKey(), QStringLiteral("D5"));
        EXPECT_FALSE(w->cmdSave()->isEnabled());
        EXPECT_EQ(cell(rowOf(201), col::是否修改), QString());
        EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 收费细目ID=201")).toLong(), 0);
    }
}

}  // namespace

// 保存 clicked (or pressed by its access key) while a code is typed into the
// grid: the code is looked up into its own row first, as Enter does (its
// selector is answered by a key), and 保存 then stores the committed rows.
// A refused commit (the selector cancelled, an apostrophe) is told, keeps
// the editor open with what was typed, and nothing is saved.
TEST_F(SaveTest, SaveWhileACodeIsTypedStoresTheCommittedCodeOrNothing) {
    const struct {
        const char* name;
        const char* typed;
        bool accessKey;
        Qt::Key answer;      // on the box the commit brings up
        const char* told;    // part of what that box said
        const char* stored;  // 201's stored code afterwards; nullptr: nothing saved
    } cases[] = {
        {"click, chosen", "XY0001", false, Qt::Key_Return, "医保项目", "XY0001"},
        {"Alt+S, chosen", "XY0001", true, Qt::Key_Return, "医保项目", "XY0001"},
        {"click, selector cancelled", "XY0001", false, Qt::Key_Escape, "医保项目", nullptr},
        {"click, apostrophe", "X'Y", false, Qt::Key_Return, "'", nullptr},
        {"Alt+S, apostrophe", "X'Y", true, Qt::Key_Return, "'", nullptr},
    };
    const auto stored = [&](long id) {
        return scalar(u8("Select 项目编码 From 保险支付项目 Where 险类=697 And 收费细目ID=") + QString::number(id));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(u8("Delete From 保险支付项目 Where 收费细目ID In (201, 202)"));
        rural.reset();
        closeWindow();
        open();
        click("D5");
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        setMatch(rowOf(202), "XY0002", "01.西药", 1);  // a row already edited: 保存 is on
        const int r = rowOf(201);
        typeCode(r, QString::fromUtf8(c.typed));
        if (HasFatalFailure()) return;
        {
            ui::ServiceGuard real(nullptr);  // the boxes as the operator sees them
            const auto box = kv::test::pressOnNextModal(c.answer);
            if (c.accessKey) QTest::keyClick(grid().editor(), Qt::Key_S, Qt::AltModifier);
            else QTest::mouseClick(w->cmdSave(), Qt::LeftButton);
            if (c.stored) {
                // The button acts after its press (an access key: its press animation).
                EXPECT_TRUE(kv::test::waitUntil([&] { return !stored(202).toText().isEmpty(); }));
            }
            EXPECT_TRUE(box->answered);
            EXPECT_TRUE(box->text.contains(u8(c.told))) << box->text.toStdString();
        }
        EXPECT_FALSE(w->cmdSave()->isDown());
        if (c.stored) {
            EXPECT_FALSE(grid().EditVisible());
            EXPECT_EQ(stored(201).toText(), QString::fromUtf8(c.stored));
            EXPECT_EQ(stored(202).toText(), QStringLiteral("XY0002"));
            EXPECT_EQ(cell(r, col::原医保项目编码), QString::fromUtf8(c.stored));
            EXPECT_FALSE(w->cmdSave()->isEnabled());
        } else {
            EXPECT_TRUE(grid().EditVisible());
            EXPECT_EQ(grid().EditText(), QString::fromUtf8(c.typed));
            EXPECT_EQ(cell(r, col::医保项目编码), QString());
            EXPECT_TRUE(stored(201).toText().isEmpty());
            EXPECT_TRUE(stored(202).toText().isEmpty());
            EXPECT_TRUE(w->cmdSave()->isEnabled());
            EXPECT_TRUE(calls().empty());
        }
    }
}

// A drug listed once per alias: after its match is saved on one row, every
// row of the drug shows the match as stored (code, name, class and note),
// not the one it showed before.
TEST_F(SaveTest, AfterASaveEveryAliasRowOfTheItemShowsTheStoredMatch) {
    exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
            "Values (201, 697, 2, 'OLD01', '旧名称', '旧附注', 1, 0)"));
    exec(u8("Insert Into 药品别名 (药品ID, 名称) Values (201, '阿莫灵')"));
    click("E6");
    click("D5");
    std::vector<int> rows;
    for (int k = 1; k < grid().Rows(); ++k)
        if (grid().RowData(k) == 201) rows.push_back(k);
    ASSERT_EQ(rows.size(), 2u);
    for (int k : rows) ASSERT_EQ(cell(k, col::医保项目编码), QStringLiteral("OLD01"));
    setMatch(rows[0], "XY0001", "01.西药", 1);
    w->cmdSave_Click();
    ASSERT_EQ(scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=201 And 险类=697")).toText(),
              QStringLiteral("XY0001"));
    for (int k : rows) {
        SCOPED_TRACE(k);
        for (int c : {col::医保项目编码, col::原医保项目编码}) EXPECT_EQ(cell(k, c), QStringLiteral("XY0001"));
        EXPECT_EQ(cell(k, col::医保项目名称), cell(rows[0], col::医保项目名称));
        EXPECT_NE(cell(k, col::医保项目名称), u8("旧名称"));
        EXPECT_EQ(cell(k, col::医保大类名称), u8("01.西药"));
        EXPECT_EQ(cell(k, col::大类ID), QStringLiteral("1"));
        EXPECT_EQ(cell(k, col::医保项目附注), cell(rows[0], col::医保项目附注));
        EXPECT_NE(cell(k, col::医保项目附注), u8("旧附注"));
        EXPECT_EQ(cell(k, col::是否修改), QString());
    }
}

namespace {

// Two desks on one host database file: this desk saves, the other works
// while each row's centre call stands.
class SaveDesksTest : public SaveTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<kv::test::SharedHostFile>(false, hostVersion(), serverClock());
        other = host->openDesk(1000);
        return host->first;
    }
    void TearDown() override {
        SaveTest::TearDown();
        other.reset();
    }
    // The calls go through `during` on their way to the scheme.
    std::shared_ptr<kv::test::StandingCall> standing(kv::test::StandingCall::During before,
                                                     kv::test::StandingCall::During after = {}) {
        auto client = std::make_shared<kv::test::StandingCall>(
            std::make_shared<soap::HttpClient>(rural.address().toString()), std::move(before), std::move(after));
        SetSoapClient(client);
        return client;
    }
    std::unique_ptr<kv::test::SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

}  // namespace

// No transaction stands while the centre answers a row: the other desk's
// plain statement and procedure call go through within its busy wait, at
// every row's call.
TEST_F(SaveDesksTest, TheOtherDeskWritesWhileEachRowsCallStands) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    setMatch(rowOf(202), "XY0002", "01.西药", 1);
    int n = 0;
    const auto client = standing([&](const QString&, int call) {
        kv::test::OtherDeskWrites(*other, u8("Update 保险支付大类 Set 名称=名称 Where ID=1"),
                                  u8("Kv_医保对照日志_Update(697,'INSERT','病种对码',%1,1)").arg(9000 + call));
        ++n;
    });
    w->cmdSave_Click();
    EXPECT_EQ(n, 2);
    EXPECT_EQ(client->calls(), 2);
    EXPECT_EQ(matches(), 3);
    EXPECT_EQ(int(scalar(u8("Select Count(*) From 医保对照日志 Where HisID>9000")).toLong()), 2);
    EXPECT_FALSE(w->cmdSave()->isEnabled());
}

// The other desk sets row 202's match while the centre answers it: the
// row's unit refuses after the accepted call, keeps the other desk's match,
// tells what the centre holds, and the call stays listed with its remedy.
TEST_F(SaveDesksTest, AMatchSetMeanwhileIsKeptAndTheAcceptedCallStaysListed) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    setMatch(rowOf(202), "XY0002", "01.西药", 1);
    standing([&](const QString&, int call) {
        if (call == 2)
            kv::test::OtherDeskWrites(*other, u8("Update 保险支付大类 Set 名称=名称 Where ID=1"),
                                      u8("KV_保险支付项目_Modify(202,697,1,'QQ9','其他','',1)"));
    });
    w->cmdSave_Click();
    const QString told = ui->shown().back().message.prompt;
    EXPECT_TRUE(told.contains(u8("已被其他操作员修改"))) << told.toStdString();
    EXPECT_TRUE(told.contains(u8("医保中心已接受"))) << told.toStdString();
    EXPECT_EQ(scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=201")).toText(), QStringLiteral("XY0001"));
    EXPECT_EQ(scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=202")).toText(), QStringLiteral("QQ9"));
    EXPECT_EQ(cell(rowOf(201), col::是否修改), QString());
    EXPECT_EQ(cell(rowOf(202), col::原医保项目编码), QStringLiteral("QQ9"));  // shown as stored now
    std::vector<journal::Intent> open;
    for (const journal::Intent& i : journal::rescan())
        if (i.what == u8("项目匹配上传")) open.push_back(i);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].details, QStringLiteral("202"));
}


namespace {

// Two desks on one host database file, this desk giving up on a held lock
// quickly: the other desk holds the write lock longer than this desk waits.
class SaveLockedTest : public SaveTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<kv::test::SharedHostFile>(false, hostVersion(), serverClock());
        other = host->openDesk(1000);
        return host->openDesk(150);
    }
    void TearDown() override {
        if (other && other->transactionLevel() > 0) other->rollbackTrans();
        SaveTest::TearDown();
        other.reset();
    }
    std::shared_ptr<SqliteConnection> standing(kv::test::StandingCall::During after) {
        SetSoapClient(std::make_shared<kv::test::StandingCall>(
            std::make_shared<soap::HttpClient>(rural.address().toString()), kv::test::StandingCall::During{},
            std::move(after)));
        return other;
    }
    std::unique_ptr<kv::test::SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

}  // namespace

// 保存, or 是 to the question when leaving the node, while the other desk
// holds the write lock: the error centre asks whether to retry, the window
// stays; 重试 once the lock is free saves, 取消 leaves the marks and the
// store as they were.
TEST_F(SaveLockedTest, AHeldLockAsksToRetryAndRetrySavesOnceItIsFree) {
    const struct {
        const char* name;
        bool leaving;  // the save comes from 是 when leaving the node
        int answer;
    } cases[] = {
        {"保存, 重试", false, ui::vbRetry},
        {"保存, 取消", false, ui::vbCancel},
        {"leaving, 重试", true, ui::vbRetry},
        {"leaving, 取消", true, ui::vbCancel},
    };
    const auto stored = [&] {
        return scalar(u8("Select 项目编码 From 保险支付项目 Where 险类=697 And 收费细目ID=201")).toText();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(u8("Delete From 保险支付项目 Where 收费细目ID=201"));
        rural.reset();
        closeWindow();
        open();
        click("D5");
        ui->clear();
        setMatch(rowOf(201), "XY0001", "01.西药", 1);
        other->beginTrans();  // held past this desk's busy wait
        other->execute(u8("Update 保险支付大类 Set 名称=名称 Where ID=1"));
        const bool retry = c.answer == ui::vbRetry;
        ui->answer(c.answer, u8("是否重试"));
        comlib::setErrPolicy([&](const kv::Error& e) {
            // The other desk ends its work while the question stands.
            if (retry && other->transactionLevel() > 0) other->rollbackTrans();
            return comlib::defaultErrPolicy(e);
        });
        if (c.leaving) {
            ui->answer(ui::vbYes, u8("是否需要保存"));
            click("E6");
        } else {
            w->cmdSave_Click();
        }
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        if (other->transactionLevel() > 0) other->rollbackTrans();
        EXPECT_EQ(ui->prompts().filter(u8("是否重试")).size(), 1);
        EXPECT_TRUE(ui->allAnswersUsed());
        ASSERT_EQ(items::frm保险项目::instance(), w);  // the window stays
        if (retry) {
            EXPECT_EQ(stored(), QStringLiteral("XY0001"));
            EXPECT_EQ(calls().size(), 1u);
            EXPECT_FALSE(w->cmdSave()->isEnabled());
            EXPECT_EQ(w->mstrKey(), c.leaving ? QStringLiteral("E6") : QStringLiteral("D5"));
            if (!c.leaving) {
                EXPECT_EQ(cell(rowOf(201), col::是否修改), QString());
            }
        } else {
            EXPECT_EQ(stored(), QString());
            EXPECT_EQ(matches(), 1);  // only 203's
            EXPECT_TRUE(calls().empty());
            EXPECT_EQ(w->mstrKey(), QStringLiteral("D5"));
            EXPECT_EQ(cell(rowOf(201), col::是否修改), u8("新增"));
            EXPECT_EQ(cell(rowOf(201), col::医保项目编码), QStringLiteral("XY0001"));
            EXPECT_TRUE(w->cmdSave()->isEnabled());
        }
    }
}

// The process ends between the centre's acceptance of a row and the row's
// short write: the write cannot have its lock and the error centre is given
// up, then this process's journal state is forgotten as a new process's
// would be.  The accepted call is listed, as `kvhost intents` lists it,
// with its remedy; the match is not stored.
TEST_F(SaveLockedTest, AnAcceptedRowWhoseWriteNeverCameIsListedWithItsRemedy) {
    setMatch(rowOf(201), "XY0001", "01.西药", 1);
    standing([&](const QString&, int) {
        other->beginTrans();
        other->execute(u8("Update 保险支付大类 Set 名称=名称 Where ID=1"));
    });
    ui->answer(ui::vbCancel, u8("是否重试"));
    comlib::setErrPolicy([](const kv::Error& e) { return comlib::defaultErrPolicy(e); });
    w->cmdSave_Click();
    comlib::setErrPolicy([](const kv::Error&) { return 0; });
    other->rollbackTrans();
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(matches(), 1);  // only 203's
    EXPECT_EQ(cell(rowOf(201), col::是否修改), u8("新增"));
    EXPECT_TRUE(ui->last()->message.prompt.contains(u8("医保中心已接受"))) << ui->last()->message.prompt.toStdString();
    journal::forget();
    const journal::Findings found = journal::rescanAll();
    ASSERT_EQ(found.open.size(), 1u);
    const journal::Intent& open = found.open[0];
    EXPECT_EQ(open.what, u8("项目匹配上传"));
    EXPECT_EQ(open.details, QStringLiteral("201"));
    EXPECT_TRUE(journal::describe(open).contains(u8("项目匹配上传"))) << journal::describe(open).toStdString();
    EXPECT_TRUE(journal::remedy(open).contains(u8("重新保存"))) << journal::remedy(open).toStdString();
    EXPECT_TRUE(found.torn.empty());
}
