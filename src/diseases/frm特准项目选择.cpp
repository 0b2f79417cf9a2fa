/*
 * Builds a list of special items for one class, either charge items (明细 mode, read with their
 * aliases) or the class's payment big classes, and hands it to a SpecialItemTarget on 确定. Each
 * code box is filled by a lookup from typed text or from its "…" button (the charge-item tree in
 * 明细 mode, a selector otherwise) and keeps the bare code in its "Tag" property; addRange then
 * reads every row whose code falls in the range and appends those not yet listed with the chosen
 * nature. mstr已选ID_ tracks the listed IDs so repeated ranges add no duplicates, and deleteSelected
 * keeps it in step with the list.
 */
#include "frm特准项目选择.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include "frm收费细目选择.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/frmListSel.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "targets.h"

namespace kv::diseases {
namespace {

const QString kCaption = QStringLiteral("特准项目选择");
const QString kTagRole = QStringLiteral("Tag");

// The 序号 column numbers the rows; chooseRow names it to the list selector.
QString itemSelect() {
    return QStringLiteral("Select Distinct Rownum as 序号, A.ID,A.编码,B.名称,B.简码,A.类别,A.规格 ") +
           QStringLiteral("   FROM 收费细目 A,收费别名 B WHERE A.ID=B.收费细目ID ");
}

}  // namespace

void frm特准项目选择::ShowMe(QWidget* owner, long lng险类, bool bln明细, SpecialItemTarget* frmParent) {
    frm特准项目选择 dialog(owner, lng险类, bln明细, frmParent);
    ui::execModal(dialog);
}

frm特准项目选择::frm特准项目选择(QWidget* owner, long lng险类, bool bln明细, SpecialItemTarget* frmParent)
    : ui::FormDialog(owner), 险类_(lng险类), 明细_(bln明细), target_(frmParent) {
    ui::Forms::add(this);
    setObjectName(QStringLiteral("frm特准项目选择"));
    setWindowTitle(kCaption);
    setFixedSize(428, 290);
    auto* fra = new QGroupBox(QStringLiteral("条件(&R)"), this);
    fra->setGeometry(8, 6, 318, 112);
    auto line = [&](const char* caption, int y) {
        auto* l = new QLabel(QString::fromUtf8(caption), fra);
        l->setGeometry(10, y, 80, 22);
        return l;
    };
    QLabel* lblStart = line("开始编码(&S)", 22);
    QLabel* lblEnd = line("结束编码(&E)", 52);
    QLabel* lblNature = line("性质(&X)", 82);
    Txt开始编码_ = new QLineEdit(fra);
    Txt开始编码_->setObjectName(QStringLiteral("Txt开始编码"));
    Txt开始编码_->setGeometry(92, 22, 184, 22);
    Txt结束编码_ = new QLineEdit(fra);
    Txt结束编码_->setObjectName(QStringLiteral("Txt结束编码"));
    Txt结束编码_->setGeometry(92, 52, 184, 22);
    Cmd开始编码_ = new QPushButton(QStringLiteral("…"), fra);
    Cmd开始编码_->setObjectName(QStringLiteral("Cmd开始编码"));
    Cmd开始编码_->setGeometry(280, 22, 26, 22);
    Cmd结束编码_ = new QPushButton(QStringLiteral("…"), fra);
    Cmd结束编码_->setObjectName(QStringLiteral("Cmd结束编码"));
    Cmd结束编码_->setGeometry(280, 52, 26, 22);
    cbo性质_ = new QComboBox(fra);
    cbo性质_->setObjectName(QStringLiteral("cbo性质"));
    cbo性质_->setGeometry(92, 82, 184, 22);
    // The chosen text, such as "1-允许", is copied as shown into the nature column of each row added
    // afterwards, so rows added under different settings keep their own natures.
    cbo性质_->addItems({QStringLiteral("0-不限"), QStringLiteral("1-允许"), QStringLiteral("2-排斥")});
    cbo性质_->setCurrentIndex(0);
    lblStart->setBuddy(Txt开始编码_);
    lblEnd->setBuddy(Txt结束编码_);
    lblNature->setBuddy(cbo性质_);

    lvwDetail_ = diseaseList({}, this);
    lvwDetail_->setObjectName(QStringLiteral("lvwDetail"));
    // Multiple selection lets 删除 remove several rows at once.
    lvwDetail_->setMultiSelect(true);
    lvwDetail_->setGeometry(8, 124, 318, 158);
    InitColumn();

    auto button = [this](const char* name, const char* caption, int y) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(336, y, 84, 26);
        b->setAutoDefault(false);
        return b;
    };
    cmdHelp_ = button("cmdHelp", "帮助(&H)", 10);
    CmdAdd_ = button("CmdAdd", "加入(&A)", 70);
    CmdDel_ = button("CmdDel", "删除(&D)", 102);
    cmdOK_ = button("cmdOK", "确定(&O)", 220);
    cmdCancel_ = button("cmdCancel", "取消(&C)", 252);
    cmdOK_->setEnabled(false);
    CmdDel_->setEnabled(false);

    connect(Cmd开始编码_, &QPushButton::clicked, this, [this] { lookupButton(Txt开始编码_); });
    connect(Cmd结束编码_, &QPushButton::clicked, this, [this] { lookupButton(Txt结束编码_); });
    connect(CmdAdd_, &QPushButton::clicked, this, [this] { addRange(); });
    connect(CmdDel_, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    setEscapeButton(cmdCancel_);
    // Every child gets the filter, so the quote and Enter handling in eventFilter applies to all
    // controls.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    Txt开始编码_->setFocus();
}

void frm特准项目选择::InitColumn() {
    // 明细 mode adds a 规格 column; ok() reads the columns by these positions, so the two layouts must
    // stay in step with it.
    QStringList headers = 明细_ ? QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("规格"),
                                              QStringLiteral("性质")}
                                : QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("性质")};
    lvwDetail_->setHeaders(headers);
    // Widths of 800, 2000, 1000 (and 1000) twips.
    const int widths[] = {72, 120, 56, 60};
    // With three headers only the first three widths are used.
    for (int c = 0; c < headers.size(); ++c) lvwDetail_->setColumnWidth(c, widths[c]);
}

RecordsetPtr frm特准项目选择::chooseRow(RecordsetPtr rs) {
    // No recordset or no rows gives nullptr; a single row is taken without asking.
    if (!rs || rs->recordCount() == 0) return nullptr;
    rs->moveFirst();
    if (rs->recordCount() == 1) return rs;
    // Several rows open the list selector; when it reports no choice the result is nullptr.
    if (!dialogs::frmListSel::ShowSelect(rs, QStringLiteral("序号"), QStringLiteral("选择器"),
                                         QStringLiteral("请选择项目："), false))
        return nullptr;
    return rs;
}

void frm特准项目选择::takeRow(QLineEdit* box, const RecordsetPtr& rs) {
    // The box shows "[code]name" while its "Tag" keeps the bare code that addRange uses as a
    // bound: code 0101 named X shows "[0101]X" with Tag "0101".
    box->setText(u'[' + StoredText(rs->value(QStringLiteral("编码"))) + u']' + StoredText(rs->value(QStringLiteral("名称"))));
    box->setProperty("Tag", StoredText(rs->value(QStringLiteral("编码"))));
    gobjControl->TxtSelAll(box);
}

void frm特准项目选择::lookupTyped(QLineEdit* box) {
    const ui::WorkInProgress work(this);
    const QString text = box->text();
    // An empty box is left as it is.
    if (text.isEmpty()) return;
    const auto& fun = gobjCommFun;
    if (明细_)
        gstrSQL = itemSelect() + QStringLiteral("And (") + fun->GetLike(QStringLiteral("A"), QStringLiteral("编码"), text) +
                  QStringLiteral(" or ") + fun->GetLike(QStringLiteral("B"), QStringLiteral("名称"), text) +
                  QStringLiteral(" or ") + fun->GetLike(QStringLiteral("B"), QStringLiteral("简码"), text) + u')';
    else
        gstrSQL = QStringLiteral("Select Distinct Rownum as 序号, A.ID,A.编码,A.名称,A.简码 ") +
                  QStringLiteral("   FROM 保险支付大类 A WHERE 险类=") + QString::number(险类_) + QStringLiteral(" And (") +
                  fun->GetLike(QStringLiteral("A"), QStringLiteral("编码"), text) + QStringLiteral(" or ") +
                  fun->GetLike(QStringLiteral("A"), QStringLiteral("名称"), text) + QStringLiteral(" or ") +
                  fun->GetLike(QStringLiteral("A"), QStringLiteral("简码"), text) + u')';
    RecordsetPtr rs;
    if (!withErrCenter([&] { OpenRecord(rs, kCaption); })) return;
    RecordsetPtr row = chooseRow(rs);
    // With no match or no choice the text is selected for retyping and the box keeps its previous
    // Tag.
    if (!row) {
        gobjControl->TxtSelAll(box);
        return;
    }
    takeRow(box, row);
}

bool frm特准项目选择::Read项目(const QString& id, RecordsetPtr& rs) {
    // A blank ID returns False without a read.
    if (id.trimmed().isEmpty()) return false;
    return withErrCenter([&] {
        gstrSQL = 明细_ ? QStringLiteral("Select ID,编码,名称,规格,类别 From 收费细目 Where ID=") + SqlNumber(id.trimmed())
                        : QStringLiteral("Select ID,编码,名称 From 保险支付大类 Where ID=") + SqlNumber(id.trimmed());
        OpenRecord(rs, kCaption);
    });
}

void frm特准项目选择::lookupButton(QLineEdit* box) {
    if (明细_) {
        QString id, code, name;
        // In 明细 mode the tree's pick is read again by ID so the box gets the same columns as the
        // other lookups; a missing row leaves the box unchanged.
        if (!frm收费细目选择::ShowTree(id, code, name)) return;
        RecordsetPtr rs;
        if (!Read项目(id, rs) || rs->eof()) return;
        takeRow(box, rs);
        return;
    }
    // Otherwise every payment big class of the class is offered in the selector.
    gstrSQL = QStringLiteral("Select Distinct Rownum as 序号, A.ID,A.编码,A.名称,A.简码 ") +
              QStringLiteral("   FROM 保险支付大类 A WHERE 险类=") + QString::number(险类_);
    RecordsetPtr rs;
    if (!withErrCenter([&] { OpenRecord(rs, kCaption); })) return;
    if (RecordsetPtr row = chooseRow(rs)) takeRow(box, row);
}

void frm特准项目选择::Add特准项目(const RecordsetPtr& rs) {
    const QString id = rs->value(QStringLiteral("ID")).toText();
    QStringList sub{StoredText(rs->value(QStringLiteral("名称")))};
    if (明细_) sub << StoredText(rs->value(QStringLiteral("规格")));
    sub << cbo性质_->currentText();
    // The key is "K" plus the ID; deleteSelected and ok() strip the prefix with mid(1).
    lvwDetail_->add(QStringLiteral("K") + id, StoredText(rs->value(QStringLiteral("编码"))),
                    明细_ ? QStringLiteral("Fix") : QStringLiteral("Limit"), sub);
}

void frm特准项目选择::addRange() {
    const ui::WorkInProgress work(this);
    // The bounds come from the boxes' Tags, not their shown text, so only codes set by a lookup
    // count.
    QString start = Txt开始编码_->property("Tag").toString().trimmed();
    QString end = Txt结束编码_->property("Tag").toString().trimmed();
    start.replace(u'\'', QStringLiteral("''"));
    end.replace(u'\'', QStringLiteral("''"));
    QString condition;
    // Both bounds give a Between range, one bound an open-ended one: start 01 alone adds " And
    // A.编码>='01'".
    if (!start.isEmpty() && !end.isEmpty())
        condition = QStringLiteral(" And A.编码 Between '") + start + QStringLiteral("' And '") + end + u'\'';
    else if (!start.isEmpty())
        condition = QStringLiteral(" And A.编码>='") + start + u'\'';
    else if (!end.isEmpty())
        condition = QStringLiteral(" And A.编码<='") + end + u'\'';
    else {
        ui::MsgBox(QStringLiteral("请输入开始编码："), ui::vbInformation, gstrSysName, this);
        Txt开始编码_->setFocus();
        return;
    }
    gstrSQL = 明细_ ? itemSelect() + condition
                    : QStringLiteral("Select A.ID,A.编码,A.名称,A.简码 ") + QStringLiteral("   FROM 保险支付大类 A WHERE 险类=") +
                          QString::number(险类_) + condition;
    RecordsetPtr rs;
    if (!withErrCenter([&] { OpenRecord(rs, QStringLiteral("按用户设定的条件搜索记录")); })) return;
    // Repaints are held off while many rows may be added.
    lvwDetail_->setUpdatesEnabled(false);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString id = rs->value(QStringLiteral("ID")).toText();
        // mstr已选ID_ reads "|id|id…"; appending "|" lets each ID be matched as "|id|": with
        // "|3|12", ID 12 is found but 1 is not.
        if ((mstr已选ID_ + u'|').contains(u'|' + id + u'|')) continue;
        mstr已选ID_ += u'|' + id;
        Add特准项目(rs);
    }
    lvwDetail_->setUpdatesEnabled(true);
    updateButtons();
}

void frm特准项目选择::deleteSelected() {
    const QList<int> rows = lvwDetail_->selectedIndexes();
    if (lvwDetail_->count() == 0 || rows.isEmpty()) return;
    // Going from the back removes later rows first, so an earlier selected index still names its
    // row when the indexes are ascending.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const QString id = lvwDetail_->key(*it).mid(1);
        (mstr已选ID_ += u'|').replace(u'|' + id + u'|', QStringLiteral("|"));
        mstr已选ID_.chop(1);
        lvwDetail_->removeAt(*it);
    }
    // An emptied list also empties the ID string; otherwise the first row is selected.
    if (lvwDetail_->count() == 0) mstr已选ID_.clear();
    else lvwDetail_->select(0);
    updateButtons();
}

// 确定 and 删除 are usable only while the list has rows.
void frm特准项目选择::updateButtons() {
    const bool any = lvwDetail_->count() > 0;
    cmdOK_->setEnabled(any);
    CmdDel_->setEnabled(any);
}

void frm特准项目选择::ok() {
    std::vector<SpecialItemEntry> entries;
    for (int r = 0; r < lvwDetail_->count(); ++r) {
        SpecialItemEntry e;
        // The ID is the key without "K", and the columns are read by the layout set in InitColumn.
        e.id = lvwDetail_->key(r).mid(1).toLong();
        e.code = lvwDetail_->text(r, 0);
        e.name = lvwDetail_->text(r, 1);
        if (明细_) {
            e.strength = lvwDetail_->text(r, 2);
            e.nature = lvwDetail_->text(r, 3);
        } else {
            e.nature = lvwDetail_->text(r, 2);
        }
        entries.push_back(e);
    }
    // The whole list goes to the target and its returned count is not used here; the dialog closes
    // either way, and with no target it only closes.
    if (target_) target_->appendSpecialItems(明细_, entries);
    accept();
}

bool frm特准项目选择::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // A typed apostrophe is swallowed in every control.
        if (ke->text() == QStringLiteral("'")) return true;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Enter in a code box runs the typed lookup first; in any control it then moves focus
            // on and is consumed, so it never presses a button.
            if (watched == Txt开始编码_ || watched == Txt结束编码_) lookupTyped(static_cast<QLineEdit*>(watched));
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::diseases
