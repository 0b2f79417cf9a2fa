// The disease catalogue and the disease editor under the operator's hand:
// whatever moves the disease list's selection or the editor's tab strip,
// what the window shows and what its command acts on are the same disease,
// the same list.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTest>

#include "diseases/frm保险病种编辑.h"
#include "diseases/frm病种查找.h"
#include "diseases_fixture.h"
#include "platform/ui/listview.h"

namespace kv::test {
namespace {

using diseases::frm保险病种编辑;
using ui::ListView;

const char* kItems = "DELETE FROM 保险特准项目;"
                     "INSERT INTO 保险特准项目 (病种ID, 收费细目ID, 大类, 性质) VALUES "
                     "(11, 2, 1, 1), (11, 1, 1, 2), (11, 8102, 0, 0), (11, 8101, 0, 1), (11, 3, 1, 7),"
                     "(13, 8101, 0, 2), (15, 1, 1, 1);";

const char* kDiseases = "DELETE FROM 保险病种;"
                        "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码, 类别, 特殊封顶线, 封顶线金额) VALUES "
                        "(11, 697, 'A01', '慢性肾衰', 'MXSS', 1, 1, NULL), (12, 697, 'A02', '恶性肿瘤', 'EXZL', 2, 1, 12345.6),"
                        "(13, 697, 'A03', '感冒', 'GM', 0, 0, 5000), (14, 697, 'B01', '高血压', NULL, NULL, NULL, NULL),"
                        "(15, 697, 'B02', '糖尿病', 'TNB', 1, 0, NULL), (21, 901, 'A01', '别类病种', 'BLBZ', 0, 0, NULL);";

class DiseaseSelectionTest : public DiseasesTest {
public:
    using DiseasesTest::w;
    void openShown() {
        db->execScript(QString::fromUtf8(kItems));
        open();
        w->resize(900, 560);
        w->show();
        QApplication::setActiveWindow(w);
        w->lvwItem()->currentView()->setFocus();
    }
    void click(int row) {
        QAbstractItemView* v = w->lvwItem()->currentView();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(w->lvwItem()->model()->index(row, 0)).center());
    }
    void clickEmptySpace() {
        QAbstractItemView* v = w->lvwItem()->currentView();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5, v->viewport()->height() - 5));
    }
    // The special items the pane shows, as "大类|ID" sorted, and those stored
    // for a disease.
    QStringList shownItems() {
        QStringList out;
        for (int r = 0; r < w->lvwLimit()->count(); ++r) {
            const QString key = w->lvwLimit()->key(r);  // "K" + group + "_" + ID
            out << (key.mid(1, 1) == QLatin1String("0") ? QStringLiteral("1|") : QStringLiteral("0|")) + key.mid(3);
        }
        out.sort();
        return out;
    }
    QStringList storedItems(const QString& id) {
        QStringList out = rows(QStringLiteral("SELECT 大类, 收费细目ID FROM 保险特准项目 WHERE 病种ID=%1").arg(id));
        out.sort();
        return out;
    }
    QString selectedId() { return w->lvwItem()->selectedKey().mid(1); }
};

// Each move of the table, from a disease the operator clicked first: the
// row highlighted, the special items shown and the disease 删除 removes are
// one disease, checked in the database.
TEST_F(DiseaseSelectionTest, EveryMoveKeepsTheListTheItemsAndTheDeleteOnOneDisease) {
    using Self = DiseaseSelectionTest;
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](Self& t) { QTest::keyClick(t.w->lvwItem()->currentView(), k, m); };
    };
    const struct {
        const char* move;
        int from;
        std::function<void(Self&)> act;
        const char* id;
    } moves[] = {
        {"click on an item", 0, [](Self& t) { t.click(2); }, "13"},
        {"click on empty space", 2, [](Self& t) { t.clickEmptySpace(); }, "13"},
        {"Ctrl+Space", 2, key(Qt::Key_Space, Qt::ControlModifier), "13"},
        {"Down", 1, key(Qt::Key_Down), "13"},
        {"Up", 3, key(Qt::Key_Up), "13"},
        {"Home", 2, key(Qt::Key_Home), "11"},
        {"End", 0, key(Qt::Key_End), "15"},
        {"type-ahead", 0, [](Self& t) { QTest::keyClicks(t.w->lvwItem()->currentView(), QStringLiteral("B0")); }, "14"},
        {"select by code, then a click on it", 0,
         [](Self& t) {
             t.w->selectDisease(15);
             t.click(4);
         },
         "15"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        openShown();
        click(m.from);
        m.act(*this);
        const QString id = QString::fromUtf8(m.id);
        EXPECT_EQ(selectedId(), id);
        EXPECT_EQ(shownItems(), storedItems(id));
        EXPECT_TRUE(w->action(QStringLiteral("Delete"))->isEnabled());
        ui->answer(ui::vbYes);
        w->action(QStringLiteral("mnuEditDelete"))->trigger();
        EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE ID=") + id).isEmpty());
        EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE 险类=697")).size(), 4);
        // The row that took its place is selected and shown alike.
        EXPECT_EQ(shownItems(), storedItems(selectedId()));
        closeWindow();
        db->execScript(QString::fromUtf8(kDiseases));
    }
}

// 查找 selects E11.9 without loading its items (they stay C34's until the
// operator works in the list); a click on the found row loads them.
TEST_F(DiseaseSelectionTest, AClickOnTheRowTheFindSelectedShowsItsItems) {
    db->execScript(QStringLiteral(
        "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码, 类别) VALUES (31, 697, 'C34', '肺癌', 'FA', 2),"
        " (32, 697, 'E11.9', '糖尿病无并发症', 'TNB', 1);"));
    openShown();
    db->execScript(QStringLiteral("INSERT INTO 保险特准项目 (病种ID, 收费细目ID, 大类, 性质) VALUES (32, 1, 1, 1), (32, 8101, 0, 1);"));
    const int c34 = w->lvwItem()->indexOfKey(QStringLiteral("K31"));
    click(c34);
    EXPECT_TRUE(shownItems().isEmpty());
    w->find();
    QApplication::processEvents();
    auto* f = w->findChild<diseases::frm病种查找*>(QStringLiteral("frm病种查找"));
    ASSERT_TRUE(f);
    f->txt内容()->setText(QStringLiteral("e11"));
    f->cmdFind()->click();
    ASSERT_EQ(selectedId(), QStringLiteral("32"));
    EXPECT_TRUE(shownItems().isEmpty());  // still C34's
    click(w->lvwItem()->indexOfKey(QStringLiteral("K32")));
    EXPECT_EQ(shownItems(), storedItems(QStringLiteral("32")));
    EXPECT_EQ(shownItems().size(), 2);
    click(w->lvwItem()->indexOfKey(QStringLiteral("K32")));
    EXPECT_EQ(shownItems(), storedItems(QStringLiteral("32")));
}

// A column sort the operator chose stays over 刷新, with the selected
// disease kept.
TEST_F(DiseaseSelectionTest, RefreshKeepsTheColumnSort) {
    openShown();
    w->sortDiseases(1);  // 名称 ascending
    w->sortDiseases(1);  // descending
    const QStringList before = [&] {
        QStringList out;
        for (int r = 0; r < w->lvwItem()->count(); ++r) out << w->lvwItem()->text(r, 1);
        return out;
    }();
    click(2);
    const QString selected = w->lvwItem()->selectedKey();
    w->action(QStringLiteral("mnuViewRefresh"))->trigger();
    QStringList after;
    for (int r = 0; r < w->lvwItem()->count(); ++r) after << w->lvwItem()->text(r, 1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(w->lvwItem()->selectedKey(), selected);
    EXPECT_EQ(shownItems(), storedItems(selectedId()));
}

// The editor's tab strip, moved every way: the list in front is the one the
// current tab names, and 全清 then 确定 empties that list in the database and
// keeps the other.
TEST_F(DiseaseSelectionTest, EveryChangeOfTheTabPutsItsListInFrontForTheListButtons) {
    using Editor = frm保险病种编辑;
    const auto clickTab = [](int tab) {
        return [tab](Editor& e) { QTest::mouseClick(e.SSTab(), Qt::LeftButton, {}, e.SSTab()->tabRect(tab).center()); };
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](Editor& e) {
            if (!(m & Qt::AltModifier)) e.SSTab()->setFocus();
            QTest::keyClick(m & Qt::AltModifier ? static_cast<QWidget*>(&e) : e.SSTab(), k, m);
        };
    };
    const struct {
        const char* move;
        int from;
        std::function<void(Editor&)> act;
        int tab;
    } moves[] = {
        {"click on a tab", 0, clickTab(1), 1},
        {"click on the strip beside the tabs", 1,
         [](Editor& e) { QTest::mouseClick(e.SSTab(), Qt::LeftButton, {}, QPoint(e.SSTab()->width() - 3, 5)); }, 1},
        {"Alt+1", 0, key(Qt::Key_1, Qt::AltModifier), 1},
        {"Alt+0", 1, key(Qt::Key_0, Qt::AltModifier), 0},
        {"Right", 0, key(Qt::Key_Right), 1},
        {"Left", 1, key(Qt::Key_Left), 0},
        {"Home", 1, key(Qt::Key_Home), 1},
        {"End", 0, key(Qt::Key_End), 0},
        {"changed by code, then a click on it", 0,
         [clickTab](Editor& e) {
             e.SSTab()->setCurrentIndex(1);
             clickTab(1)(e);
         },
         1},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        db->execScript(QString::fromUtf8(kItems));
        open();
        int front = -1;
        ui->dialog(QStringLiteral("frm保险病种编辑"), [&](QDialog& d) {
            auto& e = static_cast<Editor&>(d);
            e.show();
            QApplication::setActiveWindow(&e);
            clickTab(m.from)(e);
            m.act(e);
            EXPECT_EQ(e.SSTab()->currentIndex(), m.tab);
            // The list the operator sees: the one on top where both lie.
            ListView* shown = e.lvw大类();
            QWidget* top = e.childAt(shown->mapTo(&e, shown->rect().center()));
            front = e.Lvw明细()->isAncestorOf(top) ? 1 : e.lvw大类()->isAncestorOf(top) ? 0 : -1;
            QTest::mouseClick(e.CmdClear(), Qt::LeftButton);
            QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
            return e.result();
        });
        w->modifyDisease();  // A01: three big classes, two items
        EXPECT_EQ(front, m.tab);
        const QStringList left = rows(QStringLiteral("SELECT DISTINCT 大类 FROM 保险特准项目 WHERE 病种ID=11"));
        EXPECT_EQ(left, QStringList{m.tab == 1 ? QStringLiteral("1") : QStringLiteral("0")});
        closeWindow();
    }
}

}  // namespace
}  // namespace kv::test
