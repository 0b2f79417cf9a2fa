// The auxiliary-code editor: its layout, the browse and edit states, the
// catalogue search of the code box and the two procedure calls.
#include "frm医保扩展对照.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/comlib/comlib.h"
#include "platform/ui/listview.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/frmListSel.h"
#include "shared/globals.h"
#include "shared/loadedrows.h"
#include "platform/hostdb/unitofwork.h"
#include "shared/texthelpers.h"

namespace kv::items {

namespace {
// Single quotes are doubled for a SQL literal: O'B becomes O''B.
QString quoted(QString text) { return text.replace(u'\'', QStringLiteral("''")); }
QString n(long v) { return QString::number(v); }
// The byte limit on 说明 that cmd保存_Click checks before saving.
constexpr int kRemarkBytes = 200;
void info(const char* text, QWidget* parent) {
    ui::MsgBox(QString::fromUtf8(text), ui::vbInformation, gstrSysName, parent);
}
}  // namespace

// Lists the stored codes of one item with their category and catalogue names, excluding category
// 0. Both ids are concatenated as numbers.
QString AdvanceQuery(int 险类, long 收费细目ID) {
    return QStringLiteral(
               "Select A.类别 AS 类别编码,B.名称 AS 类别名称,A.收费细目ID,A.项目编码,C.名称 AS 项目名称,A.说明 "
               "From 医保对照明细 A,医保对照类别 B,保险项目 C Where A.险类=B.险类 And A.险类=") +
           n(险类) + QStringLiteral(" And A.收费细目ID=") + n(收费细目ID) +
           QStringLiteral(" And C.险类=A.险类 And C.编码=A.项目编码 And A.类别=B.编码 And B.编码<>0 "
                          "Order by A.类别,A.项目编码");
}

// The text and remark are quote-doubled: (1, 25, 3, "X'1", "") gives
// KV_医保对照明细_Modify(1,25,3,'X''1',''). cmd保存_Click uses this call both for new codes and for
// changed ones.
QString AdvanceModifyCall(int 险类, long 收费细目ID, long 类别, const QString& code, const QString& note) {
    return QStringLiteral("KV_医保对照明细_Modify(") + n(险类) + u',' + n(收费细目ID) + u',' + n(类别) +
           QStringLiteral(",'") + quoted(code) + QStringLiteral("','") + quoted(note) + QStringLiteral("')");
}
// The three overloads narrow the delete: by 险类, by 险类 and item, or by one code of one item.
QString AdvanceDeleteCall(int 险类) { return QStringLiteral("KV_医保对照明细_Delete(") + n(险类) + u')'; }
QString AdvanceDeleteCall(int 险类, long 收费细目ID) {
    return QStringLiteral("KV_医保对照明细_Delete(") + n(险类) + u',' + n(收费细目ID) + u')';
}
QString AdvanceDeleteCall(int 险类, long 收费细目ID, const QString& code) {
    return QStringLiteral("KV_医保对照明细_Delete(") + n(险类) + u',' + n(收费细目ID) + QStringLiteral(",'") +
           quoted(code) + QStringLiteral("')");
}

// The call text is put in gstrSQL before it runs, and the result is withErrCenter's.
bool RunAdvanceCall(const QString& callText) {
    gstrSQL = callText;
    return withErrCenter([&] { gcnOracle->executeProcedure(gstrSQL); });
}

// ---------------------------------------------------------------------------
void frm医保扩展对照::ShowEditor(std::int16_t int险类, long lng收费细目ID) {
    // The constructor does its own loading, so the editor only needs to be shown.
    frm医保扩展对照 editor(int险类, lng收费细目ID);
    ui::execModal(editor);
}

frm医保扩展对照::frm医保扩展对照(std::int16_t int险类, long lng收费细目ID, QWidget* parent)
    : ui::FormDialog(parent), mint险类_(int险类), mlng收费细目ID_(lng收费细目ID) {
    constexpr int t = 15;
    setObjectName(QStringLiteral("frm医保扩展对照"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(7230 / t, 4920 / t);

    const auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        // The label is moved 3 pixels down so its text lines up with the box beside it.
        l->move(x / t, y / t + 3);
        return l;
    };
    const auto edit = [this](const char* name, int x, int y, int w) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        e->setGeometry(x / t, y / t, w / t, 300 / t);
        return e;
    };
    const auto button = [this](const char* name, const char* caption, int x, int y) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        b->setGeometry(x / t, y / t, 1100 / t, 350 / t);
        return b;
    };
    label("HIS项目信息", 120, 150);
    txt项目信息_ = edit("txt项目信息", 1680, 120, 3960);
    // The HIS item is shown for reference only and cannot be edited.
    txt项目信息_->setEnabled(false);
    QLabel* l医保 = label("医保项目信息(&I)", 120, 510);
    txt医保_ = edit("txt医保项目信息", 1680, 480, 3660);
    l医保->setBuddy(txt医保_);
    cmd医保_ = new QPushButton(QStringLiteral("…"), this);
    cmd医保_->setObjectName(QStringLiteral("cmd医保项目信息"));
    cmd医保_->setAutoDefault(false);
    cmd医保_->setGeometry(5340 / t, 480 / t, 300 / t, 300 / t);
    QLabel* l类别 = label("类别(&L)", 120, 870);
    cbo类别_ = new QComboBox(this);
    cbo类别_->setObjectName(QStringLiteral("cbo类别"));
    cbo类别_->setGeometry(1680 / t, 840 / t, 3960 / t, 300 / t);
    l类别->setBuddy(cbo类别_);
    QLabel* l说明 = label("说明(&E)", 120, 1230);
    txt说明_ = edit("txt说明", 1680, 1200, 3960);
    l说明->setBuddy(txt说明_);
    // Buttons are kept only as children and are later found by objectName through button(), so
    // these names must match the lookups.
    button("cmd保存", "保存(&S)", 3300, 1620);
    button("cmd取消", "取消(&C)", 4540, 1620);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setGeometry(60 / t, 2040 / t, 5640 / t, 30 / t);
    lvw_ = new ui::ListView({QStringLiteral("类别"), QStringLiteral("项目编码"), QStringLiteral("项目名称"),
                             QStringLiteral("说明")},
                            this);
    lvw_->setObjectName(QStringLiteral("lvwAdvance"));
    lvw_->setGeometry(120 / t, 2160 / t, 5520 / t, 2100 / t);
    button("cmd新增", "新增(&N)", 2060, 4400);
    button("cmd修改", "修改(&M)", 3300, 4400);
    button("cmd删除", "删除(&D)", 4540, 4400);
    auto* vrule = new QFrame(this);
    vrule->setFrameShape(QFrame::VLine);
    vrule->setGeometry(5760 / t, 60 / t, 30 / t, 4800 / t);
    button("cmd退出", "退出(&X)", 5940, 120);

    connect(this->button("cmd新增"), &QPushButton::clicked, this, [this] { cmd新增_Click(); });
    connect(this->button("cmd修改"), &QPushButton::clicked, this, [this] { cmd修改_Click(); });
    connect(this->button("cmd保存"), &QPushButton::clicked, this, [this] { cmd保存_Click(); });
    connect(this->button("cmd取消"), &QPushButton::clicked, this, [this] { cmd取消_Click(); });
    connect(this->button("cmd删除"), &QPushButton::clicked, this, [this] { cmd删除_Click(); });
    connect(this->button("cmd退出"), &QPushButton::clicked, this, [this] { reject(); });
    setEscapeButton(this->button("cmd退出"));
    // The boxes follow the highlighted row, whether a click or a key moved it.
    connect(lvw_, &ui::ListView::itemClick, this, [this] { ShowRow(); });
    // Filters go only onto children that exist at this point, so that eventFilter sees their keys.
    for (QWidget* c : findChildren<QWidget*>()) c->installEventFilter(this);
    // The editor opens in browse state after the lists are filled.
    load();
    SetEditState(false);
}

// Returns null when no child button has that name.
QPushButton* frm医保扩展对照::button(const char* objectName) const {
    return findChild<QPushButton*>(QString::fromUtf8(objectName));
}

// Categories with code 0 or null are left out, and each category keeps its code as item data. The
// stored codes are listed only if the first two queries succeeded.
void frm医保扩展对照::load() {
    const ui::WorkInProgress work(this);
    RecordsetPtr rs = Recordset::create();
    const bool ok = withErrCenter([&] {
        gstrSQL = QStringLiteral("Select '['||编码||']'||名称 AS 项目信息 From 收费细目 Where ID=") + n(mlng收费细目ID_);
        OpenRecord(rs, QStringLiteral("提取HIS项目的编码与名称"));
        // Only the first row is used; if the ID has no row, the box stays empty.
        if (!rs->eof()) txt项目信息_->setText(rs->value(QStringLiteral("项目信息")).toText());
        gstrSQL = QStringLiteral("Select 编码,名称 From 医保对照类别 Where 险类=") + n(mint险类_) +
                  QStringLiteral(" And Nvl(编码,0)<>0 Order by 编码");
        OpenRecord(rs, QStringLiteral("提取医保对照类别"));
        cbo类别_->clear();
        for (; !rs->eof(); rs->moveNext())
            cbo类别_->addItem(rs->value(QStringLiteral("名称")).toText(), qlonglong(rs->value(QStringLiteral("编码")).toLong()));
        if (cbo类别_->count() > 0) cbo类别_->setCurrentIndex(0);
    });
    if (ok) Load扩展编码();
}

// listed_ holds one entry per list row at the same index, read after the list is filled.
// changedSinceListed relies on that alignment.
void frm医保扩展对照::Load扩展编码() {
    const ui::WorkInProgress work(this);
    RecordsetPtr rs = Recordset::create();
    withErrCenter([&] {
        gstrSQL = AdvanceQuery(mint险类_, mlng收费细目ID_);
        OpenRecord(rs, QStringLiteral("提取已完成的对照信息"));
        lvw_->clear();
        listed_.clear();
        for (; !rs->eof(); rs->moveNext()) {
            // The first column shows the category name; the code, catalogue name and remark follow
            // in columns 1 to 3.
            const int i = lvw_->add(QString(), rs->value(QStringLiteral("类别名称")).toText(), QString(),
                                    {rs->value(QStringLiteral("项目编码")).toText(),
                                     rs->value(QStringLiteral("项目名称")).toText(),
                                     StoredText(rs->value(QStringLiteral("说明")))});
            // The tag keeps the category code so ShowRow can find it again in the combo by data.
            lvw_->setTag(i, qlonglong(rs->value(QStringLiteral("类别编码")).toLong()));
        }
        // What each listed code is stored as: 修改 writes over it only while
        // it is still so.
        for (int i = 0; i < lvw_->count(); ++i)
            listed_.push_back(LoadedRows::read(
                QStringLiteral("Select 类别,项目编码,说明 From 医保对照明细 Where 险类=[1] And 收费细目ID=[2] And 项目编码=[3]"),
                QStringLiteral("提取已完成的对照信息"),
                {Variant(std::int64_t(mint险类_)), Variant(std::int64_t(mlng收费细目ID_)), Variant(lvw_->text(i, 1))}));
    });
    // When the list is empty, the boxes keep whatever they held.
    if (lvw_->count() > 0) {
        lvw_->select(0);
        ShowRow();
    }
}

// chosen_ takes the row's code, so 保存 works on an unchanged row without a new search. If the tag's
// category is missing, the combo keeps its current entry.
void frm医保扩展对照::ShowRow() {
    const int row = lvw_->selectedIndex();
    if (row < 0) return;
    txt医保_->setText(u'[' + lvw_->text(row, 1) + u']' + lvw_->text(row, 2));
    chosen_ = lvw_->text(row, 1);
    txt说明_->setText(lvw_->text(row, 3));
    const int index = cbo类别_->findData(lvw_->tag(row).toLongLong());
    if (index >= 0) cbo类别_->setCurrentIndex(index);
}

// true enables the edit boxes with 保存 and 取消 and disables the list and the browse buttons; false
// does the reverse.
void frm医保扩展对照::SetEditState(bool e) {
    for (const char* name : {"cmd保存", "cmd取消"}) button(name)->setEnabled(e);
    for (QWidget* c : std::initializer_list<QWidget*>{txt医保_, cmd医保_, cbo类别_, txt说明_}) c->setEnabled(e);
    for (const char* name : {"cmd新增", "cmd修改", "cmd删除"}) button(name)->setEnabled(!e);
    lvw_->setEnabled(!e);
}

// A bracketed prefix is stripped: "[A01]阿司" finds ']' at 4 and searches "A01", and "[A01" with no
// ']' searches "A01". The upper-cased text is matched as a prefix of the code, the name and the
// upper-cased 简码.
void frm医保扩展对照::Search() {
    QString text = txt医保_->text().trimmed().toUpper();
    if (text.isEmpty()) {
        info("请输入医保项目信息!", this);
        return;
    }
    if (text.startsWith(u'[')) {
        const int close = text.indexOf(u']', 1);
        text = close < 0 ? text.mid(1) : text.mid(1, close - 1);
    }
    const QString q = quoted(text);
    // The search and the choice it offers hold the window.
    const ui::WorkInProgress work(this);
    RecordsetPtr rs = Recordset::create();
    const bool ok = withErrCenter([&] {
        gstrSQL = QStringLiteral("Select 编码,名称,简码,附注 From 保险项目 ") + QStringLiteral(" Where 险类=") +
                  n(mint险类_) + QStringLiteral(" And (编码 Like '") + q + QStringLiteral("%' Or 名称 Like '") + q +
                  QStringLiteral("%' Or Upper(简码) Like '") + q + QStringLiteral("%')");
        OpenRecord(rs, QStringLiteral("提取所有项目"));
    });
    // After a failed query, nothing is chosen and no message beyond withErrCenter's is shown.
    if (!ok) return;
    if (rs->recordCount() == 0) {
        info("没有找到匹配的医保项目,请重新输入!", this);
        return;
    }
    // A single match is taken without asking; several are offered in the list selector, and take
    // reads the row current after the choice.
    if (rs->recordCount() == 1) {
        rs->moveFirst();
        take(rs);
        return;
    }
    if (dialogs::frmListSel::ShowSelect(rs, QStringLiteral("编码"), QStringLiteral("医保项目选择"),
                                        QStringLiteral("请选择对应的医保项目："), false))
        take(rs);
}

// The box gets the same "[code]name" form that Search can strip back to the code.
void frm医保扩展对照::take(const RecordsetPtr& rs) {
    chosen_ = rs->value(QStringLiteral("编码")).toText();
    txt医保_->setText(u'[' + chosen_ + u']' + rs->value(QStringLiteral("名称")).toText());
}

// editedRow_ -1 marks a new code. chosen_ is cleared so 保存 refuses until a search picks an item.
void frm医保扩展对照::cmd新增_Click() {
    editedRow_ = -1;
    SetEditState(true);
    txt医保_->clear();
    chosen_.clear();
    if (cbo类别_->count() > 0) cbo类别_->setCurrentIndex(0);
    txt说明_->clear();
    txt医保_->setFocus();
}

// The boxes already hold the row from ShowRow. With no row highlighted, editedRow_ is -1 and the
// save is treated as a new code.
void frm医保扩展对照::cmd修改_Click() {
    editedRow_ = lvw_->selectedIndex();
    SetEditState(true);
    txt医保_->setFocus();
}

void frm医保扩展对照::cmd保存_Click() {
    if (chosen_.isEmpty()) {
        info("请选择医保项目！", this);
        return;
    }
    // The remark column holds 200 bytes: a longer remark is told plainly.
    if (!gobjCommFun->StrLenIsValid(txt说明_->text(), kRemarkBytes, txt说明_)) return;
    // With no category in the combo, the code is saved under category 0.
    const long klass = cbo类别_->currentIndex() >= 0 ? cbo类别_->currentData().toLongLong() : 0;
    // A modified code is written over only while it is stored as listed:
    // another desk's change stands, and a code another desk deleted is not
    // made again.
    const bool modifying = editedRow_ >= 0 && editedRow_ < int(listed_.size());
    // The save and the list brought up to date hold the window.
    const ui::WorkInProgress work(this);
    QString refusal;
    const bool saved = withErrCenter([&] {
        // The refusal is cleared each time the block is entered. The unit is committed only after
        // the check and the call both pass.
        refusal.clear();
        UnitOfWork unit(gcnOracle);
        if (modifying && !(refusal = changedSinceListed(editedRow_)).isEmpty()) return;
        gstrSQL = AdvanceModifyCall(mint险类_, mlng收费细目ID_, klass, chosen_, txt说明_->text());
        gcnOracle->executeProcedure(gstrSQL);
        unit.commit();
    });
    // On failure the editor stays in edit state with the typed values.
    if (!saved) return;
    // After a refusal the list is still reloaded, so the other desk's version is shown.
    if (!refusal.isEmpty()) ui::MsgBox(refusal, ui::vbExclamation, gstrSysName, this);
    Load扩展编码();
    SetEditState(false);
}

// Empty means the row may be written: either it is out of range or its stored values still match
// what was listed. Otherwise whether the code still exists picks the changed or the deleted
// message.
QString frm医保扩展对照::changedSinceListed(int row) const {
    if (row < 0 || row >= int(listed_.size()) || listed_[std::size_t(row)].unchanged(QString::fromUtf8(kCaption)))
        return QString();
    const QString what = QStringLiteral("辅助编码[") + lvw_->text(row, 1) + u']';
    return StillExists(QStringLiteral("Select 项目编码 From 医保对照明细 Where 险类=[1] And 收费细目ID=[2] "
                                      "And 项目编码=[3]"),
                       QString::fromUtf8(kCaption),
                       {Variant(std::int64_t(mint险类_)), Variant(std::int64_t(mlng收费细目ID_)), Variant(lvw_->text(row, 1))})
               ? ChangedByOtherDesk(what)
               : DeletedByOtherDesk(what);
}

// With an empty list, the boxes keep the text that was typed.
void frm医保扩展对照::cmd取消_Click() {
    SetEditState(false);
    if (lvw_->count() > 0) ShowRow();
}

void frm医保扩展对照::cmd删除_Click() {
    // The highlighted row, or nothing when no row is highlighted.
    const int row = lvw_->selectedIndex();
    if (row < 0) return;
    if (ui::MsgBox(QStringLiteral("你确认要删除吗？"), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName,
                   this) != ui::vbYes)
        return;
    const ui::WorkInProgress work(this);
    // The code is deleted only while it is stored as listed: a remark or
    // class another desk saved meanwhile is not deleted unseen.
    QString refusal;
    const bool deleted = withErrCenter([&] {
        refusal.clear();
        UnitOfWork unit(gcnOracle);
        // The check and the delete run in one unit, so a refusal commits nothing.
        if (!(refusal = changedSinceListed(row)).isEmpty()) return;
        gstrSQL = AdvanceDeleteCall(mint险类_, mlng收费细目ID_, lvw_->text(row, 1));
        gcnOracle->executeProcedure(gstrSQL);
        unit.commit();
    });
    if (!deleted) return;
    if (!refusal.isEmpty()) ui::MsgBox(refusal, ui::vbExclamation, gstrSysName, this);
    Load扩展编码();
}

// A typed single quote is swallowed in every filtered child. Return or Enter is consumed and
// followed by PressKey(9); in the 医保 box it also runs Search, after which watched is read into
// search.
bool frm医保扩展对照::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->text() == QLatin1String("'")) return true;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        const bool search = watched == txt医保_;
        gobjCommFun->PressKey(9);
        if (search) Search();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::items
