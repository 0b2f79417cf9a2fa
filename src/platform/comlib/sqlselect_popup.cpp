// kvDatabase.ShowSQLSelect: the pop-up list of a statement's rows.
#include "sqlselect_popup.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "comlib.h"
#include "platform/ui/messages.h"
#include "platform/ui/selectionkeeper.h"

namespace kv::comlib {

namespace {

// The rows of a recordset, read on demand (the list may be long).
class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(RecordsetPtr rs, QObject* parent) : QAbstractTableModel(parent), rs_(rs->clone()) {}
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(rs_->recordCount()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : rs_->fieldCount(); }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole || !i.isValid()) return {};
        rs_->setAbsolutePosition(i.row() + 1);
        const Variant& v = rs_->value(i.column());
        return v.isNothing() ? QString() : v.toText();
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return o == Qt::Horizontal ? QVariant(rs_->field(s).name) : QVariant(s + 1);
    }

private:
    RecordsetPtr rs_;
};

}  // namespace

SqlSelectPopup::SqlSelectPopup(const RecordsetPtr& rows, const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSQLSelect"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("lvwSelect"));
    list_->setModel(new RowsModel(rows, list_));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(20);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->installEventFilter(this);
    ui::keepSelection(list_);
    layout->addWidget(list_);
    if (list_->model()->rowCount() > 0) list_->selectRow(0);
    connect(list_, &QTableView::doubleClicked, this, [this] { choose(); });
    // The keys go to the list while it shows: none reaches the window under
    // it.  A click outside closes it as Esc does and is not passed on.
    setFocusProxy(list_);
    list_->setFocus(Qt::PopupFocusReason);
    setAttribute(Qt::WA_NoMouseReplay);
    resize(420, 240);
}

void SqlSelectPopup::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    list_->setFocus(Qt::PopupFocusReason);
}

void SqlSelectPopup::choose() {
    // The highlighted row: none highlighted takes nothing.
    const QModelIndex i = ui::highlightedIndex(list_);
    if (!i.isValid()) return;
    chosen_ = i.row() + 1;
    accept();
}

bool SqlSelectPopup::eventFilter(QObject* watched, QEvent* e) {
    if (watched == list_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

RecordsetPtr Database::ShowSQLSelect(QWidget* owner, QString& statement, int, const QString& title, bool,
                                     const QString&, const QString&, bool, bool, bool, float& left, float& top,
                                     float& height, bool, bool, bool, Variant& value) const {
    RecordsetPtr rs = OpenSQLRecord(statement, title, {value});
    // Nothing to choose from: no list, the empty recordset.
    if (rs->recordCount() == 0) return rs;
    SqlSelectPopup popup(rs, title, owner);
    // The anchor is in screen twips (15 to a pixel); the list opens below it.
    popup.move(int(left / 15), int((top + height) / 15));
    if (ui::execModal(popup) != QDialog::Accepted || popup.chosen() == 0) return nullptr;
    rs->setAbsolutePosition(popup.chosen());
    return rs;
}

}  // namespace kv::comlib
