/*
 * Test fixture for the account window: SetUp grants a privilege text, open shows the window for a
 * class (697 unless given) and returns its instance, and TearDown closes it. Helpers read the
 * listed patient IDs and trigger window actions by name.
 */
#pragma once
// The account window opened on the demo data for class 697.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>

#include "accounts/frm医保帐户.h"
#include "accounts_fixture.h"
#include "platform/ui/flexgrid.h"

namespace kv::test {

class WindowTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // Tests that need other privileges assign gstrPrivs after SetUp and before open.
        gstrPrivs = u8("增删改;医保帐户清单;医保结算汇总");
    }
    void TearDown() override {
        closeWindow();
        AccountsTest::TearDown();
    }
    accounts::frm医保帐户* open(std::int16_t cls = 697) {
        accounts::frm医保帐户::ShowForm(nullptr, cls);
        return accounts::frm医保帐户::instance();
    }
    void closeWindow() {
        if (auto* w = accounts::frm医保帐户::instance()) w->close();
        // Runs pending deleteLater deletions now, so the next open starts without the closed
        // window's objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The patient IDs of the list, in grid order.
    QStringList listedPatients(accounts::frm医保帐户* w) {
        QStringList ids;
        ui::FlexGrid* g = w->msh帐户_S();
        // Row 0 is the heading, so data starts at row 1.
        for (int r = 1; r < g->Rows(); ++r) ids << g->TextMatrix(r, 3);
        return ids;
    }
    void trigger(accounts::frm医保帐户* w, const char* name) { w->action(QString::fromUtf8(name))->trigger(); }
};

}  // namespace kv::test
