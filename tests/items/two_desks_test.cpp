// Two desks match items at once: a save writes over only the matches its
// grid read.  The window is one desk; a second connection to the same
// database file, reporting to the same simulated rural service, is the other.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "items/frm医保扩展对照.h"
#include "platform/ui/listview.h"
#include "shared/trace/journal.h"
#include "support/standing_call.h"
#include "two_desks_fixture.h"

using namespace kv;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class TwoDesksTest : public kv::test::ItemsTwoDesksTest {
protected:
    void SetUp() override {
        ItemsTwoDesksTest::SetUp();
        // 201 is matched to XY0001 (西药), 202 has no match, when both desks
        // read the list.
        exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "Values (201, 697, 1, 'XY0001', '阿莫西林胶囊', '甲类|0|100|||||', 1, 0)"));
        open();
        click("D5");
    }

    // The other desk's save: the centre is told first, then its connection
    // stores the match, as the window's save does.
    void otherDeskStores(long item, const char* big, const char* name, const char* code) {
        QString reply;
        ASSERT_TRUE(ExecuteBusiness(
            123,
            MakeXML(QStringLiteral("type^id^name^NHCode"),
                    QString::fromUtf8(big) + u'^' + QString::number(item) + u'^' + u8(name) + u'^' + u8(code), true),
            reply, QStringLiteral("上传匹配")));
        other->executeProcedure(u8("KV_保险支付项目_Modify(") + QString::number(item) + u8(",697,") +
                                (QString::fromUtf8(big) == QLatin1String("01") ? u8("1") : u8("2")) + u8(",'") +
                                u8(code) + u8("','") + u8(name) + u8("','',1)"));
    }
    void otherDeskRemoves(long item, const char* big) {
        QString reply;
        ASSERT_TRUE(ExecuteBusiness(124, MakeXML(QStringLiteral("type^id"),
                                                 QString::fromUtf8(big) + u'^' + QString::number(item), true),
                                    reply, QStringLiteral("取消匹配")));
        other->executeProcedure(u8("KV_保险支付项目_Delete(") + QString::number(item) + u8(",697)"));
    }

    void save() { QTest::mouseClick(w->cmdSave(), Qt::LeftButton); }

    QString stored(long item) {
        return scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=? And 险类=697"), {Variant(std::int64_t(item))}).toText();
    }
    // The item matches the scheme holds, "id:code".
    QStringList schemeHolds() {
        QStringList out;
        for (const auto& m : rural.withState([](ruralsim::State& s) { return s.itemMatches(); }))
            out << m.id + u':' + m.nhCode;
        out.sort();
        return out;
    }
    int matchCalls() {
        int n = 0;
        for (const auto& e : rural.journal()) n += e.code == 123 || e.code == 124;
        return n;
    }

    test::ConnectedRuralService connected;
    ruralsim::RuralService& rural = connected.rural;
};

// Set, change and remove one item's match on this desk after the other desk
// set, changed or removed it: refused with the item named, nothing sent,
// the other desk's match stands at the host and at the scheme, and the row
// shows it unmarked.  Where the other desk left the stored match as this
// desk read it, this desk's save goes through.
TEST_F(TwoDesksTest, AMatchAnotherDeskSetChangedOrRemovedIsNotWrittenOver) {
    using Act = std::function<void()>;
    struct Case {
        const char* name;
        Act otherDesk;
        Act thisDesk;
        long item;
        bool refused;
        const char* stored;  // the item's stored code afterwards, "" none
    };
    const Case cases[] = {
        {"set where another desk set", [this] { otherDeskStores(202, "01", "硝苯地平片", "XY0002"); },
         [this] { setMatch(rowOf(202), "XY0001", "01.西药", 1); }, 202, true, "XY0002"},
        {"change where another desk changed", [this] { otherDeskStores(201, "01", "阿莫西林", "XY0002"); },
         [this] { setMatch(rowOf(201), "ZCY001", "02.中成药", 2); }, 201, true, "XY0002"},
        {"remove where another desk changed", [this] { otherDeskStores(201, "01", "阿莫西林", "XY0002"); },
         [this] { removeMatch(rowOf(201)); }, 201, true, "XY0002"},
        {"remove where another desk removed", [this] { otherDeskRemoves(201, "01"); },
         [this] { removeMatch(rowOf(201)); }, 201, true, ""},
        {"change where another desk removed", [this] { otherDeskRemoves(201, "01"); },
         [this] { setMatch(rowOf(201), "XY0002", "01.西药", 1); }, 201, true, ""},
        {"change where another desk stored the same code with another name and note",
         [this] { otherDeskStores(201, "01", "阿莫西林", "XY0001"); },
         [this] { setMatch(rowOf(201), "XY0002", "01.西药", 1); }, 201, true, "XY0001"},
        {"remove where another desk set another item",
         [this] { otherDeskStores(202, "01", "硝苯地平片", "XY0002"); },
         [this] { removeMatch(rowOf(201)); }, 201, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        rural.reset();
        c.otherDesk();
        const QStringList schemeBefore = schemeHolds();
        const int callsBefore = matchCalls();
        c.thisDesk();
        ui->clear();
        save();
        const int r = rowOf(c.item);
        EXPECT_EQ(stored(c.item), u8(c.stored));
        EXPECT_EQ(cell(r, col::是否修改), QString());
        EXPECT_EQ(cell(r, col::原医保项目编码), u8(c.stored));
        if (c.refused) {
            EXPECT_EQ(ui->prompts(), QStringList{u8("项目[") + cell(r, col::编码) +
                                                 u8("]的医保对照已被其他操作员修改，请刷新后重试。")});
            EXPECT_EQ(matchCalls(), callsBefore);
            EXPECT_EQ(schemeHolds(), schemeBefore);
            // The row shows what the other desk stored.
            EXPECT_EQ(cell(r, col::医保项目编码), u8(c.stored));
            EXPECT_EQ(cell(r, col::医保大类名称).isEmpty(), !*c.stored);
        } else {
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
            EXPECT_EQ(matchCalls(), callsBefore + 1);
        }
        EXPECT_FALSE(w->cmdSave()->isEnabled());
    }
}

// Every field the row writes is checked, before the call and in the write
// after it: the other desk changed 大类ID, 是否医保, 名称 or 附注 of 201 (its
// code kept), this desk sets another code.  Before the save: refused, no
// call.  While this desk's call stands: the write after it refuses, the
// scheme's acceptance stays listed.  Either way the other desk's row stands.
// A row written back as it was is no change.
TEST_F(TwoDesksTest, EveryFieldTheRowWritesIsCheckedBeforeAndAfterTheCall) {
    struct Case {
        const char* name;
        const char* otherDesk;
        bool changed;
    };
    const Case cases[] = {
        {"大类ID", "KV_保险支付项目_Modify(201,697,2,'XY0001','阿莫西林胶囊','甲类|0|100|||||',1)", true},
        {"是否医保", "KV_保险支付项目_Modify(201,697,1,'XY0001','阿莫西林胶囊','甲类|0|100|||||',0)", true},
        {"名称", "KV_保险支付项目_Modify(201,697,1,'XY0001','阿莫西林','甲类|0|100|||||',1)", true},
        {"附注", "KV_保险支付项目_Modify(201,697,1,'XY0001','阿莫西林胶囊','乙类',1)", true},
        {"written back as it was", "KV_保险支付项目_Modify(201,697,1,'XY0001','阿莫西林胶囊','甲类|0|100|||||',1)", false},
    };
    const auto row201 = [this] {
        return scalar(u8("Select 大类ID||'|'||项目编码||'|'||项目名称||'|'||附注||'|'||是否医保 From 保险支付项目 "
                         "Where 收费细目ID=201 And 险类=697"))
            .toText();
    };
    for (const bool whileCallStands : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (whileCallStands ? ", while the call stands" : ", before the save"));
            TearDown();
            SetUp();
            rural.reset();
            setMatch(rowOf(201), "XY0002", "01.西药", 1);
            QString theirs;
            SetSoapClient(std::make_shared<test::StandingCall>(
                std::make_shared<soap::HttpClient>(rural.address().toString()), [&](const QString&, int) {
                    if (!whileCallStands) return;
                    other->executeProcedure(u8(c.otherDesk));
                    theirs = row201();
                }));
            if (!whileCallStands) {
                other->executeProcedure(u8(c.otherDesk));
                theirs = row201();
            }
            const auto open201 = [] {
                std::size_t n = 0;
                for (const journal::Intent& i : journal::rescan()) n += i.details == QStringLiteral("201");
                return n;
            };
            const std::size_t openBefore = open201();
            ui->clear();
            save();
            const QStringList told = ui->prompts();
            if (!c.changed) {
                EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
                EXPECT_EQ(stored(201), QStringLiteral("XY0002"));
                continue;
            }
            EXPECT_EQ(row201(), theirs);
            EXPECT_EQ(matchCalls(), whileCallStands ? 1 : 0);
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].startsWith(u8("项目[") + cell(rowOf(201), col::编码) +
                                           u8("]的医保对照已被其他操作员修改，请刷新后重试。")))
                << told[0].toStdString();
            EXPECT_EQ(told[0].contains(u8("医保中心已接受")), whileCallStands);
            EXPECT_EQ(open201() - openBefore, whileCallStands ? 1u : 0u);
            // The row shows what the other desk stored.
            EXPECT_EQ(cell(rowOf(201), col::医保项目编码), QStringLiteral("XY0001"));
            EXPECT_EQ(cell(rowOf(201), col::是否修改), QString());
        }
    }
}

// Of two marked rows only the one another desk changed is refused and shown
// as stored; the other keeps its mark and is saved by the next 保存.  The
// refusal is a real box, answered by Enter.
TEST_F(TwoDesksTest, OnlyTheRefusedRowIsReloadedTheOtherKeepsItsMark) {
    rural.reset();
    setMatch(rowOf(201), "XY0002", "01.西药", 1);
    setMatch(rowOf(202), "XY0001", "01.西药", 1);
    otherDeskStores(202, "01", "硝苯地平片", "XY0002");
    const int callsBefore = matchCalls();
    {
        ui::ServiceGuard real(nullptr);
        const auto box = kv::test::pressOnNextModal(Qt::Key_Return);
        save();
        ASSERT_TRUE(kv::test::waitUntil([&] { return box->answered; }));
        EXPECT_EQ(box->text, u8("项目[X002]的医保对照已被其他操作员修改，请刷新后重试。"));
    }
    EXPECT_EQ(matchCalls(), callsBefore);
    EXPECT_EQ(stored(201), u8("XY0001"));
    EXPECT_EQ(stored(202), u8("XY0002"));
    EXPECT_EQ(cell(rowOf(201), col::是否修改), u8("新增"));
    EXPECT_EQ(cell(rowOf(201), col::医保项目编码), u8("XY0002"));
    EXPECT_EQ(cell(rowOf(202), col::是否修改), QString());
    EXPECT_EQ(cell(rowOf(202), col::医保项目编码), u8("XY0002"));
    EXPECT_EQ(cell(rowOf(202), col::医保项目名称), u8("硝苯地平片"));
    EXPECT_TRUE(w->cmdSave()->isEnabled());
    EXPECT_TRUE(w->cmdRestore()->isEnabled());

    ui->clear();
    save();
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(matchCalls(), callsBefore + 1);
    EXPECT_EQ(stored(201), u8("XY0002"));
    EXPECT_EQ(stored(202), u8("XY0002"));
    EXPECT_EQ(schemeHolds(), QStringList({u8("201:XY0002"), u8("202:XY0002")}));
    EXPECT_FALSE(w->cmdSave()->isEnabled());
}

// The auxiliary-code editor's 修改 on a code another desk changed or
// deleted since the editor listed it: refused, the other desk's row stands
// and a deleted code is not made again; the list shows what is stored.  A
// code stored as listed (also one written back unchanged, or beside another
// code the other desk changed) is saved.
TEST_F(TwoDesksTest, AnAuxiliaryCodeModifiedOnlyWhileItIsStoredAsListed) {
    struct Case {
        const char* name;
        const char* otherDesk;
        const char* told;    // "" = saved
        const char* stored;  // XY0001 of 201 afterwards: "类别|说明", "" gone
    };
    const Case cases[] = {
        {"modified by another desk", "KV_医保对照明细_Modify(697,201,2,'XY0001','统计用')",
         "辅助编码[XY0001]已被其他操作员修改，请刷新后重试。", "2|统计用"},
        {"deleted by another desk", "KV_医保对照明细_Delete(697,201,'XY0001')",
         "辅助编码[XY0001]已被其他操作员删除，请刷新后重试。", ""},
        {"written back unchanged", "KV_医保对照明细_Modify(697,201,1,'XY0001','物价')", "", "1|物价改"},
        {"another code of the item modified", "KV_医保对照明细_Modify(697,201,1,'XY0002','另一个')", "", "1|物价改"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(u8("DELETE FROM 医保对照类别"));
        exec(u8("DELETE FROM 医保对照明细"));
        exec(u8("INSERT INTO 医保对照类别 (险类, 编码, 名称) VALUES (697, 1, '物价编码'), (697, 2, '统计编码')"));
        exec(u8("INSERT INTO 医保对照明细 (险类, 收费细目ID, 类别, 项目编码, 说明) VALUES (697, 201, 1, 'XY0001', '物价'), "
                "(697, 201, 1, 'XY0002', NULL)"));
        items::frm医保扩展对照 editor(697, 201);
        editor.show();
        ASSERT_EQ(editor.lvwAdvance()->text(0, 1), u8("XY0001"));
        other->executeProcedure(u8(c.otherDesk));
        ui->clear();
        QTest::mouseClick(editor.button("cmd修改"), Qt::LeftButton);
        kv::test::typeText(editor.txt说明(), u8("改"));
        QTest::mouseClick(editor.button("cmd保存"), Qt::LeftButton);
        EXPECT_EQ(ui->prompts(), *c.told ? QStringList{u8(c.told)} : QStringList{});
        RecordsetPtr rs = db->queryNative(
            u8("SELECT 类别||'|'||说明 FROM 医保对照明细 WHERE 险类=697 AND 收费细目ID=201 AND 项目编码='XY0001'"));
        EXPECT_EQ(rs->recordCount() == 0 ? QString() : (rs->moveFirst(), rs->value(0).toText()), u8(c.stored));
        // Browse state with the list as stored.
        EXPECT_TRUE(editor.button("cmd修改")->isEnabled());
        EXPECT_FALSE(editor.button("cmd保存")->isEnabled());
        QStringList listed;
        for (int i = 0; i < editor.lvwAdvance()->count(); ++i)
            listed << editor.lvwAdvance()->text(i, 1) + u'|' + editor.lvwAdvance()->text(i, 3);
        QStringList expected;
        if (*c.stored) expected << u8("XY0001|") + u8(c.stored).section(u'|', 1);
        expected << (QLatin1String(c.name) == QLatin1String("another code of the item modified") ? u8("XY0002|另一个")
                                                                                              : u8("XY0002|"));
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected);
    }
}


// The auxiliary-code editor's 删除 of a code another desk changed (its
// remark or its class) or deleted since the editor listed it: refused, the
// other desk's row stands; a code stored as listed is deleted.
TEST_F(TwoDesksTest, AnAuxiliaryCodeIsDeletedOnlyWhileItIsStoredAsListed) {
    struct Case {
        const char* name;
        const char* otherDesk;  // "" nothing
        const char* told;       // after the question; "" = deleted
        const char* stored;     // XY0001 of 201 afterwards: "类别|说明", "" gone
    };
    const Case cases[] = {
        {"nobody else", "", "", ""},
        {"remark changed by another desk", "KV_医保对照明细_Modify(697,201,1,'XY0001','统计用')",
         "辅助编码[XY0001]已被其他操作员修改，请刷新后重试。", "1|统计用"},
        {"class changed by another desk", "KV_医保对照明细_Modify(697,201,2,'XY0001','物价')",
         "辅助编码[XY0001]已被其他操作员修改，请刷新后重试。", "2|物价"},
        {"deleted by another desk", "KV_医保对照明细_Delete(697,201,'XY0001')",
         "辅助编码[XY0001]已被其他操作员删除，请刷新后重试。", ""},
        {"written back unchanged", "KV_医保对照明细_Modify(697,201,1,'XY0001','物价')", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(u8("DELETE FROM 医保对照类别"));
        exec(u8("DELETE FROM 医保对照明细"));
        exec(u8("INSERT INTO 医保对照类别 (险类, 编码, 名称) VALUES (697, 1, '物价编码'), (697, 2, '统计编码')"));
        exec(u8("INSERT INTO 医保对照明细 (险类, 收费细目ID, 类别, 项目编码, 说明) VALUES (697, 201, 1, 'XY0001', '物价'), "
                "(697, 201, 1, 'XY0002', NULL)"));
        items::frm医保扩展对照 editor(697, 201);
        editor.show();
        ASSERT_EQ(editor.lvwAdvance()->text(0, 1), u8("XY0001"));
        if (*c.otherDesk) other->executeProcedure(u8(c.otherDesk));
        ui->clear();
        ui->answer(ui::vbYes, u8("你确认要删除吗？"));
        QTest::mouseClick(editor.button("cmd删除"), Qt::LeftButton);
        QStringList told = ui->prompts();
        told.removeAll(u8("你确认要删除吗？"));
        EXPECT_EQ(told, *c.told ? QStringList{u8(c.told)} : QStringList{});
        RecordsetPtr rs = db->queryNative(
            u8("SELECT 类别||'|'||说明 FROM 医保对照明细 WHERE 险类=697 AND 收费细目ID=201 AND 项目编码='XY0001'"));
        EXPECT_EQ(rs->recordCount() == 0 ? QString() : (rs->moveFirst(), rs->value(0).toText()), u8(c.stored));
        EXPECT_EQ(scalar(u8("SELECT COUNT(*) FROM 医保对照明细 WHERE 项目编码='XY0002'")).toLong(), 1);
        // The list shows what is stored.
        QStringList listed;
        for (int i = 0; i < editor.lvwAdvance()->count(); ++i) listed << editor.lvwAdvance()->text(i, 1);
        listed.sort();
        EXPECT_EQ(listed, *c.stored ? QStringList({u8("XY0001"), u8("XY0002")}) : QStringList{u8("XY0002")});
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

}  // namespace
