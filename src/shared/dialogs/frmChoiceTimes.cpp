/*
 * A modal dialog that lists a patient's stays in a combo box. getTime creates a fresh dialog, adds
 * one item per recordset row with the stay number as item data, and runs it modally. ok and cancel
 * set result_ and row_, which getTime reads back. Geometry is given in twips and converted by px,
 * e.g. 5085 twips → (5085+7)/15 = 339 pixels.
 */
#include "frmChoiceTimes.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "dlgservices.h"
#include "platform/ui/messages.h"

namespace kv::dialogs {

using svc::px;

frmChoiceTimes::frmChoiceTimes(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frmChoiceTimes"));
    setWindowTitle(QStringLiteral("住院次数选择"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // 5085 × 1920 twips give a fixed 339 × 128 pixels.
    setFixedSize(px(5085), px(1920));

    QFont song(QStringLiteral("宋体"));
    song.setPointSizeF(10.5);

    lbTip_ = new QLabel(QStringLiteral("当前病人存在多次住院记录，请选择要操作的住院记录"), this);
    lbTip_->setObjectName(QStringLiteral("lbTip"));
    lbTip_->setGeometry(px(120), px(120), px(4815), px(615));
    lbTip_->setWordWrap(true);
    lbTip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbTip_->setFont(song);

    label1_ = new QLabel(QStringLiteral("住院次数："), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(px(120), px(960), px(1095), px(375));
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label1_->setFont(song);

    cmb_ = new QComboBox(this);
    cmb_->setObjectName(QStringLiteral("cmb"));
    cmb_->setFont(song);
    // The height comes from the combo's size hint; the top is raised 4 pixels.
    cmb_->setGeometry(px(1320), px(960) - 4, px(3615), cmb_->sizeHint().height());

    command1_ = new QPushButton(QStringLiteral("确定（&O)"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(px(2280), px(1440), px(1215), px(375));
    command2_ = new QPushButton(QStringLiteral("取消（&C）"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command2_->setGeometry(px(3600), px(1440), px(1095), px(375));
    // Neither button is the window's default or cancel button: Enter and
    // Esc act on the focused control only.
    for (QPushButton* b : {command1_, command2_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    leaveEscapeToControls();
    connect(command1_, &QPushButton::clicked, this, &frmChoiceTimes::ok);
    connect(command2_, &QPushButton::clicked, this, &frmChoiceTimes::cancel);
}

frmChoiceTimes::~frmChoiceTimes() = default;

long frmChoiceTimes::getTime(const RecordsetPtr& rs, const QString& tle, int* chosenRow) {
    // Set first so every early return of 0 leaves -1.
    if (chosenRow) *chosenRow = -1;
    // Owned registers the dialog and deletes it when getTime returns, unless it was unloaded
    // meanwhile.
    svc::Owned<frmChoiceTimes> owned(new frmChoiceTimes);
    frmChoiceTimes& dlg = *owned;
    dlg.lbTip_->setText(tle);
    dlg.cmb_->clear();
    if (rs && rs->isOpen()) {
        // Rewinds only when there are rows; the loop then reads from there to eof, one item per
        // row.
        if (rs->recordCount() > 0) rs->moveFirst();
        while (!rs->eof()) {
            const Variant v = rs->value(0);
            const long stay = long(v.toLong());
            // E.g. a stay of 3 shows 第3次 with item data 3.
            dlg.cmb_->addItem(QStringLiteral("第") + QString::number(stay) + QStringLiteral("次"),
                              QVariant::fromValue<qlonglong>(stay));
            rs->moveNext();
        }
    }
    if (dlg.cmb_->count() > 0) dlg.cmb_->setCurrentIndex(0);
    dlg.result_ = 0;
    dlg.row_ = -1;
    ui::execModal(dlg);
    // Unloaded while open gives 0 with chosenRow still -1.
    if (!owned) return 0;  // unloaded while open
    // The row is reported only for a nonzero result, so a stay numbered 0 reads like cancel.
    if (chosenRow) *chosenRow = dlg.result_ != 0 ? dlg.row_ : -1;
    return dlg.result_;
}

void frmChoiceTimes::ok() {
    // With an empty list there is nothing to choose: 确定 gives 0.
    row_ = cmb_->currentIndex();
    // Items were added in recordset order, so the combo index is the recordset row.
    result_ = row_ >= 0 ? long(cmb_->currentData().toLongLong()) : 0;
    accept();
}

void frmChoiceTimes::cancel() {
    // Both reset, so cancel always reports no choice.
    result_ = 0;
    row_ = -1;
    reject();
}

}  // namespace kv::dialogs
