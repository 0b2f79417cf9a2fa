// The auxiliary codes of the item window: when the 编辑 menu is offered, the
// read-only panel under the grid and the menu's commands.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include "frm保险项目.h"
#include "frm医保扩展对照.h"
#include "platform/billedit/billedit.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::items {

namespace {
// Yes/No question with No as the default button, so Enter alone declines.
bool askYes(const char* prompt, QWidget* parent) {
    return ui::MsgBox(QString::fromUtf8(prompt), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName,
                      parent) == ui::vbYes;
}
}  // namespace

// The class is the id stored as item data of the current combo entry.
int frm保险项目::currentClass() const { return int(cmb_->currentData().toLongLong()); }

// 0 when the grid has only its header row; otherwise the current row's data, which the callers
// pass on as the 收费细目 ID.
long frm保险项目::currentItemID() const { return grid_->Rows() > 1 ? grid_->RowData(grid_->Row()) : 0; }

void frm保险项目::Check扩展类别() {
    RecordsetPtr rs = Recordset::create();
    bool offered = false;
    const bool ok = withErrCenter([&] {
        gstrSQL = QStringLiteral("Select count(*) Records from 医保对照类别 Where 险类=") +
                  QString::number(currentClass()) + QStringLiteral(" And 编码<>0 ");
        OpenRecord(rs, QStringLiteral("提取医保对照类别"));
        // The menu is offered only when the class has at least one 医保对照类别 row whose 编码 is not 0. A
        // failed query returns before the menu is touched.
        offered = !rs->eof() && rs->value(QStringLiteral("Records")).toLong() != 0;
    });
    if (!ok) return;
    menu(QStringLiteral("mnuEdit"))->menuAction()->setVisible(offered);
    // The layout is redone only once the window is loaded, with the cool bar's height when it is
    // visible, else 0.
    if (loaded_) SetFormLayout(cbr_->isVisible() ? cbr_->height() : 0);
}

void frm保险项目::Show扩展编码() {
    const ui::WorkInProgress work(this);
    auto* model = static_cast<QStandardItemModel*>(lvwAdvance_->model());
    RecordsetPtr rs = Recordset::create();
    gstrSQL = AdvanceQuery(currentClass(), currentItemID());
    // A failure while refilling goes to the error centre; the panel then
    // keeps the rows it had.
    withErrCenter([&] {
        OpenRecord(rs, QStringLiteral("提取已完成的对照信息"));
        model->removeRows(0, model->rowCount());
        for (; !rs->eof(); rs->moveNext()) {
            QList<QStandardItem*> row;
            row << new QStandardItem(rs->value(QStringLiteral("类别名称")).toText())
                << new QStandardItem(rs->value(QStringLiteral("项目编码")).toText())
                << new QStandardItem(rs->value(QStringLiteral("项目名称")).toText())
                << new QStandardItem(StoredText(rs->value(QStringLiteral("说明"))));
            model->appendRow(row);
        }
    });
}

void frm保险项目::mnuEditAdvance_Click() {
    if (!has("增删改")) return;
    const long id = currentItemID();
    if (id == 0) return;
    // The panel is refilled after the modal editor closes, whether or not anything changed there.
    frm医保扩展对照::ShowEditor(std::int16_t(currentClass()), id);
    Show扩展编码();
}

void frm保险项目::mnuEditDelete_Click() {
    if (!has("增删改")) return;
    const long id = currentItemID();
    if (id == 0) return;
    if (!askYes("你确定要删除该项目对应的所有扩展编码吗？", this)) return;
    // When the error centre gives up, the handler returns without a message and without refreshing
    // the panel.
    if (!RunAdvanceCall(AdvanceDeleteCall(currentClass(), id))) return;
    ui::MsgBox(QStringLiteral("已删除当前项目的扩展编码！"), ui::vbInformation, gstrSysName, this);
    Show扩展编码();
}

void frm保险项目::mnuEditDelete_All_Click() {
    if (!has("增删改")) return;
    if (!askYes("你确定要删除所有项目的扩展编码吗？", this)) return;
    // Deleting the codes of every item of the class needs two Yes answers in a row; either No
    // stops it.
    if (!askYes("请再次确认：要删除所有项目的扩展编码吗？", this)) return;
    if (!RunAdvanceCall(AdvanceDeleteCall(currentClass()))) return;
    ui::MsgBox(QStringLiteral("已删除所有项目的扩展编码！"), ui::vbInformation, gstrSysName, this);
    Show扩展编码();
}

}  // namespace kv::items
