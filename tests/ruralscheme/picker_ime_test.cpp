// The disease picker's search box asks for the operator's Chinese input
// method when it gets the focus; without one the window goes on as it was.
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>

#include "platform/comlib/inputmethod.h"
#include "platform/ui/flexgrid.h"
#include "ruralscheme/frmDS.h"
#include "ruralscheme_fixture.h"

namespace kv::test {
namespace {

class PickerImeTest : public RuralSchemeTest {
protected:
    void TearDown() override {
        comlib::setInputMethodTrace({});
        RuralSchemeTest::TearDown();
    }
};

TEST_F(PickerImeTest, SearchBoxAsksForTheInputMethodAndGoesOnWithoutOne) {
    db->execScript(u8("DELETE FROM 保险病种;\n"
                      "INSERT INTO 保险病种 (ID, 险类, 编码, 名称) VALUES (11, 697, 'A01', '伤寒'), (12, 697, 'AB', '高血压');"));
    QStringList requests;
    comlib::setInputMethodTrace([&](const QString& r) { requests << r; });
    ruralscheme::frmDS w;
    w.prepare(db->openRecordset(u8("SELECT ID, 编码, 名称 FROM 保险病种 ORDER BY ID")), false);
    EXPECT_TRUE(requests.isEmpty());
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w.Text1(), &in);
    // The layouts were asked for; none matched, so none was activated.
    EXPECT_EQ(requests, QStringList{QStringLiteral("layouts")});
    w.Text1()->setText(u8("ab"));
    EXPECT_EQ(w.msh()->Row(), 2);
    EXPECT_TRUE(ui->shown().empty());
}

}  // namespace
}  // namespace kv::test
