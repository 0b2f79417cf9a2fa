// Printing, preview and Excel output of the class window's two grids.
#include <QComboBox>

#include "classwindow.h"
#include "platform/ui/listview.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "platform/ui/workinprogress.h"

namespace kv::classes {

void frm医保类别::printSetup() {
    if (gobjPrintMode) gobjPrintMode->kvPrintSet();
}

print::kvPrintGrds frm医保类别::printObject() const {
    print::kvPrintGrds obj;
    obj.Title.Font = print::kvPrintFont{QStringLiteral("楷体_GB2312"), 18, true};
    obj.Title.Text = QStringLiteral("保险类别设置");
    print::kvTabAppRow under;
    under.Add(QStringLiteral("保险类别：") + lvwKind_S_->text(lvwKind_S_->selectedIndex()));
    if (!cmb中心_->isHidden()) under.Add(QStringLiteral("医保中心：") + cmb中心_->currentText());
    obj.UnderAppRows.Add(under);
    print::kvTabAppRow blank;
    blank.Add(QStringLiteral(" "));
    obj.UnderAppRows.Add(blank);
    print::kvTabAppRow below;
    below.Add(QStringLiteral("打印人:") + gUserInfo.姓名);
    below.Add(QStringLiteral("打印日期:") + gobjDatabase->Currentdate().toString(QStringLiteral("yyyy年MM月dd日")));
    obj.BelowAppRows.Add(below);
    obj.Grds.Add(msh参数_);
    obj.Grds.Add(msh分段_);
    return obj;
}

void frm医保类别::PrintGrids(int bytMode) {
    // With no class listed there is nothing to print.
    if (lvwKind_S_->selectedIndex() < 0 || !gobjPrintMode) return;
    // The output, its question and its preview hold the window.
    const ui::WorkInProgress work(this);
    print::kvPrintGrds obj;
    if (!withErrCenter([&] { obj = printObject(); })) return;
    int mode = bytMode;
    if (bytMode == 1) {
        mode = gobjPrintMode->kvPrintAsk(obj);
        if (mode < 1 || mode > 3) return;
    }
    gobjPrintMode->kvPrintOrViewGrds(obj, mode);
}

}  // namespace kv::classes
