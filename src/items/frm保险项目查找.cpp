/*
 * Runs the 医保项目查找 dialog over the item matching window. FinderStatement turns the four boxes and
 * two option groups into one query; cmdFind_Click opens it once and keeps the rows in mrsFind_,
 * and each later 定位 moves one row on. LocateNext asks nodeKey for the tree key of the current row,
 * highlights that node in the owner's tree by code, reloads the owner's grid with FillSum and
 * makes the item's row current. Any edit or option click drops the open rows, so the next 定位
 * queries afresh.
 */
#include "frm保险项目查找.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "frm保险项目.h"
#include "platform/billedit/billedit.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "shared/texthelpers.h"

namespace kv::items {

namespace {
// Converts twips to pixels at 15 twips per pixel, rounded to the nearest: px(6600) is (6600+7)/15
// = 440, px(3700) is 247.
constexpr int px(int twips) { return (twips + 7) / 15; }
const QString kCaption = QStringLiteral("医保项目查找");
}  // namespace

// Each non-empty box among 编码, 名称 and 简码 adds one upper-cased like test, all joined with or. The
// typed text always gets a trailing %, and with 任意匹配 a leading one too.
QString FinderStatement(const QString texts[4], bool anywhere, bool allCategories, const QString& category,
                        int 险类) {
    const QString p = anywhere ? QStringLiteral("%") : QString();
    static const char* const pieces[3] = {"upper(A.编码) like '", "upper(B.名称) like '", "upper(B.简码) like '"};
    QString condition;
    for (int i = 0; i < 3; ++i)
        if (!texts[i].isEmpty())
            condition += QString::fromUtf8(pieces[i]) + p + texts[i].toUpper() + QStringLiteral("%' or ");
    // Each piece ends in " or ", which left(size-4) cuts from the last one: a 编码 of ab alone,
    // matched from the left, gives " and (upper(A.编码) like 'AB%') ".
    if (!condition.isEmpty()) condition = QStringLiteral(" and (") + condition.left(condition.size() - 4) + QStringLiteral(") ");
    // A 医保编码 turns the match table into a subquery filtered by that code and drops the (+) from
    // the ID join, so only items with such a code row are found. Without it, the outer join also
    // keeps items that have no match.
    const bool byCode = !texts[3].isEmpty();
    const QString source =
        byCode ? QStringLiteral("(select 收费细目ID,险类 from 保险支付项目 where upper(项目编码) like '") + p +
                     texts[3].toUpper() + QStringLiteral("%')")
               : QStringLiteral("保险支付项目");
    // With 当前类别 the rows are limited to the category the constructor took from the owner's top
    // node.
    const QString classCondition = allCategories ? QString() : QStringLiteral("and A.类别='") + category + u'\'';
    return QStringLiteral("select distinct A.类别,A.上级ID,A.ID,A.名称 ") + QStringLiteral(" from 收费细目 A,收费别名 B,") +
           source + QStringLiteral(" C ") + QStringLiteral(" where A.ID =B.收费细目ID and A.末级=1 ") + condition +
           classCondition +
           QStringLiteral(" and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd')) ") +
           QStringLiteral(" and A.ID=C.收费细目ID") + (byCode ? QString() : QStringLiteral("(+)")) +
           QStringLiteral(" and C.险类(+)=") + QString::number(险类);
}

// The dialog lives on the stack, so it and its open rows are gone as soon as the modal run ends.
void frm保险项目查找::ShowMe(frm保险项目* owner) {
    frm保险项目查找 dlg(owner);
    ui::execModal(dlg);
}

frm保险项目查找::frm保险项目查找(frm保险项目* owner) : ui::FormDialog(owner), owner_(owner) {
    setObjectName(QStringLiteral("frm保险项目查找"));
    setWindowTitle(kCaption);
    setFixedSize(px(6600), px(3700));
    ui::Forms::add(this);

    auto* fra条件 = new QGroupBox(QStringLiteral("查找条件"), this);
    fra条件->setObjectName(QStringLiteral("fra条件"));
    fra条件->setGeometry(px(120), px(90), px(5000), px(1200));
    const char* captions[4] = {"编码(&C)", "名称(&N)", "简码(&S)", "医保编码(&Y)"};
    for (int i = 0; i < 4; ++i) {
        auto* lbl = new QLabel(QString::fromUtf8(captions[i]), fra条件);
        lbl->setObjectName(QStringLiteral("lbl(%1)").arg(i));
        txt_[i] = new QLineEdit(fra条件);
        txt_[i]->setObjectName(QStringLiteral("txtEdit(%1)").arg(i));
        lbl->setBuddy(txt_[i]);
        const int x = i % 2 == 0 ? px(150) : px(2550);
        const int y = i < 2 ? px(330) : px(750);
        lbl->setGeometry(x, y, px(950), px(300));
        txt_[i]->setGeometry(x + px(1000), y, px(1350), px(300));
        txt_[i]->installEventFilter(this);
        // An edit drops the open result, so the next 定位 runs a new query rather than stepping
        // through rows found under the old conditions.
        connect(txt_[i], &QLineEdit::textChanged, this, [this] {
            closeResult();
            lbl结果_->setText(QStringLiteral("  条件已改变，请重新定位"));
        });
    }
    auto* fra匹配 = new QGroupBox(QStringLiteral("匹配方式"), this);
    fra匹配->setObjectName(QStringLiteral("fra匹配"));
    fra匹配->setGeometry(px(120), px(1380), px(2400), px(950));
    auto* fra范围 = new QGroupBox(QStringLiteral("查找范围"), this);
    fra范围->setObjectName(QStringLiteral("fra范围"));
    fra范围->setGeometry(px(2640), px(1380), px(2480), px(950));
    const char* matches[2] = {"从左匹配", "任意匹配"};
    const char* classes[2] = {"当前类别", "所有收费类别"};
    for (int i = 0; i < 2; ++i) {
        optMatch_[i] = new QRadioButton(QString::fromUtf8(matches[i]), fra匹配);
        optMatch_[i]->setObjectName(QStringLiteral("optMatch(%1)").arg(i));
        optMatch_[i]->setGeometry(px(150), px(280) + i * px(300), px(2100), px(300));
        optClass_[i] = new QRadioButton(QString::fromUtf8(classes[i]), fra范围);
        optClass_[i]->setObjectName(QStringLiteral("optClass(%1)").arg(i));
        optClass_[i]->setGeometry(px(150), px(280) + i * px(300), px(2200), px(300));
        for (QRadioButton* b : {optMatch_[i], optClass_[i]}) {
            b->installEventFilter(this);
            connect(b, &QRadioButton::clicked, this, [this] { closeResult(); });
        }
    }
    optMatch_[0]->setChecked(true);
    optClass_[0]->setChecked(true);
    lbl结果_ = new QLabel(QStringLiteral(" 请输入查找条件"), this);
    lbl结果_->setObjectName(QStringLiteral("lbl结果"));
    lbl结果_->setGeometry(px(120), px(2420), px(6300), px(900));
    lbl结果_->setWordWrap(true);
    cmdFind_ = new QPushButton(QStringLiteral("定位(&L)"), this);
    cmdFind_->setObjectName(QStringLiteral("cmdFind"));
    cmdFind_->setGeometry(px(5280), px(180), px(1100), px(350));
    cmdExit_ = new QPushButton(QStringLiteral("退出(&E)"), this);
    cmdExit_->setObjectName(QStringLiteral("cmdExit"));
    cmdExit_->setGeometry(px(5280), px(620), px(1100), px(350));
    cmdHelp_ = new QPushButton(QStringLiteral("帮助(&H)"), this);
    cmdHelp_->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp_->setGeometry(px(5280), px(1060), px(1100), px(350));
    // No button is auto-default, so Enter never fires one; the event filter uses Enter to move to
    // the next control instead.
    for (QPushButton* b : {cmdFind_, cmdExit_, cmdHelp_}) b->setAutoDefault(false);
    connect(cmdFind_, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(cmdExit_, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdHelp_, &QPushButton::clicked, this,
            [this] { gobjComLib->ShowHelp(QStringLiteral("kavlor"), long(winId()), objectName()); });
    setTabOrder(txt_[0], txt_[1]);
    setTabOrder(txt_[1], txt_[2]);
    setTabOrder(txt_[2], txt_[3]);
    setTabOrder(txt_[3], cmdFind_);
    setTabOrder(cmdFind_, cmdExit_);
    setTabOrder(cmdExit_, cmdHelp_);
    setTabOrder(cmdHelp_, optClass_[0]);
    setTabOrder(optClass_[0], optClass_[1]);
    setTabOrder(optClass_[1], optMatch_[0]);
    setTabOrder(optMatch_[0], optMatch_[1]);

    // Loading.
    withErrCenter([&] { mblnVersion10_ = IsVersion10(); });
    // The class is read from the owner's 险类 combo as it stands now and stays fixed while the
    // dialog is open.
    mint险类_ = int(owner_->cmb险类()->currentData().toLongLong());
    // The category is the second character of the key of the loaded node's top ancestor: for a key
    // such as R5 it is 5. With no loaded node, the caption keeps its text and the category stays
    // empty.
    QTreeWidgetItem* top = owner_->loadedNode();
    while (top && top->parent()) top = top->parent();
    if (top) {
        optClass_[0]->setText(top->text(0));
        category_ = top->data(0, Qt::UserRole).toString().mid(1, 1);
    }
}

void frm保险项目查找::closeResult() { mrsFind_.reset(); }

bool frm保险项目查找::CheckInput() {
    for (QLineEdit* box : txt_) {
        // A single quote is refused because the texts are pasted inside quotes into the statement;
        // the offending box gets focus with its text selected.
        if (box->text().trimmed().contains(u'\'')) {
            ui::MsgBox(QStringLiteral("所输入内容含有非法字符。"), ui::vbExclamation, gstrSysName, this);
            box->setFocus();
            gobjControl->TxtSelAll(box);
            return false;
        }
    }
    return true;
}

void frm保险项目查找::cmdFind_Click() {
    const ui::WorkInProgress work(this);
    // An open result means this click steps on: one row forward unless already past the end, in
    // which case LocateNext reports that every row was visited.
    if (mrsFind_) {
        if (!mrsFind_->eof()) mrsFind_->moveNext();
        LocateNext();
        return;
    }
    if (!CheckInput()) return;
    const QString texts[4] = {txt_[0]->text(), txt_[1]->text(), txt_[2]->text(), txt_[3]->text()};
    // OpenRecord takes no statement of its own; each call in this file sets gstrSQL just before
    // it.
    gstrSQL = FinderStatement(texts, optMatch_[1]->isChecked(), optClass_[1]->isChecked(), category_, mint险类_);
    if (texts[0].isEmpty() && texts[1].isEmpty() && texts[2].isEmpty() && texts[3].isEmpty()) {
        ui::MsgBox(QStringLiteral("请输入查找条件。"), ui::vbInformation, gstrSysName, this);
        txt_[0]->setFocus();
        return;
    }
    try {
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, kCaption);
        mrsFind_ = rs;
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return;
    }
    LocateNext();
}

// Category 4 needs the version flag and finds B.分类ID through 材料特性. Categories 5, 6 and 7 take a
// prefix from the drug's 材质分类 plus its 用途分类ID. Other categories use 分类ID when the flag is set, and
// the row's 上级ID otherwise.
QString frm保险项目查找::nodeKey() {
    const QString kind = mrsFind_->value(QStringLiteral("类别")).toText();
    const QString id = QString::number(mrsFind_->value(QStringLiteral("ID")).toLong());
    RecordsetPtr rs = Recordset::create();
    if (kind == QLatin1String("4")) {
        if (!mblnVersion10_) return QString();
        gstrSQL = QStringLiteral("Select B.分类ID ") + QStringLiteral(" From 收费项目目录 A, 诊疗项目目录 B, 材料特性 C ") +
                  QStringLiteral(" Where A.ID = C.材料ID ") + QStringLiteral(" And B.ID = C.诊疗ID and A.ID=") + id;
        OpenRecord(rs, kCaption);
        if (rs->eof()) return QString();
        const Variant& klass = rs->value(0);
        return QStringLiteral("G4") + (klass.isNothing() ? QString() : QString::number(klass.toLong()));
    }
    if (kind == QLatin1String("5") || kind == QLatin1String("6") || kind == QLatin1String("7")) {
        gstrSQL = QStringLiteral("select B.材质分类,B.用途分类ID from 药品目录 A,药品信息 B ") +
                  QStringLiteral(" Where A.药名ID = B.药名ID And A.药品ID =") + id;
        OpenRecord(rs, kCaption);
        if (rs->eof()) return QString();
        const QString material = StoredText(rs->value(0));
        // The prefix is E6 for 中成药, F7 for 中草药 and D5 for any other 材质分类, an empty one included.
        const QString prefix = material == QStringLiteral("中成药")   ? QStringLiteral("E6")
                               : material == QStringLiteral("中草药") ? QStringLiteral("F7")
                                                                      : QStringLiteral("D5");
        const Variant& use = rs->value(1);
        return prefix + (use.isNothing() ? QString() : QString::number(use.toLong()));
    }
    if (mblnVersion10_) {
        gstrSQL = QStringLiteral(" Select ID,分类ID From 收费项目目录 Where ID=") + id;
        OpenRecord(rs, kCaption);
        if (rs->eof()) return QString();
        const QString klass = StoredText(rs->value(1));
        return klass.isEmpty() ? QString() : QStringLiteral("CA") + klass;
    }
    const Variant& parent = mrsFind_->value(QStringLiteral("上级ID"));
    // Without the version flag, a row with no 上级ID keys to R plus the category, and any other row
    // to C plus the category plus its 上级ID: category 3 under 12 gives C312.
    return parent.isNothing() ? QStringLiteral("R") + kind
                              : QStringLiteral("C") + kind + QString::number(parent.toLong());
}

void frm保险项目查找::LocateNext() {
    // Neither an empty result nor one stepped past its end drops mrsFind_, so further clicks
    // repeat these messages until an edit or option click.
    if (mrsFind_->recordCount() == 0) {
        lbl结果_->setText(QStringLiteral(" 没有找到合适的收费细目"));
        QApplication::beep();
        return;
    }
    if (mrsFind_->eof()) {
        lbl结果_->setText(QStringLiteral(" 已经定位完所有找的收费细目，请重新输入条件"));
        QApplication::beep();
        return;
    }
    const QString name = StoredText(mrsFind_->value(QStringLiteral("名称")));
    // The count and position are shown before the node is sought, so they stay on screen even when
    // the item cannot be reached.
    lbl结果_->setText(QStringLiteral("           找到%1条符合要求的收费细目。\r\n当前是第%2条，名称为：%3")
                          .arg(QString::number(mrsFind_->recordCount()), QString::number(mrsFind_->absolutePosition()), mrsFind_->value(QStringLiteral("名称")).toText()));
    QString key;
    try {
        key = nodeKey();
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return;
    }
    if (key.isEmpty()) return;
    QTreeWidget* tree = owner_->tvwMain_S();
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key) {
            node = *it;
            break;
        }
    if (!node) return;  // no such node: the tree and grid stay as they were
    // Highlighting by code runs no node click, so the grid is loaded here by FillSum.
    owner_->selectNode(node);
    tree->scrollToItem(node);
    owner_->FillSum(false);
    billedit::BillEdit* grid = owner_->mshSum_S();
    const long id = long(mrsFind_->value(QStringLiteral("ID")).toLong());
    // The grid is searched from row 1 for the row whose RowData equals the item's ID; the first
    // hit becomes current and is scrolled to the top.
    for (int r = 1; r < grid->Rows(); ++r) {
        if (grid->RowData(r) == id) {
            grid->setRow(r);
            grid->MsfObj()->setTopRow(r);
            return;
        }
    }
    // Reached when the node loaded but the grid holds no row for the item.
    ui::MsgBox(QStringLiteral("收费细目“") + name + QStringLiteral("”的价格还未设置，或已经过期了。"), ui::vbInformation,
               gstrSysName, this);
}

// On focus, the 名称 box opens the input method and every box selects its text; leaving any box
// closes the input method.
bool frm保险项目查找::eventFilter(QObject* watched, QEvent* e) {
    for (int i = 0; i < 4; ++i) {
        if (watched != txt_[i]) continue;
        if (e->type() == QEvent::FocusIn) {
            if (i == 1) gobjCommFun->OpenIme(true);
            gobjControl->TxtSelAll(txt_[i]);
        } else if (e->type() == QEvent::FocusOut) {
            gobjCommFun->OpenIme(false);
        }
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter is consumed and moves focus to the next control in tab order, so it never reaches
        // a button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched != cmdFind_) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::items
