// The catalogue browser: big classes, the items of the selected one, find,
// sort and confirmation.
#include "frm保险项目选择.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>

#include "platform/comlib/comlib.h"
#include "platform/core/vb.h"
#include "platform/ui/listview.h"
#include "platform/ui/selectionkeeper.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "platform/print/printmode.h"
#include "shared/texthelpers.h"

namespace kv::items {

namespace {
// The same count sizes Item::text, sets the model's column count and fixes how many fields load
// reads after CLASSCODE.
constexpr int kColumns = 10;  // 编码, 名称, 简码, 附1 … 附7
// col is -1 while nothing has been sorted; flip sets both fields, and desc only has meaning once
// col is 0 or more.
struct SortMemory {
    int col = -1;
    bool desc = false;
};
// Each thread keeps its own copy of the remembered code, the two sorts and the reader. ResetMemory
// clears the first three and leaves the reader as it is.
thread_local QString tlsCode;
thread_local SortMemory tlsClassSort;
thread_local SortMemory tlsDetailSort;
// Empty until setCatalogueReader is called; while it is empty, cmdRequery_Click stops after
// building the work table.
thread_local frm保险项目选择::CatalogueReader tlsReader;

// classCode is never displayed: DetailModel::show filters on it, and load uses it to find the
// class of the remembered code.
struct Item {
    QString classCode;
    std::array<QString, kColumns> text;
};

// Case-insensitive ordering used by sortBy, so "ab" and "AB" compare equal and keep their earlier
// order under the stable sort.
bool lessText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }
}  // namespace

// The items of the selected big class, read on demand by the view.
class DetailModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // all holds every item of the 险类 in statement order (big class, then code). shown holds
    // indexes into all, in display order, and view row r is all[shown[r]].
    std::vector<Item> all;
    std::vector<int> shown;

    // A valid parent has no children, which keeps the model a flat table.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(shown.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole || !i.isValid()) return {};
        return text(i.row(), i.column());
    }
    // Sections 0 to 2 have fixed captions. The rest are numbered from 附1, so section 3 gives 附1
    // and section 9 gives 附7.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section == 0) return QStringLiteral("编码");
        if (section == 1) return QStringLiteral("名称");
        if (section == 2) return QStringLiteral("简码");
        return QStringLiteral("附") + QString::number(section - 2);
    }
    // row is a view row mapped through shown, so the caller must keep row below rowCount() and col
    // below kColumns.
    const QString& text(int row, int col) const { return all[std::size_t(shown[std::size_t(row)])].text[std::size_t(col)]; }
    // The items of one big class; none without a class.
    void show(const std::optional<QString>& classCode) {
        // A full reset makes the view drop its current index, which is why FillDetail selects a
        // row again afterwards.
        beginResetModel();
        shown.clear();
        // With no class the loop never runs and the list is empty. Otherwise the items keep the
        // order they have in all.
        for (std::size_t r = 0; classCode && r < all.size(); ++r)
            if (all[r].classCode == *classCode) shown.push_back(int(r));
        endResetModel();
    }
    // Only the index list is reordered; all itself is never touched. Swapping the arguments for
    // descending order keeps the comparator a strict ordering. The reset clears the selection,
    // which SortDetail restores by code.
    void sortBy(int col, bool desc) {
        beginResetModel();
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
            const QString& x = all[std::size_t(a)].text[std::size_t(col)];
            const QString& y = all[std::size_t(b)].text[std::size_t(col)];
            return desc ? lessText(y, x) : lessText(x, y);
        });
        endResetModel();
    }
};

// bar(n) is the position of the n-th '|' in 附注. For 附注 "a|bb|", 附1 = Substr(附注,1,2-1) = "a" and 附2
// = Substr(附注,2+1,5-2-1) = "bb". For 附3 the third bar is missing, so Instr gives 0 and the length
// becomes negative.
QString CatalogueStatement() {
    QStringList values;
    const auto bar = [](int n) { return QStringLiteral("Instr(附注,'|',1,%1)").arg(n); };
    values << QStringLiteral("Substr(附注,1,%1-1) AS 附1").arg(bar(1));
    // Value k starts one character after bar k-1 and stops one character before bar k.
    for (int k = 2; k <= 7; ++k)
        values << QStringLiteral("Substr(附注,%1+1,%2-%1-1) AS 附%3").arg(bar(k - 1), bar(k), QString::number(k));
    // [1] is bound to 险类 in load. The order by 大类编码,编码 is the order that DetailModel::all and each
    // class's rows inherit.
    return QStringLiteral("Select 大类编码 as CLASSCODE,编码 AS CODE,名称 AS NAME ,简码,") + values.join(u',') +
           QStringLiteral(" from 保险项目 where 险类 = [1] order by 大类编码,编码");
}

// Returns a reference, so a caller can also preset the code that the next opening on this thread
// positions on.
QString& frm保险项目选择::mstrCode() { return tlsCode; }

void frm保险项目选择::ResetMemory() {
    tlsCode.clear();
    tlsClassSort = {};
    tlsDetailSort = {};
}

// The dialog is shown only when load succeeds. tlsCode is written only by Confirm, so strCode is
// copied only when mblnOK_ was set by a confirmation.
bool frm保险项目选择::GetCode(QString& strCode, std::int16_t int险类) {
    frm保险项目选择 w(int险类);
    if (!w.load()) return false;
    gobjComLib->RestoreWinState(&w, QStringLiteral("kavlor"));
    ui::execModal(w);
    gobjComLib->SaveWinState(&w, QStringLiteral("kavlor"));
    if (w.mblnOK_) strCode = tlsCode;
    return w.mblnOK_;
}

frm保险项目选择::frm保险项目选择(std::int16_t int险类, QWidget* parent) : ui::FormDialog(parent), mint险类_(int险类) {
    setObjectName(QStringLiteral("frm保险项目选择"));
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(7845 / 15, 4935 / 15);
    auto* lblClass = new QLabel(QStringLiteral("项目大类(&K)"), this);
    lblClass->setObjectName(QStringLiteral("lblClass"));
    lvwClass_ = new ui::ListView({QStringLiteral("编码"), QStringLiteral("名称")}, this);
    lvwClass_->setObjectName(QStringLiteral("lvwClass"));
    lvwClass_->setColumnWidth(0, 870 / 15);
    lblClass->setBuddy(lvwClass_);
    auto* lblDetail = new QLabel(QStringLiteral("项目明细(&D)"), this);
    lblDetail->setObjectName(QStringLiteral("lblDetail"));
    lvwDetail_ = new QTreeView(this);
    lvwDetail_->setObjectName(QStringLiteral("lvwDetail"));
    lvwDetail_->setRootIsDecorated(false);
    lvwDetail_->setUniformRowHeights(true);
    model_ = new DetailModel(lvwDetail_);
    lvwDetail_->setModel(model_);
    lvwDetail_->setColumnWidth(0, 1560 / 15);
    lvwDetail_->setColumnWidth(1, 1380 / 15);
    for (int c = 2; c < kColumns; ++c) lvwDetail_->setColumnWidth(c, 1000 / 15);
    lblDetail->setBuddy(lvwDetail_);
    auto* left = new QVBoxLayout;
    left->addWidget(lblClass);
    left->addWidget(lvwClass_);
    auto* right = new QVBoxLayout;
    right->addWidget(lblDetail);
    right->addWidget(lvwDetail_);
    auto* panes = new QHBoxLayout;
    // The stretch factors give the class pane and the item pane widths in the ratio 2970:4830.
    panes->addLayout(left, 2970);
    panes->addLayout(right, 4830);
    auto* bar = new QHBoxLayout;
    auto* lblEdit = new QLabel(QStringLiteral("明细查找(&F)"), this);
    lblEdit->setObjectName(QStringLiteral("lblEdit"));
    txtFind_ = new QLineEdit(this);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    lblEdit->setBuddy(txtFind_);
    // autoDefault is off on every button, so cmdOK_ stays the only default button.
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setFixedSize(1100 / 15, 350 / 15);
        b->setAutoDefault(false);
        return b;
    };
    cmdPrint_ = button("cmdPrint", "打印列表");
    cmdRequery_ = button("cmdRequery", "更新明细");
    // The button is hidden, so cmdRequery_Click runs only when it is called directly.
    cmdRequery_->setVisible(false);
    cmdOK_ = button("cmdOK", "确定(&O)");
    cmdOK_->setDefault(true);
    cmdCancel_ = button("cmdCancel", "取消(&C)");
    bar->addWidget(lblEdit);
    bar->addWidget(txtFind_);
    bar->addWidget(cmdPrint_);
    bar->addWidget(cmdRequery_);
    bar->addStretch(1);
    bar->addWidget(cmdOK_);
    bar->addWidget(cmdCancel_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(panes, 1);
    all->addLayout(bar);

    connect(cmdPrint_, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdRequery_, &QPushButton::clicked, this, [this] { cmdRequery_Click(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    // A double-click confirms the row that is highlighted at that moment.
    connect(lvwDetail_, &QTreeView::doubleClicked, this, [this] { Confirm(); });
    // Each class click rebuilds the item list for the newly selected class.
    connect(lvwClass_, &ui::ListView::itemClick, this, [this] { FillDetail(); });
    connect(lvwClass_, &ui::ListView::columnClick, this, [this](int c) { SortClass(c); });
    lvwDetail_->header()->setSectionsClickable(true);
    connect(lvwDetail_->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortDetail(c); });
    // The search runs on every text change, not only when Enter is pressed.
    connect(txtFind_, &QLineEdit::textChanged, this, [this](const QString& t) { Find(t); });
    // Both filters feed eventFilter: Enter confirms in either widget, and focus on the find box
    // selects its text.
    txtFind_->installEventFilter(this);
    lvwDetail_->installEventFilter(this);
    ui::keepSelection(lvwDetail_);
}

frm保险项目选择::~frm保险项目选择() = default;

// mblnOK_ is reset before the queries. The result is whatever withErrCenter returns for the block,
// and GetCode shows no dialog when it is false.
bool frm保险项目选择::load() {
    const ui::WorkInProgress work(this);
    mblnOK_ = false;
    return withErrCenter([&] {
        RecordsetPtr rs = Recordset::create();
        gstrSQL = QStringLiteral("Select 编码 AS CODE,名称 AS NAME From 保险支付大类 where 险类 = ") +
                  QString::number(mint险类_) + QStringLiteral("  order by 编码");
        OpenRecord(rs, QString::fromUtf8(kCaption));
        lvwClass_->clear();
        for (; !rs->eof(); rs->moveNext()) {
            const QString code = StoredText(rs->value(QStringLiteral("CODE")));
            lvwClass_->add(u'_' + code, code, QStringLiteral("Class"), {StoredText(rs->value(QStringLiteral("NAME")))});
        }
        gstrSQL = CatalogueStatement();
        // The second statement takes 险类 as a bound value rather than as concatenated text.
        RecordsetPtr detail = gobjDatabase->OpenSQLRecord(gstrSQL, QString::fromUtf8(kCaption), {Variant(int(mint险类_))});
        std::vector<Item> items;
        // Fields by position, in the statement's order: CLASSCODE, CODE,
        // NAME, 简码, 附1 … 附7.
        items.reserve(std::size_t(std::max<long>(detail->recordCount(), 0)));
        for (; !detail->eof(); detail->moveNext()) {
            Item it;
            it.classCode = StoredText(detail->value(0));
            // Field f goes to column f-1: field 1 (CODE) becomes column 0, field 2 (NAME) column
            // 1, and field 10 (附7) column 9.
            for (int f = 1; f <= kColumns; ++f) it.text[std::size_t(f - 1)] = StoredText(detail->value(f));
            items.push_back(std::move(it));
        }
        model_->all = std::move(items);
        // With an empty catalogue nothing is selected, no sort is applied, and the item list stays
        // empty.
        if (model_->all.empty()) return;
        // The first class is the default; -1 means no class row exists.
        int select = lvwClass_->count() > 0 ? 0 : -1;
        // The upper-cased remembered code is matched as a prefix against the codes of all classes,
        // and the first hit in statement order wins. For example, "ab" matches "AB01" in class
        // "03" and selects key "_03".
        if (!tlsCode.isEmpty()) {
            const QString prefix = tlsCode.toUpper();
            const auto hit = std::find_if(model_->all.begin(), model_->all.end(),
                                          [&](const Item& i) { return i.text[0].startsWith(prefix); });
            if (hit != model_->all.end()) {
                select = lvwClass_->indexOfKey(u'_' + hit->classCode);
                // An item whose class has no row in the class list raises a database error, which
                // withErrCenter handles instead of loading further.
                if (select < 0)
                    throw kv::Error(QStringLiteral("项目大类“%1”不存在").arg(hit->classCode), kv::err::Database,
                                    QString::fromUtf8(kCaption));
            }
        }
        if (select >= 0) {
            lvwClass_->select(select);
            lvwClass_->ensureVisible(select);
        }
        FillDetail();
        // The remembered class sort is applied after the selection is made; sorting itself does
        // not scroll to the selected class.
        if (tlsClassSort.col >= 0)
            lvwClass_->setSort(tlsClassSort.col, tlsClassSort.desc ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
}

// The items are filtered on the selected class row's text, so that text must equal
// Item::classCode.
void frm保险项目选择::FillDetail() {
    const ui::WorkInProgress work(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int klass = lvwClass_->selectedIndex();
    model_->show(klass >= 0 ? std::optional<QString>(lvwClass_->text(klass)) : std::nullopt);
    // show puts the items back in statement order, so the remembered sort has to be applied again
    // for each class.
    if (tlsDetailSort.col >= 0) model_->sortBy(tlsDetailSort.col, tlsDetailSort.desc);
    int chosen = -1;
    // The first row whose code contains tlsCode anywhere is chosen, case-sensitively, unlike the
    // upper-cased prefix match in load. An empty tlsCode matches row 0.
    for (int r = 0; r < model_->rowCount() && chosen < 0; ++r)
        if (model_->text(r, 0).contains(tlsCode)) chosen = r;
    // An empty class leaves no row selected; if nothing matches, row 0 is selected.
    if (model_->rowCount() > 0) selectDetailRow(chosen < 0 ? 0 : chosen);
    QApplication::restoreOverrideCursor();
}

// row must be a valid view row; setting the current index is what makes it the highlighted row
// read by selectedCode.
void frm保险项目选择::selectDetailRow(int row) {
    const QModelIndex i = model_->index(row, 0);
    lvwDetail_->setCurrentIndex(i);
    lvwDetail_->scrollTo(i);
}

QString frm保险项目选择::selectedCode() const {
    // The highlighted row: none highlighted chooses nothing.
    const QModelIndex i = ui::highlightedIndex(lvwDetail_);
    return i.isValid() ? model_->text(i.row(), 0) : QString();
}

// The first pass matches prefixes in the code column. The second matches pattern s + '*' against
// columns 1 to 9. "abc " becomes "ABC" and then "ABC*". Empty text leaves the selection unchanged.
void frm保险项目选择::Find(const QString& text) {
    const QString s = text.trimmed().toUpper();
    if (s.isEmpty() || model_->rowCount() == 0) return;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->text(r, 0).startsWith(s)) return selectDetailRow(r);
    const QString pattern = s + u'*';
    for (int r = 0; r < model_->rowCount(); ++r)
        for (int c = 1; c < kColumns; ++c)
            if (vb::LikeTyped(model_->text(r, c), pattern)) return selectDetailRow(r);
}

namespace {
// Clicking the same column again reverses the direction, and a new column starts ascending. Column
// 2 clicked twice gives ascending then descending; column 0 after that gives ascending.
void flip(SortMemory& m, int column) {
    m.desc = m.col == column ? !m.desc : false;
    m.col = column;
}
}  // namespace

// The code is read before sorting because the model reset loses the selection. It is restored by
// matching the code, and nothing is reselected when no row was highlighted.
void frm保险项目选择::SortDetail(int column) {
    const QString keep = selectedCode();
    flip(tlsDetailSort, column);
    model_->sortBy(column, tlsDetailSort.desc);
    for (int r = 0; r < model_->rowCount(); ++r)
        if (!keep.isEmpty() && model_->text(r, 0) == keep) return selectDetailRow(r);
}

// The sort is stored in tlsClassSort, so load applies it again at the next opening on this thread.
// The selected class is scrolled back into view.
void frm保险项目选择::SortClass(int column) {
    flip(tlsClassSort, column);
    lvwClass_->setSort(column, tlsClassSort.desc ? Qt::DescendingOrder : Qt::AscendingOrder);
    lvwClass_->ensureVisible(lvwClass_->selectedIndex());
}

// With no highlighted row, a message is shown and the dialog stays open. A confirmed code goes to
// tlsCode, which GetCode hands back and the next opening positions on.
void frm保险项目选择::Confirm() {
    const QString code = selectedCode();
    if (code.isEmpty()) {
        ui::MsgBox(QStringLiteral("没有选择项目！"), ui::vbInformation, gstrSysName, this);
        return;
    }
    tlsCode = code;
    mblnOK_ = true;
    accept();
}

// The body prints the item view itself, as it is currently filtered and sorted, under the selected
// class's text.
print::kvPrintLvw frm保险项目选择::printObject() const {
    print::kvPrintLvw obj;
    obj.Title.Text = QStringLiteral("保险项目");
    obj.Body.objData = lvwDetail_;
    obj.UnderAppItems.Add(QStringLiteral("医保大类：") + lvwClass_->text(lvwClass_->selectedIndex()));
    obj.BelowAppItems.Add(QStringLiteral("打印人：") + gstrUserName);
    obj.BelowAppItems.Add(QStringLiteral("打印时间：") +
                          gobjDatabase->Currentdate().date().toString(QStringLiteral("yyyy年MM月dd日")));
    return obj;
}

void frm保险项目选择::cmdPrint_Click() {
    const ui::WorkInProgress work(this);
    // The user's details are fetched only when the name is still empty, because the footer needs
    // it.
    if (gstrUserName.isEmpty()) GetUserInfo();
    const print::kvPrintLvw obj = printObject();
    const int mode = gobjPrintMode->kvPrintAsk(obj);
    // Only modes 1 to 3 print or preview; any other answer from kvPrintAsk does nothing.
    if (mode >= 1 && mode <= 3) gobjPrintMode->kvPrintOrViewLvw(obj, mode);
}

// The reader is stored thread-locally, so it serves refreshes on the calling thread only.
void frm保险项目选择::setCatalogueReader(CatalogueReader reader) { tlsReader = std::move(reader); }

// The prompt defaults to No. The work table's field sizes match the byte cuts made at the inserts
// below.
void frm保险项目选择::cmdRequery_Click() {
    const QString caption = QString::fromUtf8(kCaption);
    if (ui::MsgBox(QStringLiteral("本操作可能会花比较长的时间，是否继续？\n\n另外注意，本操作只更新医保项目明细，而不包括对应关系。"),
                   ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this) != ui::vbYes)
        return;
    // The reading and the update hold the window.
    const ui::WorkInProgress holding(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RecordsetPtr work = Recordset::create();
    work->appendField(QStringLiteral("CLASSCODE"), ado::adVarChar, 6);
    work->appendField(QStringLiteral("CODE"), ado::adVarChar, 20);
    work->appendField(QStringLiteral("NAME"), ado::adVarChar, 40);
    work->appendField(QStringLiteral("PY"), ado::adVarChar, 10);
    work->appendField(QStringLiteral("MEMO"), ado::adVarChar, 500);
    work->open();
    setWindowTitle(QStringLiteral("医保项目选择（正在读取从文件或网络读取保险项目明细，请稍候......）"));
    // An empty reader is never called and counts as not read.
    const bool read = tlsReader && tlsReader(work);
    // done puts back the cursor and the caption; every exit after the cursor change goes through
    // it.
    const auto done = [&] {
        QApplication::restoreOverrideCursor();
        setWindowTitle(caption);
    };
    if (!read) return done();
    setWindowTitle(QStringLiteral("医保项目选择（正在更新医保项目......）"));
    // The clear and the inserts are one unit; an error rolls it back before
    // the error centre asks, and 重试 runs it again from the clear.
    const ErrHandling how{true, false, {}};
    const UnitEnd end = inUnitOfWork([&] {
    gstrSQL = QStringLiteral("kv_保险项目_Clear(") + QString::number(mint险类_) + u')';
    ExecuteProcedure(gstrSQL, caption);
    int n = 0;
    for (work->moveFirst(); !work->eof(); work->moveNext()) {
        // Each value is cut to the byte count of its work field and has its single quotes doubled
        // so it stays inside its quoted literal. CODE is only quote-doubled.
        const auto cut = [&](const char* field, int bytes) {
            return TruncByte(work->value(QString::fromUtf8(field)), bytes).replace(u'\'', QStringLiteral("''"));
        };
        gstrSQL = QStringLiteral("kv_保险项目_Insert(") + QString::number(mint险类_) + QStringLiteral(",'") +
                  StoredText(work->value(QStringLiteral("CODE"))).replace(u'\'', QStringLiteral("''")) + QStringLiteral("','") + cut("NAME", 40) + QStringLiteral("','") + cut("PY", 10) +
                  QStringLiteral("','") + cut("CLASSCODE", 6) + QStringLiteral("','')");
        ExecuteProcedure(gstrSQL, QStringLiteral("更新医保项目"));
        // The caption counts the rows inserted so far in this run of the unit.
        setWindowTitle(QStringLiteral("医保项目选择（正在更新医保项目，已插入%1条记录）").arg(++n));
    }
    return true;
    }, how);
    // When the unit does not commit, the lists are not reloaded.
    if (end != UnitEnd::Committed) return done();
    // The lists are reloaded after the commit; load's result is not checked.
    load();
    done();
    ui::MsgBox(QStringLiteral("更新完成。"), ui::vbInformation, gstrSysName, this);
}

// Rownum<2 keeps the check to one row. With no rows, false is returned without asking.
bool frm保险项目选择::Ask增量下载(long lng险类) {
    RecordsetPtr rs = Recordset::create();
    gstrSQL = QStringLiteral("Select 1 From 保险项目 Where 险类=") + QString::number(lng险类) + QStringLiteral(" And Rownum<2");
    OpenRecord(rs, QStringLiteral("检查是否已存在医保项目"));
    if (rs->eof()) return false;
    return ui::MsgBox(QStringLiteral("由于已存在数据，本次是否采取增量下载？\n是表示增量下载，否表示全量下载"),
                      ui::vbYesNo | ui::vbQuestion, gstrSysName, this) == ui::vbYes;
}

// Return and Enter in either watched widget confirm and are consumed, so the widget does not also
// handle them.
bool frm保险项目选择::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txtFind_ && e->type() == QEvent::FocusIn) gobjControl->TxtSelAll(txtFind_);
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Confirm();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::items
