/*
 * A resizable picker over a recordset: a grid of its rows, a find box, and OK and Cancel.
 * ShowSelect creates a fresh dialog, load copies the recordset into the grid, and the operator
 * picks. In single mode acceptChoice filters the caller's recordset to the picked key. In multi
 * mode, double-click or Enter toggles a mark in column 0, and buildMarked copies the marked rows
 * into a new recordset that replaces the caller's. selectRow and currentRow count grid rows from
 * 1; QTableWidget counts from 0.
 */
#include "frmListSel.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "dlgservices.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "platform/ui/selectionkeeper.h"

namespace kv::dialogs {

using svc::px;

namespace {

const QString kDesignCaption = QStringLiteral("选择器");

QString cellText(const Variant& v) {
    if (v.isNothing()) return QString();
    return v.toText();
}

// A number written as a filter value: whole numbers without a decimal part.
QString numberText(double d) {
    // Fifteen significant digits, 'g' form: 3.0 gives "3", 2.5 gives "2.5".
    return QString::number(d, 'g', 15);
}

QString quoted(QString text) {
    // An apostrophe inside a filter value is written twice.
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

}  // namespace

frmListSel::frmListSel(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frmListSel"));
    setWindowTitle(kDesignCaption);
    setSizeGripEnabled(true);
    resize(px(9255), px(4365));

    picInfo_ = new QWidget(this);
    picInfo_->setObjectName(QStringLiteral("picInfo"));
    lblInfo_ = new QLabel(picInfo_);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblInfo_->move(px(180), px(120));

    mshSelect_ = new QTableWidget(this);
    mshSelect_->setObjectName(QStringLiteral("mshSelect"));
    mshSelect_->setSelectionBehavior(QAbstractItemView::SelectRows);
    mshSelect_->setSelectionMode(QAbstractItemView::SingleSelection);
    mshSelect_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mshSelect_->verticalHeader()->hide();
    // The filter catches Enter on the grid (eventFilter).
    mshSelect_->installEventFilter(this);
    ui::keepSelection(mshSelect_);

    picCmd_ = new QWidget(this);
    picCmd_->setObjectName(QStringLiteral("picCmd"));
    lblEdit_ = new QLabel(QStringLiteral("查找(&F)"), picCmd_);
    lblEdit_->setObjectName(QStringLiteral("lblEdit"));
    lblEdit_->move(px(90), px(210));
    txtFind_ = new QLineEdit(picCmd_);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    txtFind_->setGeometry(px(780), px(150), px(1335), px(300));
    lblEdit_->setBuddy(txtFind_);
    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), picCmd_);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(0, px(120), px(1100), px(350));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), picCmd_);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    // Both buttons start at x 0; layoutControls moves them to the right edge.
    cmdCancel_->setGeometry(0, px(105), px(1100), px(350));
    for (QPushButton* b : {cmdOK_, cmdCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(cmdOK_, &QPushButton::clicked, this, &frmListSel::acceptChoice);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    setEscapeButton(cmdCancel_);
    // Enter in the find box accepts like OK.
    connect(txtFind_, &QLineEdit::returnPressed, this, &frmListSel::acceptChoice);
    connect(txtFind_, &QLineEdit::textChanged, this, &frmListSel::search);
    connect(mshSelect_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { gridActivate(); });

    setTabOrder(mshSelect_, txtFind_);
    setTabOrder(txtFind_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    layoutControls();
}

frmListSel::~frmListSel() = default;

bool frmListSel::ShowSelect(RecordsetPtr& rsSelect, const QString& strKey, const QString& strTitle,
                            const QString& strNote, bool blnMutilSelect) {
    // A null, closed or empty recordset gives a message and false without opening a dialog.
    if (!rsSelect || !rsSelect->isOpen() || rsSelect->recordCount() == 0) {
        ui::MsgBox(QStringLiteral("没有可选择的数据"), ui::vbInformation, svc::sysName());
        return false;
    }
    svc::Owned<frmListSel> owned(new frmListSel);
    frmListSel& dlg = *owned;
    dlg.rs_ = rsSelect;
    dlg.key_ = strKey;
    dlg.multi_ = blnMutilSelect;
    dlg.accepted_ = false;
    // Restored under the design caption, before the title becomes strTitle.
    svc::restoreWinState(&dlg, kDesignCaption);
    dlg.load();
    dlg.setWindowTitle(strTitle);
    dlg.lblInfo_->setText(strNote);
    dlg.lblInfo_->adjustSize();
    dlg.mshSelect_->setFocus();

    ui::execModal(dlg);
    if (!owned) return false;                         // unloaded while open
    // When closing has not marked the dialog unloaded, it is ended with done(Rejected).
    if (!dlg.unloaded_) dlg.done(QDialog::Rejected);  // a handler that left it open
    // Multi mode replaces the caller's recordset; single mode leaves the same object, filtered.
    if (dlg.multi_ && dlg.accepted_) rsSelect = dlg.marked_ ? dlg.marked_ : dlg.buildMarked();
    return dlg.accepted_;
}

void frmListSel::load() {
    const int fields = rs_->fieldCount();
    const long rows = rs_->recordCount();
    mshSelect_->clear();
    mshSelect_->setColumnCount(fields);
    // Rows sized from recordCount; the fill also stops at eof.
    mshSelect_->setRowCount(int(rows));
    QStringList headers;
    for (int c = 0; c < fields; ++c) headers << rs_->field(c).name;
    mshSelect_->setHorizontalHeaderLabels(headers);
    rs_->moveFirst();
    for (int r = 0; r < rows && !rs_->eof(); ++r, rs_->moveNext()) {
        for (int c = 0; c < fields; ++c)
            mshSelect_->setItem(r, c, new QTableWidgetItem(cellText(rs_->value(c))));
    }
    // Rewound after filling, so the recordset is left at its first record.
    rs_->moveFirst();
    svc::fitColumns(mshSelect_);

    const int kc = keyColumn();
    // The key column is hidden unless the key's name matches *编码*: "ID" is hidden, "药品编码" stays
    // visible.
    if (kc >= 0 && !vb::Like(key_, QStringLiteral("*编码*"))) mshSelect_->setColumnHidden(kc, true);
    // Grid row 1 is table row 0.
    selectRow(1);
}

int frmListSel::keyColumn() const {
    if (!rs_) return -1;
    // An exact name match first, then fieldIndex as fallback, which may give -1.
    for (int c = 0; c < rs_->fieldCount(); ++c)
        if (rs_->field(c).name == key_) return c;
    return rs_->fieldIndex(key_);
}

bool frmListSel::isGridEmpty() const {
    // Only a one-row grid can count as empty. With a varchar key it is empty when the key text is
    // empty; otherwise when Val of the text is 0, including when there is no key column.
    if (mshSelect_->rowCount() != 1) return false;
    const int kc = keyColumn();
    const QTableWidgetItem* item = kc >= 0 ? mshSelect_->item(0, kc) : nullptr;
    const QString text = item ? item->text() : QString();
    if (kc >= 0 && rs_->field(kc).type == ado::adVarChar) return text.isEmpty();
    return vb::Val(text) == 0;
}

int frmListSel::currentRow() const {
    // 1-based; 0 when there is no current row.
    return mshSelect_->currentRow() + 1;
}

int frmListSel::highlightedRow() const {
    const int row = mshSelect_->currentRow();
    // 0-based, and -1 unless the current row is also selected.
    return row >= 0 && mshSelect_->selectionModel()->isRowSelected(row, QModelIndex()) ? row : -1;
}

void frmListSel::selectRow(int gridRow) {
    // Rows out of 1..rowCount are ignored.
    if (gridRow < 1 || gridRow > mshSelect_->rowCount()) return;
    mshSelect_->setCurrentCell(gridRow - 1, 0);
    mshSelect_->clearSelection();
    mshSelect_->selectRow(gridRow - 1);
    if (QTableWidgetItem* item = mshSelect_->item(gridRow - 1, 0)) mshSelect_->scrollToItem(item);
}

void frmListSel::acceptChoice() {
    if (!rs_ || isGridEmpty()) return;
    if (!multi_) {
        const int kc = keyColumn();
        const int row = highlightedRow();
        // Without a key column or a highlighted row nothing happens and the dialog stays open.
        if (kc < 0 || row < 0) return;
        const QTableWidgetItem* item = mshSelect_->item(row, kc);
        const QString text = item ? item->text() : QString();
        // E.g. a numeric key K with cell "12.0" gives K=12; a varchar key with cell A'1 gives
        // K='A''1'.
        const QString filter = rs_->field(kc).type == ado::adVarChar
                                   ? key_ + u'=' + quoted(text)
                                   : key_ + u'=' + numberText(vb::Val(text));
        rs_->setFilter(filter);
        // rs_ is the caller's recordset, so the caller is left on the picked record.
        if (rs_->recordCount() > 0) rs_->moveFirst();
    } else {
        marked_ = buildMarked();
    }
    accepted_ = true;
    accept();
}

RecordsetPtr frmListSel::buildMarked() {
    // Every field as long text under its own name; one row per marked grid
    // row, in grid order.
    auto out = Recordset::create();
    for (int c = 0; c < rs_->fieldCount(); ++c) {
        const FieldDef& f = rs_->field(c);
        // A defined size of 0 becomes 10.
        out->appendField(f.name, ado::adLongVarChar, f.definedSize > 0 ? f.definedSize : 10,
                         ado::adFldIsNullable);
    }
    out->open();
    for (int r = 0; r < mshSelect_->rowCount(); ++r) {
        const QTableWidgetItem* mark = mshSelect_->item(r, 0);
        // The cell is trimmed before it is compared with kMark.
        if (!mark || vb::Trim(mark->text()) != QString::fromUtf8(kMark)) continue;
        rs_->moveFirst();
        // Grid row r is recordset row r, because load filled the grid in recordset order.
        rs_->move(r);
        out->addNew();
        // Values come from the recordset, not the grid, as text; a null value becomes empty text.
        for (int c = 0; c < rs_->fieldCount(); ++c) out->setValue(c, Variant(cellText(rs_->value(c))));
        out->update();
    }
    if (out->recordCount() > 0) out->moveFirst();
    return out;
}

void frmListSel::gridActivate() {
    if (!multi_) {
        acceptChoice();
        return;
    }
    const int row = highlightedRow();
    if (row < 0) return;
    QTableWidgetItem* cell = mshSelect_->item(row, 0);
    if (!cell) {
        cell = new QTableWidgetItem;
        mshSelect_->setItem(row, 0, cell);
    }
    // Toggles column 0: an empty cell gets kMark, and any other text is cleared.
    cell->setText(cell->text().isEmpty() ? QString::fromUtf8(kMark) : QString());
}

void frmListSel::search(const QString& raw) {
    // Trimmed and upper-cased, then matched as a prefix through the trailing *.
    const QString text = vb::Trim(raw).toUpper();
    if (text.isEmpty() || !rs_ || isGridEmpty()) return;
    const QString pattern = text + u'*';
    for (int r = 0; r < mshSelect_->rowCount(); ++r) {
        // Column 0 is not searched.
        for (int c = 1; c < mshSelect_->columnCount(); ++c) {
            const QTableWidgetItem* item = mshSelect_->item(r, c);
            if (!item) continue;
            // The first match in row-major order is selected; with no match the selection stays.
            if (vb::LikeTyped(item->text(), pattern)) {
                selectRow(r + 1);
                return;
            }
        }
    }
}

bool frmListSel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == mshSelect_ && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            gridActivate();
            // Consumed, so the grid itself never handles Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmListSel::closing(int) {
    // Guarded, so the window state is saved only once.
    if (unloaded_) return;
    unloaded_ = true;
    svc::saveWinState(this, windowTitle());
}

void frmListSel::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    layoutControls();
}

void frmListSel::layoutControls() {
    const int w = width();
    const int infoH = px(420);
    const int cmdH = px(525);
    picInfo_->setGeometry(0, 0, w, infoH);
    picCmd_->setGeometry(0, height() - cmdH, w, cmdH);
    // The grid takes the height left between the two bars, never less than 0.
    mshSelect_->setGeometry(0, infoH, w, qMax(0, height() - infoH - cmdH));
    // With the design width of 617 pixels and 73-pixel buttons, Cancel lands at x 522 and OK at x
    // 441.
    cmdCancel_->move(int(w - 1.3 * cmdCancel_->width()), cmdCancel_->y());
    cmdOK_->move(int(cmdCancel_->x() - 1.1 * cmdOK_->width()), cmdOK_->y());
}

}  // namespace kv::dialogs
