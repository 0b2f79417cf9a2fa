// Input given while the disease catalogue deletes a disease: the question is
// a real box the operator answers by a key, as the window system delivers
// it; the delete then blocks the thread, so the window system queues what he
// clicks meanwhile and delivers it after the delete.  None of that acts (no
// other disease chosen, no second delete), and a click given after acts.
#include <QAbstractItemView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "diseases_fixture.h"
#include "platform/ui/listview.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"

namespace kv::test {
namespace {

using diseases::frm保险病种;

// The real message boxes, each answered as the window system hands over a
// key: the first by `first`, every later one by N.
class KeyedBoxes {
public:
    explicit KeyedBoxes(Qt::Key first) : guard_(nullptr) {
        QObject::connect(&timer_, &QTimer::timeout, [this, first] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == answered_.data() || !box->isVisible()) return;
            answered_ = box;
            prompts << box->text();
            const Qt::Key key = prompts.size() == 1 ? first : Qt::Key_N;
            QueuedInput::key(box, key, Qt::NoModifier, QKeySequence(key).toString().toLower());
        });
        timer_.start(10);
    }
    QStringList prompts;

private:
    ui::ServiceGuard guard_;
    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

class CatalogueWorkInput : public DiseasesTest {
public:
    void SetUp() override {
        DiseasesTest::SetUp();
        slow = std::make_shared<SlowConnection>(db);
        gcnOracle = slow;
        open();
        w->show();
        QApplication::setActiveWindow(w);
    }
    using DiseasesTest::w;
    QPoint rowCentre(int row) {
        QAbstractItemView* v = w->lvwItem()->currentView();
        return v->visualRect(w->lvwItem()->model()->index(row, 0)).center();
    }
    QWidget* deleteButton() { return w->tbrThis()->widgetForAction(w->action(QStringLiteral("Delete"))); }
    QString selectedCode() { return w->lvwItem()->text(w->lvwItem()->selectedIndex()); }

    std::shared_ptr<SlowConnection> slow;
};

// 删除 of A02 answered 是 by the key Y, while the operator clicks another
// disease or 删除 again: one delete, the row at A02's place selected, one
// question.
TEST_F(CatalogueWorkInput, TheQuestionTakesItsKeyAndNothingGivenDuringTheDeleteActsAfterIt) {
    struct Input {
        const char* name;
        std::function<void(CatalogueWorkInput&)> give;
    };
    const Input inputs[] = {
        {"a click on another disease",
         [](CatalogueWorkInput& t) {
             QueuedInput::click(t.w->lvwItem()->currentView()->viewport(), t.rowCentre(0));
         }},
        {"删除 again", [](CatalogueWorkInput& t) { QueuedInput::click(t.deleteButton()); }},
    };
    int remaining = w->lvwItem()->count();
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        w->lvwItem()->select(1);
        const QString next = w->lvwItem()->text(2);
        w->lvwItem()->currentView()->setFocus();
        QueuedInput::settle(w);
        slow->onceInWrite(QStringLiteral("kv_保险病种_DELETE"), [&] { input.give(*this); });
        {
            KeyedBoxes boxes(Qt::Key_Y);
            QTest::mouseClick(deleteButton(), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(boxes.prompts.size(), 1) << boxes.prompts.join(u'\n').toStdString();
        }
        EXPECT_EQ(slow->slowWrites, 1);
        EXPECT_EQ(w->lvwItem()->count(), --remaining);
        EXPECT_EQ(selectedCode(), next);
    }
    // Given after the delete, the click chooses its disease.
    QueuedInput::click(w->lvwItem()->currentView()->viewport(), rowCentre(0));
    QApplication::processEvents();
    EXPECT_EQ(w->lvwItem()->selectedIndex(), 0);
}

}  // namespace
}  // namespace kv::test
