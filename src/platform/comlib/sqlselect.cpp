/*
 * Shows the rows of a statement in a modal table and returns the row the operator picks.
 * ShowSQLSelect opens the rows through OpenSQLRecord. SqlSelectDialog lists them through
 * RowsModel, which moves the shared recordset to each row the view asks for. take records the
 * chosen row, 1-based, and singleRow then copies that row's fields and values into a new one-row
 * recordset. An empty result, a cancel or no chosen row gives nullptr.
 */
#include "sqlselect.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "comlib.h"
#include "platform/ui/messages.h"
#include "platform/ui/selectionkeeper.h"

namespace kv::comlib {
namespace {

// The recordset's rows, read by position: nothing is copied.
class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(RecordsetPtr rows, QObject* parent) : QAbstractTableModel(parent), rows_(std::move(rows)) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // The table is flat: a valid parent has no children.
        return parent.isValid() ? 0 : int(rows_->recordCount());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_->fieldCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // Moves the shared recordset's position; this is the same recordset the caller holds, so
        // its position after painting is wherever the view last read.
        rows_->setAbsolutePosition(index.row() + 1);
        const Variant& v = rows_->value(index.column());
        return v.isNull() ? QString() : v.toText();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal) return rows_->field(section).name;
        // Row headings are 1-based numbers.
        return section + 1;
    }

private:
    RecordsetPtr rows_;
};

}  // namespace

SqlSelectDialog::SqlSelectDialog(const RecordsetPtr& rows, const QString& title, QWidget* parent)
    : QDialog(parent), rows_(rows) {
    setObjectName(QStringLiteral("frmSQLSelect"));
    setWindowTitle(title);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("lvwSelect"));
    // The model shares rows_ with the dialog and is parented to it.
    list_->setModel(new RowsModel(rows_, this));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->setDefaultSectionSize(20);
    list_->horizontalHeader()->setStretchLastSection(true);
    ui::keepSelection(list_);
    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(520, 320);
    connect(cmdOK_, &QPushButton::clicked, this, &SqlSelectDialog::take);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTableView::doubleClicked, this, &SqlSelectDialog::take);
    // The first row starts out selected, so OK or Enter (OK is the default button) takes it
    // straight away.
    if (rows_->recordCount() > 0) selectRow(1);
}

void SqlSelectDialog::selectRow(long row) {
    // Rows outside 1..recordCount are ignored; the view's own index is the 0-based row - 1.
    if (row < 1 || row > rows_->recordCount()) return;
    list_->setCurrentIndex(list_->model()->index(int(row - 1), 0));
    list_->selectRow(int(row - 1));
}

void SqlSelectDialog::take() {
    // The highlighted row: none highlighted takes nothing.
    const QModelIndex current = ui::highlightedIndex(list_);
    if (!current.isValid()) return;
    // Stored 1-based, so 0 keeps meaning "none chosen".
    chosen_ = current.row() + 1;
    accept();
}

RecordsetPtr singleRow(const RecordsetPtr& rows, long row) {
    auto out = Recordset::create();
    for (int f = 0; f < rows->fieldCount(); ++f) {
        const FieldDef& d = rows->field(f);
        out->appendField(d.name, d.type, d.definedSize, d.attributes);
    }
    out->open();
    // Sets the position itself rather than relying on where the view left the recordset.
    rows->setAbsolutePosition(row);
    std::vector<Variant> values;
    for (int f = 0; f < rows->fieldCount(); ++f) values.push_back(rows->value(f));
    out->appendRow(std::move(values));
    // The copy is returned positioned on its only row.
    out->moveFirst();
    return out;
}

RecordsetPtr Database::ShowSQLSelect(QWidget* parent, const QString& statement, int, const QString& title,
                                     bool, const std::vector<Variant>& values) const {
    RecordsetPtr rows = OpenSQLRecord(statement, title, values);
    // With nothing to choose from, no dialog is shown.
    if (!rows || rows->recordCount() == 0) return nullptr;
    SqlSelectDialog dialog(rows, title, parent);
    if (ui::execModal(dialog) != QDialog::Accepted || dialog.chosenRow() == 0) return nullptr;
    return singleRow(rows, dialog.chosenRow());
}

}  // namespace kv::comlib
