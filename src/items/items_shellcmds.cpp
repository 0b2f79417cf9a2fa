// Commands of the item matching window's shell: the report menu, the
// printed list of the grid and 上传新项目.
#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include "frm保险项目.h"
#include "frmLoad.h"
#include "items_common.h"
#include "platform/billedit/billedit.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "platform/ui/workinprogress.h"

namespace kv::items {

// Builds the report menu from the published, non-system reports tied to program 1603 that the user
// holds a privilege for. It also prints the grid, titled after the top-level tree node of the
// loaded class, and sends the window's uploadable match rows to the load window. Each command runs
// its database work inside withErrCenter. The upload is split into two guarded steps: first the
// query and the operator's confirmation, then the modal frmLoad, which gets the recordset the
// first step found.
void frm保险项目::buildReportMenu() {
    withErrCenter([&] {
        gstrSQL = QStringLiteral("select t.编号,t.名称\r\nfrom kvtools.kvreports t,kvtools.kvrptputs z\r\n"
                                 "where   t.id=z.报表id and z.程序id=1603\r\nand t.发布时间 is not null\r\n"
                                 "and t.系统 is null");
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, QString::fromUtf8(kCaption));
        // The design-time entry menRsub(0) is fetched before the rebuild and hidden at the end.
        // When the query finds no report, the whole menu is hidden instead and the entry is left
        // as it was.
        QAction* template0 = action(QStringLiteral("menRsub(0)"));
        // Entries from an earlier build are taken off the menu and deleted through the event loop,
        // so a rebuild never doubles them.
        for (QAction* a : std::as_const(reportItems_)) {
            menRp_->removeAction(a);
            a->deleteLater();
        }
        reportItems_.clear();
        if (rs->eof()) {
            menRp_->menuAction()->setVisible(false);
            return;
        }
        for (; !rs->eof(); rs->moveNext()) {
            const QString name = rs->value(1).toText();
            // A report whose name is not among the user's privileges gets no entry, but the loop
            // goes on to the next row.
            if (!gstrPrivs.contains(name)) continue;
            QAction* a = menRp_->addAction(name);
            // Numbering continues from 1 after the template, so the third entry added is named
            // menRsub(3).
            a->setObjectName(QStringLiteral("menRsub(%1)").arg(reportItems_.size() + 1));
            // The report's code (column 0) rides on the action, and the click handler reads it
            // back to pass to ReportOpen.
            a->setData(rs->value(0).toText());
            connect(a, &QAction::triggered, this, [this, a] {
                const ui::WorkInProgress work(this);
                gobjReport->ReportOpen(gcnOracle, Variant(QStringLiteral("0")), a->data().toString(), this, 0);
            });
            reportItems_ << a;
        }
        // Rows may exist yet all fail the privilege check; the menu then stays hidden.
        menRp_->menuAction()->setVisible(!reportItems_.isEmpty());
        template0->setVisible(false);
    });
}

print::kvPrint1Grd frm保险项目::printObject() const {
    print::kvPrint1Grd obj;
    // The title names the class whose items the grid holds.
    QTreeWidgetItem* node = loadedNode();
    while (node && node->parent()) node = node->parent();
    // With no loaded node the title is just the fixed suffix.
    obj.Title.Text = (node ? node->text(0) : QString()) + QStringLiteral("类收费细目医保项目对应表");
    obj.Body = grid_->MsfObj();
    // An empty appended row sits under the body, then a row with the printer's name and the date
    // from gobjDatabase's Currentdate as yyyy-MM-dd.
    obj.UnderAppRows.Add(print::kvTabAppRow());
    print::kvTabAppRow below;
    below.Add(QStringLiteral("打印人：") + gstrUserName);
    below.Add(QStringLiteral("打印时间：") + vb::Format(gobjDatabase->Currentdate(), QStringLiteral("yyyy-MM-dd")));
    obj.BelowAppRows.Add(below);
    return obj;
}

void frm保险项目::PrintList(int mode) {
    // Nothing is printed until a class has been loaded into the grid.
    if (!loadedNode()) return;
    // The output, its question and its preview hold the window.
    const ui::WorkInProgress work(this);
    const print::kvPrint1Grd obj = printObject();
    int how = mode;
    // Mode 1 asks the operator, and the answer replaces the mode; any other mode is passed
    // straight on.
    if (mode == 1) how = gobjPrintMode->kvPrintAsk(obj);
    // Any mode outside 1 to 3, asked or given, ends without output.
    if (how < 1 || how > 3) return;
    gobjPrintMode->kvPrintOrView1Grd(obj, how);
}

void frm保险项目::upPp() {
    RecordsetPtr rs;
    // rs is set only after the operator answers yes, so an empty result, a "no" or a guarded
    // failure all leave it null.
    const bool asked = withErrCenter([&] {
        const ui::WorkInProgress work(this);
        // The window's class: a host call may have changed the component's
        // current class while this window stayed open.
        gstrSQL = QStringLiteral("Select z.编码, t.收费细目id, k.名称, t.项目编码\r\n"
                                 "From 保险支付项目 t, 保险支付大类 z, 收费细目 k\r\n"
                                 "Where t.险类 = %1 And t.大类id = z.Id And k.Id = t.收费细目id and t.要求审批 is null")
                      .arg(mint险类_);
        RecordsetPtr found = Recordset::create();
        OpenRecord(found, QString::fromUtf8(kCaption));
        if (found->eof()) {
            ui::MsgBox(QStringLiteral("没有记录!"), ui::vbInformation, QStringLiteral("提示"), this);
            return;
        }
        // The count is shown in the question, for example 即将上传25条记录 when 25 rows were found.
        if (ui::MsgBox(QStringLiteral("即将上传%1条记录，是否确定?").arg(found->recordCount()),
                       ui::vbYesNo | ui::vbInformation, QStringLiteral("提示"), this) != ui::vbYes)
            return;
        rs = found;
    });
    // A false result from the guarded step or an unset rs stops before the load window opens.
    if (!asked || !rs) return;
    // The upload window holds itself while it works.
    withErrCenter([&] {
        // The load window gets the task flag and the confirmed rows and runs modally; the first
        // step's WorkInProgress has already ended here.
        frmLoad load;
        load.flag = QStringLiteral("上传目录匹配");
        load.rs = rs;
        ui::execModal(load);
    });
}

}  // namespace kv::items
