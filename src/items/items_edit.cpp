// Match editing: the code lookup, the F2 pre-fill, the big class, the
// marks, removing a match, the insurance item's details and 还原.
#include <QComboBox>
#include <QPushButton>

#include "frm保险项目.h"
#include "frm保险项目选择.h"
#include "items_common.h"
#include "platform/billedit/billedit.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/frmListSel.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::items {

namespace {
// Marks written to the 是否修改 column: 新增 for a row whose match is set or changed, 删除 for a row whose
// stored match is to be removed; an empty cell means the row is unchanged.
const QString k新增 = QStringLiteral("新增");
const QString k删除 = QStringLiteral("删除");

// Doubles each single quote so the text can sit inside a quoted SQL literal; e.g. O'Neil becomes
// O''Neil.
QString quoted(QString text) { return text.replace(u'\'', QStringLiteral("''")); }
}  // namespace

// A text of spaces only comes back empty, which gridKeyDownCancel takes as clearing the code
// rather than as a lookup.
QString CleanLookupText(const QString& text) {
    QString t = text.trimmed();
    t.remove(QChar(96));
    return t;
}

// The code is matched only as a prefix, exactly as typed; name and short code are upper-cased and
// get a leading % only when gstrMatch is "0". E.g. text "ab", 险类 3, gstrMatch "0" gives 编码 like
// 'ab%' or Upper(名称) like '%AB%' Or Upper(简码) like '%AB%'.
QString LookupStatement(const QString& text, int 险类, const QString& gstrMatch) {
    const QString prefix = gstrMatch == QLatin1String("0") ? QStringLiteral("%") : QString();
    const QString upper = quoted(text.toUpper());
    return QStringLiteral("Select 编码  医保编码,名称,简码,附注 ") + QStringLiteral("   FROM 保险项目 WHERE 险类=") +
           QString::number(险类) + QStringLiteral(" and (编码 like '") + quoted(text) +
           QStringLiteral("%' or Upper(名称) like '") + prefix + upper + QStringLiteral("%' Or Upper(简码) like '") +
           prefix + upper + QStringLiteral("%')");
}

// Each listed word is removed wherever it occurs, in the list's order; e.g. "盐酸氨溴索注射液" loses 盐酸
// and then 注射液, leaving "氨溴索".
QString PrefillText(const QString& itemName) {
    static const char* const removed[] = {"*",      "片",   "注射用", "盐酸", "注射液", "(浓缩)", "（浓缩）",
                                          "分散",   "滴眼液", "复方", "缓释", "颗粒",   "胶囊"};
    QString text = itemName;
    for (const char* r : removed) text.remove(QString::fromUtf8(r));
    return text;
}

// Routes the grid's signals to the window's handlers. A list key is acted on only for Enter (13),
// and every mouse-up goes to headerSort, which itself ignores anything but the header row.
void frm保险项目::wireGrid() {
    using billedit::BillEdit;
    connect(grid_, &BillEdit::keyDownCancel, this, &frm保险项目::gridKeyDownCancel);
    connect(grid_, &BillEdit::keyDown, this, &frm保险项目::gridKeyDown);
    connect(grid_, &BillEdit::cellButtonClick, this, &frm保险项目::gridCellButton);
    connect(grid_, &BillEdit::listChosen, this, [this](long) { gridListChosen(false); });
    connect(grid_, &BillEdit::listKeyDown, this, [this](int key, int) {
        if (key == 13) gridListChosen(true);
    });
    connect(grid_, &BillEdit::rowDeleteRequest, this, &frm保险项目::gridRowDelete);
    connect(grid_, &BillEdit::editNotify, this, [this](long) { gridEditNotify(); });
    connect(grid_, &BillEdit::cellChange, this, [this](long) { gridCellChange(); });
    connect(grid_, &BillEdit::cellEntered, this, &frm保险项目::cellEntered);
    // The tooltip follows the mouse with the full text of the cell under it, so texts cut off by
    // narrow columns can still be read.
    connect(grid_, &BillEdit::mouseMoved, this, [this](int, int, double, double) {
        grid_->setToolTip(grid_->TextMatrix(grid_->MouseRow(), grid_->MouseCol()));
    });
    connect(grid_, &BillEdit::mouseUp, this, [this](int, int, double, double) { headerSort(grid_->MouseCol()); });
    connect(grid_, &BillEdit::stateNotify, this, [this] { SetMenuState(); });
    // This notification also hides the selection and focus rectangle before the menus are brought
    // up to date.
    connect(grid_, &BillEdit::stateNotify2, this, [this] {
        grid_->setShowSelection(false);
        grid_->setShowFocusRect(false);
        SetMenuState();
    });
}

// Acts only on Enter in the insurance code column. With no editor open, an empty code cell gets a
// single space and nothing else happens. Otherwise the cleaned text decides: empty clears the
// code; a lookup with no hit clears it too; a choice from the list sets it; a dismissed list
// cancels the key. Each path that changes the code refreshes the item details and marks the row.
void frm保险项目::gridKeyDownCancel(int keyCode, int, bool& cancel) {
    if (grid_->Col() != col::医保项目编码 || keyCode != 13) return;
    const int row = grid_->Row();
    if (!grid_->EditVisible()) {
        if (grid_->TextMatrix(row, col::医保项目编码).isEmpty()) grid_->setTextMatrix(row, col::医保项目编码, QStringLiteral(" "));
        return;
    }
    const QString text = CleanLookupText(grid_->EditText());
    grid_->setEditText(text);
    // A text that StrIsValid rejects with 20 cancels the key; no lookup runs.
    if (!gobjCommFun->StrIsValid(text, 20)) {
        cancel = true;
        return;
    }
    // The look-up and the match it makes hold the window.
    const ui::WorkInProgress work(this);
    if (text.trimmed().isEmpty()) {
        grid_->setTextMatrix(row, col::医保项目编码, QString());
        Get医保项目信息();
        MarkRowEdit();
        return;
    }
    // The statement goes through gstrSQL, set right before OpenRecord, which is given only the
    // recordset and caption.
    gstrSQL = LookupStatement(text, mint险类_, gstrMatch);
    RecordsetPtr rs = Recordset::create();
    const bool opened = withErrCenter([&] { OpenRecord(rs, QString::fromUtf8(kCaption)); });
    // A failed open, reported by withErrCenter, cancels the key and leaves the row as it was.
    if (!opened) {
        cancel = true;
        return;
    }
    // No matching item: both editor and code cell are emptied, so MarkRowEdit then sees the row as
    // having no code.
    if (rs->eof()) {
        grid_->setEditText(QString());
        grid_->setTextMatrix(row, col::医保项目编码, QString());
        Get医保项目信息();
        MarkRowEdit();
        return;
    }
    // On a choice the 医保编码 of rs is taken as the code and written to both editor and cell.
    if (dialogs::frmListSel::ShowSelect(rs, QStringLiteral("医保编码"), QStringLiteral("医保项目选择"),
                                        QStringLiteral("请选择对应的医保项目："), false)) {
        const QString code = rs->value(QStringLiteral("医保编码")).toText();
        grid_->setEditText(code);
        grid_->setTextMatrix(row, col::医保项目编码, code);
        Get医保项目信息();
        MarkRowEdit();
        return;
    }
    // Dismissing the list cancels the Enter and shows the editor again so the text can be retyped.
    cancel = true;
    grid_->setEditVisible(true);
    grid_->ShowEdit();
}

// On F2 (113) the editor gets the row's item name with dosage-form words stripped, as a start for
// a lookup.
void frm保险项目::gridKeyDown(int keyCode, int) {
    if (keyCode != 113) return;
    grid_->setEditText(PrefillText(grid_->TextMatrix(grid_->Row(), col::收费细目)));
}

// The cell button opens the item chooser on the current code; nothing changes if it is cancelled
// or gives back an empty code.
void frm保险项目::gridCellButton() {
    const int row = grid_->Row();
    QString code = grid_->TextMatrix(row, col::医保项目编码);
    if (!frm保险项目选择::GetCode(code, mint险类_) || code.isEmpty()) return;
    const ui::WorkInProgress work(this);
    grid_->setTextMatrix(row, col::医保项目编码, code);
    Get医保项目信息();
    MarkRowEdit();
}

// Called on a mouse choice, which counts only while the big-class column is current, or on Enter
// in the list. A changed text marks the row; a non-empty choice stores the list item's data as
// 大类ID, an empty one clears both class cells and, after Enter, moves on to the 非医保 column.
void frm保险项目::gridListChosen(bool byEnter) {
    if (!byEnter && grid_->Col() != col::医保大类名称) return;
    const int row = grid_->Row();
    const QString text = grid_->ListText();
    if (text != grid_->TextMatrix(row, col::医保大类名称)) {
        grid_->setTextMatrix(row, col::医保大类名称, text);
        MarkRowEdit();
    }
    if (!text.isEmpty()) {
        grid_->setTextMatrix(row, col::大类ID, QString::number(grid_->ItemData(grid_->ListIndex())));
        grid_->setTextMatrix(row, col::医保大类名称, text);
    } else {
        grid_->setTextMatrix(row, col::大类ID, QString());
        grid_->setTextMatrix(row, col::医保大类名称, QString());
        if (byEnter) grid_->setCol(col::非医保);
    }
}

// Edit notifications mark the row in any column whose edit mode is not 0, while cell changes
// (below) mark it only for mode -1, the mode of 非医保 and, with version 10 and 设置审批, of 要求审批.
void frm保险项目::gridEditNotify() {
    if (grid_->Active() && grid_->ColEditMode(grid_->Col()) != 0) MarkRowEdit();
}

void frm保险项目::gridCellChange() {
    if (grid_->Active() && grid_->ColEditMode(grid_->Col()) == -1) MarkRowEdit();
}

// Whether 保险支付项目 holds a match of the row's item for the grid's class.
bool frm保险项目::storedMatch(int row) {
    // A non-empty original code means the row was loaded with a stored match, so no query is
    // needed.
    if (!grid_->TextMatrix(row, col::原医保项目编码).trimmed().isEmpty()) return true;
    bool stored = false;
    withErrCenter([&] {
        gstrSQL = QStringLiteral("Select Count(*) Records From 保险支付项目 Where 收费细目ID=") +
                  QString::number(grid_->RowData(row)) + QStringLiteral(" And 险类=") + QString::number(mint险类_);
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, QString::fromUtf8(kCaption));
        // A failed count, reported by withErrCenter, leaves the answer false.
        stored = !rs->eof() && rs->value(QStringLiteral("Records")).toLong() != 0;
    });
    return stored;
}

// Row 0 is the header, so the scan starts at row 1.
bool frm保险项目::anyRowMarked() const {
    for (int r = 1; r < grid_->Rows(); ++r)
        if (!grid_->TextMatrix(r, col::是否修改).isEmpty()) return true;
    return false;
}

void frm保险项目::gridRowDelete(int row, bool& cancel) {
    const ui::WorkInProgress work(this);
    // The grid's own delete is always cancelled; the row is emptied here instead, so it stays in
    // the list.
    cancel = true;
    // The centre knows a match by its big class: a stored one without it
    // cannot be cancelled there, and one never stored has nothing to remove.
    const bool noBigClass = grid_->TextMatrix(row, col::医保大类名称).trimmed().isEmpty();
    if (noBigClass && storedMatch(row)) {
        ui::MsgBox(QStringLiteral("“%1”的医保对照没有医保大类，不能删除。\r\n请先为它选择医保大类，再删除。")
                       .arg(grid_->TextMatrix(row, col::收费细目)),
                   ui::vbInformation, gstrSysName, this);
        return;
    }
    // A new match over a stored one removes the stored one.
    const bool onlyNew = noBigClass || (grid_->TextMatrix(row, col::是否修改) == k新增 && !storedMatch(row));
    // E.g. a row marked 新增 whose item has no stored match just loses its mark; a row with a big
    // class whose match is stored gets 删除.
    grid_->setTextMatrix(row, col::是否修改, onlyNew ? QString() : k删除);
    // The item's own columns, 医保大类名称 and 原医保项目编码 keep their texts.
    for (int c : {col::医保项目编码, col::医保项目名称, col::剂型2, col::医保项目附注, col::大类ID, col::非医保, col::审核,
                  col::要求审批})
        grid_->setTextMatrix(row, c, QString());
    const bool marked = anyRowMarked();
    // Both buttons stay on while any row is marked or this row had a big class.
    cmdSave_->setEnabled(marked || !noBigClass);
    cmdRestore_->setEnabled(marked || !noBigClass);
}

// Marks the current row from its code and big class: both blank with a stored match gives 删除,
// either one present gives 新增, and both blank without a stored match clears the mark.
void frm保险项目::MarkRowEdit() {
    const int row = grid_->Row();
    const bool empty = grid_->TextMatrix(row, col::医保项目编码).trimmed().isEmpty() &&
                       grid_->TextMatrix(row, col::医保大类名称).trimmed().isEmpty();
    // A row left without code and big class removes its stored match; one
    // never stored has nothing to remove (and no big class to name it to
    // the centre): it is not marked, and the window is in edit state only
    // while some row is.
    if (empty && !storedMatch(row)) {
        grid_->setTextMatrix(row, col::是否修改, QString());
        const bool marked = anyRowMarked();
        cmdRestore_->setEnabled(marked);
        cmdSave_->setEnabled(marked);
        return;
    }
    cmdRestore_->setEnabled(true);
    cmdSave_->setEnabled(true);
    grid_->setTextMatrix(row, col::是否修改, empty ? k删除 : k新增);
}

// Fills the name and note of the row's insurance item from 保险项目, by the code cell and the class
// chosen in cmb_, then takes the big class whose list entry's text before the first dot equals the
// item's 大类编码; e.g. 大类编码 "03" picks entry "03.检查". With no such item, name, note and 非医保 are
// cleared.
void frm保险项目::Get医保项目信息() {
    const int row = grid_->Row();
    gstrSQL = QStringLiteral("select 名称,大类编码,附注 from 保险项目 where 编码='") +
              quoted(grid_->TextMatrix(row, col::医保项目编码)) + QStringLiteral("' and 险类=") +
              QString::number(cmb_->currentData().toLongLong());
    QString classCode;
    bool found = false;
    const bool read = withErrCenter(
        [&] {
            RecordsetPtr rs = Recordset::create();
            OpenRecord(rs, QString::fromUtf8(kCaption));
            if (rs->eof()) {
                grid_->setTextMatrix(row, col::医保项目名称, QString());
                grid_->setTextMatrix(row, col::医保项目附注, QString());
                grid_->setTextMatrix(row, col::非医保, QString());
                return;
            }
            found = true;
            const Variant& name = rs->value(QStringLiteral("名称"));
            const Variant& note = rs->value(QStringLiteral("附注"));
            grid_->setTextMatrix(row, col::医保项目名称, name.isNothing() ? QString() : name.toText());
            grid_->setTextMatrix(row, col::医保项目附注, note.isNothing() ? QString() : note.toText());
            classCode = StoredText(rs->value(QStringLiteral("大类编码")));
        },
        ErrHandling{false, false, {}});
    // A failed read stops before the big class is searched, so the class cells keep their texts.
    if (!read) return;
    Q_UNUSED(found);
    // When no entry matches, 大类ID and 医保大类名称 keep what they held.
    for (int i = 0; i < grid_->ListCount(); ++i) {
        const QString entry = grid_->List(i);
        const qsizetype dot = entry.indexOf(u'.');
        if ((dot < 0 ? entry : entry.left(dot)) == classCode) {
            grid_->setTextMatrix(row, col::大类ID, QString::number(grid_->ItemData(i)));
            grid_->setTextMatrix(row, col::医保大类名称, entry);
            return;
        }
    }
}

// After a Yes (No is the default button), the node is loaded again by force, dropping every mark
// and edit.
void frm保险项目::cmdRestore_Click() {
    if (ui::MsgBox(QStringLiteral("你确认要放弃修改吗？"), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName,
                   this) != ui::vbYes)
        return;
    FillSum(true);
    grid_->setFocus();
}

}  // namespace kv::items
