/*
 * Lists the candidate insurance codes handed in as a recordset and returns the one the operator
 * confirms. The constructor builds the fixed-size dialog and fills it at once through load(),
 * which drains the recordset from its current row and puts the charge item's code and name into
 * the label. The OK button, a double click and Enter in the list's details view all go through
 * confirm(). confirm() stores the selected row's text as the result, and only when a row is
 * selected. ShowSelect builds the dialog, runs it modally and reads the result.
 */
#include "frm医保项目选择.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeView>

#include "platform/ui/forms.h"
#include "platform/ui/listview.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::items {

namespace {
// Converts twips to pixels at 15 twips per pixel, rounded to nearest: 240 twips gives (240+7)/15 =
// 16, 22 gives 1 and 23 gives 2.
constexpr int px(int twips) { return (twips + 7) / 15; }

// The first picture of imglvw: a small code card.
QIcon codeImage() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 90, 150));
    p.setBrush(QColor(220, 232, 250));
    p.drawRect(1, 3, 13, 10);
    p.drawLine(4, 6, 11, 6);
    p.drawLine(4, 9, 9, 9);
    return QIcon(pm);
}
}  // namespace

// The result is read after execModal returns; confirm() clears it before choosing, so it is ""
// when the dialog was cancelled or had no selected row.
QString frm医保项目选择::ShowSelect(RecordsetPtr rsData, long lng收费细目ID) {
    frm医保项目选择 dlg(std::move(rsData), lng收费细目ID);
    ui::execModal(dlg);
    return dlg.mstrResult();
}

frm医保项目选择::frm医保项目选择(RecordsetPtr rsData, long lng收费细目ID, QWidget* parent)
    : ui::FormDialog(parent), mrsData_(std::move(rsData)), mlng收费细目ID_(lng收费细目ID) {
    setObjectName(QStringLiteral("frm医保项目选择"));
    setWindowTitle(QStringLiteral("医保项目选择"));
    setFixedSize(px(6600), px(3945));
    ui::Forms::add(this);

    lblNote_ = new QLabel(QStringLiteral("当前输入的项目设置了多个医保编码，请选择"), this);
    lblNote_->setObjectName(QStringLiteral("LblNote"));
    lblNote_->move(px(240), px(240));
    lblNote_->adjustSize();
    lab项目信息_ = new QLabel(this);
    lab项目信息_->setObjectName(QStringLiteral("lab项目信息"));
    lab项目信息_->setGeometry(px(240), px(510), px(6075), px(255));
    lvwSelect_ = new ui::ListView({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("说明")}, this);
    lvwSelect_->setObjectName(QStringLiteral("lvwSelect"));
    lvwSelect_->setGeometry(px(210), px(900), px(6135), px(2355));
    lvwSelect_->addImage(QStringLiteral("Code"), codeImage(), codeImage());
    lvwSelect_->setColumnWidth(0, px(1200));
    lvwSelect_->setColumnWidth(1, px(2000));
    lvwSelect_->setColumnWidth(2, px(2500));
    // Key presses in the details view reach eventFilter, where Return or Enter confirm the
    // selection.
    lvwSelect_->details()->installEventFilter(this);
    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(3900), px(3420), px(1100), px(350));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(px(5100), px(3420), px(1100), px(350));
    // Neither button becomes the default on focus, so Enter in the list is handled by eventFilter
    // and not by a button.
    for (QPushButton* b : {cmdOK_, cmdCancel_}) b->setAutoDefault(false);

    connect(cmdOK_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(lvwSelect_, &ui::ListView::doubleClicked, this, [this] { confirm(); });
    load();
}

void frm医保项目选择::load() {
    const ui::WorkInProgress work(this);
    lvwSelect_->clear();
    if (mrsData_) {
        for (; !mrsData_->eof(); mrsData_->moveNext()) {
            const QString code = mrsData_->value(QStringLiteral("编码")).toText();
            const Variant& name = mrsData_->value(QStringLiteral("名称"));
            // The row key is "K_" plus the code, and the row text is the code itself, which
            // confirm() returns; 名称 and 说明 are shown through StoredText.
            lvwSelect_->add(QStringLiteral("K_") + code, code, QStringLiteral("Code"),
                            {StoredText(name),
                             StoredText(mrsData_->value(QStringLiteral("说明")))});
        }
    }
    // The first row is preselected so OK or Enter work without a click; an empty list has no
    // selection, and confirm then does nothing.
    if (lvwSelect_->count() > 0) lvwSelect_->select(0);
    // OpenRecord runs the statement left in gstrSQL; no row or a null value leaves the label
    // empty.
    gstrSQL = QStringLiteral("Select 编码||' '||名称 as 信息 From 收费细目 Where ID=%1").arg(mlng收费细目ID_);
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, QStringLiteral("收费细目"));
    if (!rs->eof() && !rs->value(0).isNothing()) lab项目信息_->setText(rs->value(0).toText());
}

void frm医保项目选择::confirm() {
    mstrResult_.clear();
    const int index = lvwSelect_->selectedIndex();
    // With no selected row the dialog stays open and the result stays empty.
    if (index < 0) return;
    mstrResult_ = lvwSelect_->text(index);
    accept();
}

bool frm医保项目选择::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lvwSelect_->details() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            confirm();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::items
