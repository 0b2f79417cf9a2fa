// The thread's loaded windows: unloading them all when one window owns
// another (a kept dialog owned by the window that opened it).
#include "platform/ui/forms.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

TEST(Forms, UnloadAllSurvivesAWindowThatTakesAnotherWithIt) {
    struct Case { const char* what; bool ownerFirst; };
    for (const Case c : {Case{"owner registered first", true}, Case{"dialog registered first", false}}) {
        SCOPED_TRACE(c.what);
        auto* owner = new QMainWindow;
        auto* dialog = new QDialog;
        if (c.ownerFirst) kv::ui::Forms::add(owner);
        kv::ui::Forms::add(dialog);
        if (!c.ownerFirst) kv::ui::Forms::add(owner);
        dialog->setParent(owner, dialog->windowFlags());  // the dialog was opened owned by the window
        QPointer<QWidget> o(owner), d(dialog);
        EXPECT_TRUE(kv::ui::Forms::unloadAll());
        EXPECT_TRUE(o.isNull());
        EXPECT_TRUE(d.isNull());
        EXPECT_EQ(kv::ui::Forms::count(), 0);
    }
}

}  // namespace
