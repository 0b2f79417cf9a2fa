// Input given while the class window or one of its editors writes: the
// procedure blocks the thread, so the window system queues what the operator
// clicks and types meanwhile and delivers it after the write.  None of it
// acts then (no second delete, no other class chosen, no text typed into the
// editor); what the operator gives after the write does.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolBar>

#include "classes/classeditor.h"
#include "classes_fixture.h"
#include "platform/ui/listview.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"

using namespace kv;
using namespace kv::classes;
using kv::test::QueuedInput;
using kv::test::u8;

namespace {

class ClassWorkInput : public kv::test::ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        slow = std::make_shared<kv::test::SlowConnection>(db);
        gcnOracle = slow;
    }
    // The window listing classes 901, 904 and 905, shown and active, with
    // `key` selected and loaded.
    frm医保类别* openThree(const char* key) {
        exec(u8("INSERT OR IGNORE INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES "
                "(901,'异地医保',0,0,0),(904,'904',0,0,0),(905,'905',0,0,0)"));
        delete frm医保类别::instance();
        frm医保类别* w = open(901);
        ListView* list = w->lvwKind_S();
        for (const char* k : {"904", "905"}) {
            const int i = list->add(QStringLiteral("K") + k, QString::fromUtf8(k), "CommonD");
            list->setText(i, 1, QString::fromUtf8(k));
        }
        list->resort();
        w->show();
        QApplication::setActiveWindow(w);
        list->select(list->indexOfKey(QString::fromUtf8(key)));
        w->ItemClick(list->selectedIndex());
        list->currentView()->setFocus();
        QueuedInput::settle(w);
        return w;
    }
    static QPoint itemCentre(ListView* list, const QString& key) {
        QAbstractItemView* v = list->currentView();
        return v->visualRect(list->model()->index(list->indexOfKey(key), 0)).center();
    }
    // The toolbar's 删除 button as the operator sees it.
    static QWidget* deleteButton(frm医保类别* w) {
        return w->tbrThis()->widgetForAction(w->button(QStringLiteral("Delete")));
    }
    // Whether the class list was read again since the trace was cleared.
    static bool listReadAgain() {
        for (const auto& e : comlib::traceSink().statements())
            if (e.statement.contains(QStringLiteral("select 序号,名称,说明,医院编码"))) return true;
        return false;
    }
    static QString selected(frm医保类别* w) { return w->lvwKind_S()->key(w->lvwKind_S()->selectedIndex()); }
    std::shared_ptr<kv::test::SlowConnection> slow;
};

}  // namespace

// 删除 of class 905 while the operator clicks 901 or clicks 删除 again (a
// second delete of the class then selected): one delete, the class the
// delete left selected, no second question; a click after it acts.
TEST_F(ClassWorkInput, NothingGivenDuringADeleteActsAfterItAndTheNextClickDoes) {
    struct Input {
        const char* name;
        std::function<void(frm医保类别*)> give;
    };
    const Input inputs[] = {
        {"a click on another class",
         [](frm医保类别* w) {
             QueuedInput::click(w->lvwKind_S()->currentView()->viewport(), itemCentre(w->lvwKind_S(), u8("K901")));
         }},
        {"删除 again", [](frm医保类别* w) { QueuedInput::click(deleteButton(w)); }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        frm医保类别* w = openThree("K905");
        kv::test::ScriptedUi asked;  // this case's operator
        comlib::traceSink().clear();
        asked->answer(ui::vbYes, u8("医保类别吗"));
        asked->answer(ui::vbNo, u8("医保类别吗"));  // for a second delete, which must not come
        slow->onceInWrite(u8("kv_保险类别_delete"), [&] { input.give(w); });
        QTest::mouseClick(deleteButton(w), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(slow->slowWrites, 1);
        EXPECT_EQ(asked->prompts().size(), 1) << asked->prompts().join(u'\n').toStdString();
        EXPECT_EQ(calls(), QStringList{u8("kv_保险类别_delete(905)")});
        EXPECT_EQ(selected(w), u8("K904"));
        EXPECT_EQ(w->mstrKey(), u8("K904"));
        EXPECT_FALSE(listReadAgain());
        EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险类别 WHERE 序号 IN (901,904)")), 2);
    }
    // Given after the delete, the click chooses its class.
    frm医保类别* w = frm医保类别::instance();
    QueuedInput::click(w->lvwKind_S()->currentView()->viewport(), itemCentre(w->lvwKind_S(), u8("K901")));
    QApplication::processEvents();
    EXPECT_EQ(selected(w), u8("K901"));
    EXPECT_EQ(w->mstrKey(), u8("K901"));
}

// The class editor's 确定 while the operator clicks another class in the
// window or its 删除: one save, the editor closed with what was typed before
// 确定, the window on the edited class, nothing deleted or asked.
TEST_F(ClassWorkInput, NothingGivenDuringTheEditorsSaveActsAfterIt) {
    struct Input {
        const char* name;
        std::function<void(frm医保类别*, QDialog&)> give;
    };
    const Input inputs[] = {
        {"a click on another class",
         [](frm医保类别* w, QDialog&) {
             QueuedInput::click(w->lvwKind_S()->currentView()->viewport(), itemCentre(w->lvwKind_S(), u8("K905")));
         }},
        {"删除 in the window", [](frm医保类别* w, QDialog&) { QueuedInput::click(deleteButton(w)); }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        frm医保类别* w = openThree("K901");
        comlib::traceSink().clear();
        bool closed = false;
        kv::test::ScriptedUi asked;  // this case's operator
        asked->answer(ui::vbNo, u8("医保类别吗"));  // for a delete, which must not come
        asked->dialog(u8("frm医保类别编辑"), [&](QDialog& shown) {
            shown.show();
            QApplication::processEvents();
            auto& d = dynamic_cast<frm医保类别编辑&>(shown);
            QueuedInput::settle(&d);
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("txtEdit(1)"));
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("ZR"));
            slow->onceInWrite(u8("kv_保险类别_Update"), [&] { input.give(w, d); });
            QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
            QApplication::processEvents();
            closed = !d.isVisible();
            return d.result();
        });
        w->editModify();
        QApplication::processEvents();
        EXPECT_TRUE(closed);
        EXPECT_EQ(asked->prompts(), QStringList()) << asked->prompts().join(u'\n').toStdString();
        EXPECT_EQ(slow->slowWrites, 1);
        EXPECT_EQ(calls().size(), 1) << calls().join(u' ').toStdString();
        EXPECT_EQ(scalar(u8("SELECT 名称 FROM 保险类别 WHERE 序号=901")).toText(), QStringLiteral("ZR"));
        EXPECT_EQ(selected(w), u8("K901"));
        EXPECT_EQ(w->mstrKey(), u8("K901"));
        EXPECT_FALSE(listReadAgain());
        exec(u8("UPDATE 保险类别 SET 名称='异地医保' WHERE 序号=901"));
    }
}
