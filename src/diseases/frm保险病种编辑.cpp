/*
 * Edits one insurance disease of a class, or adds new ones one after another when the ID is empty,
 * together with its special items: categories on tab 0 and fee details on tab 1. 编辑病种 builds the
 * dialog, loads it while a work-in-progress holds the owner, and shows it modally only when the
 * load succeeds. load fills the fields and lists and takes LoadedRows snapshots of the disease row
 * and its item rows. Save病种 checks those snapshots against the table to detect another desk's
 * change before it writes anything inside one unit of work. ok runs IsValid and then Save病种, and
 * then either closes (editing) or resets for the next disease (adding). changed_ records edits,
 * and canClose asks before they are discarded.
 */
#include "frm保险病种编辑.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

#include "platform/ui/forms.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/loadedrows.h"
#include "shared/texthelpers.h"
#include "frm特准项目选择.h"
#include "frm保险病种.h"
#include "platform/hostdb/unitofwork.h"

namespace kv::diseases {
namespace {

const QString kCaption = QStringLiteral("保险病种编辑");
// Maximum lengths for code, name and short code, indexed like txtEdit_.
constexpr int kMaxLen[3] = {6, 50, 10};
// Labels for kinds 0 to 2, used only for the row sent back to the disease list.
const char* const kKinds[3] = {"普通病", "慢性病", "特种病"};

// One picker per thread. While it is empty, pick falls back to showPicker.
thread_local frm保险病种编辑::PickerFn tPicker;

void showPicker(QWidget* owner, long 险类, bool 明细, SpecialItemTarget* target) {
    frm特准项目选择::ShowMe(owner, 险类, 明细, target);
}

// The disease and its special items as a save may write over them.
const QString kDiseaseRow =
    QStringLiteral("select 编码,名称,简码,类别,特殊封顶线,封顶线金额 from 保险病种 where ID=[1]");
const QString kSpecialItemRows =
    QStringLiteral("select 大类,收费细目ID,性质 from 保险特准项目 where 病种ID=[1] order by 大类,收费细目ID");

// A call-text literal of a text: between apostrophes, apostrophes doubled.
QString quoted(const QString& text) { return u'\'' + SqlText(text) + u'\''; }

}  // namespace

// Replaces the picker for every editor opened later in this thread.
void frm保险病种编辑::setPicker(PickerFn picker) { tPicker = std::move(picker); }

// Returns false without showing the dialog when the read fails or the disease is gone. Otherwise
// it returns whether a save succeeded.
bool frm保险病种编辑::编辑病种(QWidget* owner, DiseaseListTarget* list, long lng险类, const QString& strID) {
    frm保险病种编辑 dialog(owner, list, lng险类, strID);
    {
        // The disease is read for the window that asked for the editor.
        const ui::WorkInProgress work(owner);
        // The inner scope releases the owner's work-in-progress before the dialog goes modal.
        if (!dialog.load()) return false;
    }
    ui::execModal(dialog);
    return dialog.saved();
}

frm保险病种编辑::frm保险病种编辑(QWidget* owner, DiseaseListTarget* list, long 险类, const QString& id)
    : ui::FormDialog(owner), list_(list), 险类_(险类), id_(id) {
    ui::Forms::add(this);
    setObjectName(QStringLiteral("frm保险病种编辑"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(640, 372);

    fra基本_ = new QGroupBox(QStringLiteral("基本"), this);
    fra基本_->setObjectName(QStringLiteral("fra基本"));
    fra基本_->setGeometry(10, 8, 260, 170);
    const char* labels[3] = {"编码(&U)", "名称(&N)", "简码(&E)"};
    for (int i = 0; i < 3; ++i) {
        lblEdit_[i] = new QLabel(QString::fromUtf8(labels[i]), fra基本_);
        lblEdit_[i]->setObjectName(QStringLiteral("lblEdit%1").arg(i));
        lblEdit_[i]->setGeometry(10, 24 + i * 30, 60, 22);
        txtEdit_[i] = new QLineEdit(fra基本_);
        txtEdit_[i]->setObjectName(QStringLiteral("txtEdit%1").arg(i));
        // Typing stops at the box's length; a longer text however it came
        // is refused by the save's text check.  The code takes no apostrophe.
        ui::setTextRule(txtEdit_[i], i == 0 ? ui::noApostropheRule(kMaxLen[i]) : ui::TextRule{.limit = kMaxLen[i]});
        txtEdit_[i]->setGeometry(72, 24 + i * 30, 176, 22);
        lblEdit_[i]->setBuddy(txtEdit_[i]);
        txtEdit_[i]->installEventFilter(this);
        connect(txtEdit_[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            changed_ = true;
            // Typing a name rewrites the short code, cut to 10 characters. That setText in turn
            // raises the short-code box's own textChanged.
            if (i == 1) txtEdit_[2]->setText(gobjCommFun->SpellCode(text).left(kMaxLen[2]));
        });
    }
    chk封顶线_ = new QCheckBox(QStringLiteral("使用特殊封顶线(&T)"), fra基本_);
    chk封顶线_->setObjectName(QStringLiteral("chk封顶线"));
    chk封顶线_->setGeometry(10, 112, 238, 22);
    chk封顶线_->installEventFilter(this);
    txt封顶线_ = new QLineEdit(fra基本_);
    txt封顶线_->setObjectName(QStringLiteral("txt封顶线"));
    txt封顶线_->setGeometry(72, 138, 176, 22);
    // The cap amount stays disabled until the checkbox turns it on (capToggled).
    txt封顶线_->setEnabled(false);
    txt封顶线_->installEventFilter(this);
    connect(chk封顶线_, &QCheckBox::clicked, this, [this](bool on) {
        changed_ = true;
        capToggled(on);
    });
    connect(txt封顶线_, &QLineEdit::textChanged, this, [this] { changed_ = true; });

    Fra类别_ = new QGroupBox(QStringLiteral("类别"), this);
    Fra类别_->setObjectName(QStringLiteral("Fra类别"));
    Fra类别_->setGeometry(10, 186, 260, 60);
    const char* kinds[3] = {"普通病(&G)", "慢性病(&M)", "特种病(&T)"};
    for (int i = 0; i < 3; ++i) {
        opt类别_[i] = new QRadioButton(QString::fromUtf8(kinds[i]), Fra类别_);
        opt类别_[i]->setObjectName(QStringLiteral("opt类别%1").arg(i));
        opt类别_[i]->setGeometry(10 + i * 82, 26, 80, 22);
        // Exclusivity is done by hand in the click handler. This lets load leave no option checked
        // for a stored kind outside 0 to 2.
        opt类别_[i]->setAutoExclusive(false);
        opt类别_[i]->installEventFilter(this);
        connect(opt类别_[i], &QRadioButton::clicked, this, [this, i] {
            changed_ = true;
            for (int k = 0; k < 3; ++k) opt类别_[k]->setChecked(k == i);
        });
    }
    // A new disease starts as 普通病.
    opt类别_[0]->setChecked(true);

    SSTab_ = new QTabBar(this);
    SSTab_->setObjectName(QStringLiteral("SSTab"));
    SSTab_->addTab(QStringLiteral("特准大类(&0)"));
    SSTab_->addTab(QStringLiteral("特准明细(&1)"));
    SSTab_->setGeometry(282, 8, 346, 26);
    fra大类_ = new QGroupBox(this);
    fra大类_->setObjectName(QStringLiteral("fra大类"));
    Fra明细_ = new QGroupBox(this);
    Fra明细_->setObjectName(QStringLiteral("Fra明细"));
    lvw大类_ = diseaseList({QStringLiteral("名称"), QStringLiteral("性质")}, fra大类_);
    lvw大类_->setObjectName(QStringLiteral("lvw大类"));
    Lvw明细_ = diseaseList({QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("性质")}, Fra明细_);
    Lvw明细_->setObjectName(QStringLiteral("Lvw明细"));
    // Multi-select is what lets clearSelected remove several rows at once.
    for (ListView* l : {lvw大类_, Lvw明细_}) {
        l->setMultiSelect(true);
        l->setGeometry(8, 8, 330, 234);
        l->setColumnWidth(0, 180);
    }
    // Both frames share one rectangle, so whichever is raised last is the one seen.
    for (QGroupBox* f : {fra大类_, Fra明细_}) f->setGeometry(282, 34, 346, 286);
    Lvw明细_->setColumnWidth(0, 160);
    Lvw明细_->setColumnWidth(1, 80);
    // Only the category list sorts on a column click.
    connect(lvw大类_, &ListView::columnClick, this,
            [this](int c) { gobjControl->LvwSortColumn(lvw大类_->details(), c); });

    auto button = [this](const char* name, const char* caption, int x, int y) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(x, y, 80, 26);
        b->setAutoDefault(false);
        return b;
    };
    CmdAdd_ = button("CmdAdd", "选择(&S)", 366, 284);
    CmdDel_ = button("CmdDel", "清除(&D)", 454, 284);
    CmdClear_ = button("CmdClear", "全清(&A)", 542, 284);
    cmdHelp_ = button("cmdHelp", "帮助(&H)", 10, 336);
    cmdOK_ = button("cmdOK", "确定(&O)", 456, 336);
    cmdCancel_ = button("cmdCancel", "取消(&C)", 548, 336);
    // The tab steps run on a click and on every change of the current tab,
    // whatever made it (its access key, the arrow keys, code).
    connect(SSTab_, &QTabBar::tabBarClicked, this, [this](int t) { tabClicked(t); });
    // Calling setCurrentIndex from tabClicked fires this signal, so the steps can run twice for
    // one click; they set the same state both times.
    connect(SSTab_, &QTabBar::currentChanged, this, [this] { tabClicked(-1); });
    connect(CmdAdd_, &QPushButton::clicked, this, [this] { pick(); });
    connect(CmdDel_, &QPushButton::clicked, this, [this] { clearSelected(); });
    connect(CmdClear_, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdHelp_, &QPushButton::clicked, this,
            [this] { gobjComLib->ShowHelp(ProductName(), 0, objectName()); });

    setTabOrder(txtEdit_[0], txtEdit_[1]);
    setTabOrder(txtEdit_[1], txtEdit_[2]);
    setTabOrder(txtEdit_[2], chk封顶线_);
    setTabOrder(chk封顶线_, txt封顶线_);
    setTabOrder(txt封顶线_, opt类别_[0]);
    setTabOrder(opt类别_[0], opt类别_[1]);
    setTabOrder(opt类别_[1], opt类别_[2]);
    setTabOrder(opt类别_[2], SSTab_);
    setTabOrder(SSTab_, lvw大类_);
    setTabOrder(lvw大类_, Lvw明细_);
    setTabOrder(Lvw明细_, CmdAdd_);
    setTabOrder(CmdAdd_, CmdDel_);
    setTabOrder(CmdDel_, CmdClear_);
    setTabOrder(CmdClear_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    setTabOrder(cmdCancel_, cmdHelp_);

    // The first tab in front; 清除 and 全清 enabled at opening.
    Fra明细_->setVisible(true);
    fra大类_->raise();
    SSTab_->raise();
    CmdAdd_->raise();
    CmdClear_->raise();
    CmdDel_->raise();
}

void frm保险病种编辑::capToggled(bool on) {
    if (on) {
        txt封顶线_->setEnabled(true);
        // The enabled look borrows the name box's palette, and the disabled look borrows the
        // frame's.
        txt封顶线_->setPalette(txtEdit_[1]->palette());
    } else {
        // Unchecking the cap also throws away the typed amount.
        txt封顶线_->clear();
        txt封顶线_->setEnabled(false);
        txt封顶线_->setPalette(fra基本_->palette());
    }
}

void frm保险病种编辑::proposeCode() {
    // Proposes a code from GetMax over this class's 编码 values, with width 6.
    txtEdit_[0]->setText(gobjDatabase->GetMax(QStringLiteral("保险病种"), QStringLiteral("编码"), 6,
                                              QStringLiteral(" where 险类=") + QString::number(险类_)));
}

void frm保险病种编辑::addEntry(bool 明细, long id, const QString& code, const QString& name, const QString& strength,
                           const QString& nature) {
    // The key is "K" plus the item ID, for example id 57 gives "K57". appendSpecialItems checks
    // duplicates against it, and Save病种 recovers the ID with mid(1).
    const QString key = QStringLiteral("K%1").arg(id);
    const QString text = u'[' + code + u']' + name;
    if (明细)
        Lvw明细_->add(key, text, QStringLiteral("Fix"), {strength, nature});
    else
        lvw大类_->add(key, text, QStringLiteral("Limit"), {nature});
}

bool frm保险病种编辑::load() {
    // saved_ describes only this dialog session, so it starts false.
    saved_ = false;
    const bool read = withErrCenter([&] {
        lvw大类_->clear();
        Lvw明细_->clear();
        // A new disease needs only a proposed code.
        if (id_.isEmpty()) {
            proposeCode();
            return;
        }
        const QString id = SqlNumber(id_);
        const Variant key(std::int64_t(id.toLongLong()));
        // Snapshots keyed by the disease ID; Save病种 asks whether they are still unchanged.
        loaded_ = LoadedRows::read(kDiseaseRow, kCaption, {key});
        loadedItems_ = LoadedRows::read(kSpecialItemRows, kCaption, {key});
        RecordsetPtr rs;
        gstrSQL = QStringLiteral("select 编码,名称,简码,nvl(类别,'0') as 类别,特殊封顶线,封顶线金额 from 保险病种 where ID=") + id;
        OpenRecord(rs, kCaption);
        if (!rs->eof()) {
            // The stored texts are shown whole, also one longer than its box
            // allows for typing; the save then refuses it (IsValid).
            const char* const fields[3] = {"编码", "名称", "简码"};
            for (int i = 0; i < 3; ++i) {
                const QString text = StoredText(rs->value(QString::fromUtf8(fields[i])));
                txtEdit_[i]->setText(text);
                // The trimmed stored texts are what IsValid and the code-change check compare
                // against.
                storedText_[size_t(i)] = text.trimmed();
            }
            // A kind outside 0 to 2 selects no option.
            const QString kind = NVL(rs->value(QStringLiteral("类别")));
            for (int k = 0; k < 3; ++k) opt类别_[k]->setChecked(kind == QString::number(k));
            if (NVL(rs->value(QStringLiteral("特殊封顶线"))) == QStringLiteral("1")) {
                chk封顶线_->setChecked(true);
                capToggled(true);
                if (!rs->value(QStringLiteral("封顶线金额")).isNull())
                    txt封顶线_->setText(rs->value(QStringLiteral("封顶线金额")).toText());
            }
        } else {
            gone_ = true;  // another desk deleted it
            return;
        }
        // Category items have 大类 = 1. Their 性质 is decoded to texts such as "2-排斥", whose first
        // character the save reads back.
        gstrSQL = QStringLiteral("select A.ID,A.编码,A.名称,decode(B.性质,1,'1-允许',2,'2-排斥','0-不限') 性质 from 保险支付大类 A,"
                                 "保险特准项目 B where A.ID=B.收费细目ID and B.大类=1 and B.病种ID=") + id;
        OpenRecord(rs, kCaption);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            addEntry(false, rs->value(QStringLiteral("ID")).toLong(), StoredText(rs->value(QStringLiteral("编码"))),
                     StoredText(rs->value(QStringLiteral("名称"))), QString(), StoredText(rs->value(QStringLiteral("性质"))));
        // Fee-detail items have 大类 = 0 and are joined to 收费细目 for the 规格 column.
        gstrSQL = QStringLiteral("select A.ID,A.编码,A.名称,A.规格,decode(B.性质,1,'1-允许',2,'2-排斥','0-不限') 性质 from 收费细目 A,"
                                 "保险特准项目 B where A.ID=B.收费细目ID and B.大类=0 and B.病种ID=") + id;
        OpenRecord(rs, kCaption);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            addEntry(true, rs->value(QStringLiteral("ID")).toLong(), StoredText(rs->value(QStringLiteral("编码"))),
                     StoredText(rs->value(QStringLiteral("名称"))), StoredText(rs->value(QStringLiteral("规格"))),
                     StoredText(rs->value(QStringLiteral("性质"))));
    });
    // The setText calls above raised textChanged, so the edited flag is cleared only after
    // filling.
    changed_ = false;
    // A read that found no row shows the message, refreshes the list and reports failure.
    if (read && gone_) diseaseGone(parentWidget());
    return read && !gone_;
}

void frm保险病种编辑::diseaseGone(QWidget* over) {
    ui::MsgBox(QStringLiteral("该病种已不存在"), ui::vbInformation, gstrSysName, over);
    if (list_) list_->refreshDiseases();
}

ListView* frm保险病种编辑::workingList() const { return SSTab_->currentIndex() == 1 ? Lvw明细_ : lvw大类_; }

void frm保险病种编辑::tabClicked(int tab) {
    // A click passes its tab index. Code and key changes pass -1 and keep the current index.
    if (tab >= 0 && tab != SSTab_->currentIndex()) SSTab_->setCurrentIndex(tab);
    if (SSTab_->currentIndex() == 1) {
        fra大类_->setVisible(true);
        Fra明细_->raise();
    } else {
        Fra明细_->setVisible(true);
        fra大类_->raise();
    }
    SSTab_->raise();
    CmdAdd_->raise();
    CmdClear_->raise();
    CmdDel_->raise();
    // 清除 and 全清 follow whether the visible list has rows.
    const bool any = workingList()->count() > 0;
    CmdDel_->setEnabled(any);
    CmdClear_->setEnabled(any);
}

void frm保险病种编辑::pick() {
    (tPicker ? tPicker : showPicker)(this, 险类_, SSTab_->currentIndex() == 1, this);
    tabClicked(-1);
}

void frm保险病种编辑::clearSelected() {
    ListView* list = workingList();
    const QList<int> rows = list->selectedIndexes();
    if (list->count() == 0 || rows.isEmpty()) return;
    // Removing from the end of the selection list keeps the remaining indexes valid when that list
    // is in ascending order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) list->removeAt(*it);
    if (list->count() > 0) {
        list->select(0);
        list->ensureVisible(0);
    }
    const bool any = list->count() > 0;
    CmdDel_->setEnabled(any);
    CmdClear_->setEnabled(any);
}

void frm保险病种编辑::clearAll() {
    workingList()->clear();
    CmdDel_->setEnabled(false);
    CmdClear_->setEnabled(false);
}

int frm保险病种编辑::appendSpecialItems(bool 明细, const std::vector<SpecialItemEntry>& entries) {
    ListView* target = 明细 ? Lvw明细_ : lvw大类_;
    int added = 0;
    for (const SpecialItemEntry& e : entries) {
        // Items already listed are skipped. For example, picking 3 items with one already present
        // adds 2 and returns 2.
        if (target->indexOfKey(QStringLiteral("K%1").arg(e.id)) >= 0) continue;
        addEntry(明细, e.id, e.code, e.name, e.strength, e.nature);
        ++added;
    }
    return added;
}

bool frm保险病种编辑::IsValid() {
    for (int i = 0; i < 3; ++i) {
        const QString text = txtEdit_[i]->text().trimmed();
        // An apostrophe is refused only in what the operator typed; a stored
        // text left as it was goes back whole (its length is still checked).
        const bool asStored = !id_.isEmpty() && text == storedText_[size_t(i)];
        if (asStored ? !gobjCommFun->StrLenIsValid(text, kMaxLen[i]) : !gobjCommFun->StrIsValid(text, kMaxLen[i])) {
            txtEdit_[i]->setFocus();
            txtEdit_[i]->selectAll();
            return false;
        }
        // Code and name are required; the short code may be empty.
        if (i < 2 && text.isEmpty()) {
            txtEdit_[i]->clear();
            ui::MsgBox(QStringLiteral("编码或名称都不能为空。"), ui::vbExclamation, gstrSysName, this);
            txtEdit_[i]->setFocus();
            return false;
        }
    }
    // The amount is checked only when the cap is on and something was typed.
    if (txt封顶线_->isEnabled() && !txt封顶线_->text().isEmpty() &&
        !gobjCommFun->IntIsValid(txt封顶线_->text(), 8, true, true, txt封顶线_, QStringLiteral("封顶线金额")))
        return false;
    return true;
}

bool frm保险病种编辑::Save病种() {
    // -1 means no option is checked, which happens only after loading a kind outside 0 to 2.
    int kind = -1;
    for (int k = 0; k < 3; ++k)
        if (opt类别_[k]->isChecked()) kind = k;
    const QString code = txtEdit_[0]->text().trimmed();
    const QString name = txtEdit_[1]->text().trimmed();
    const QString shortCode = txtEdit_[2]->text().trimmed();
    const bool cap = chk封顶线_->isChecked();
    const QString amountText = txt封顶线_->text().trimmed();
    // The amount is sent as null when the cap is off or left blank.
    const QString amount = !cap || amountText.isEmpty() ? QStringLiteral("null") : SqlNumber(amountText);
    long newId = 0;
    bool changed = false;  // another desk saved the disease or its items
    QString refusal;       // why its code may not change
    const bool done = withErrCenter(
        [&] {
            // Nothing is committed until the last line. An early return or a throw leaves the
            // commit out.
            UnitOfWork work(gcnOracle);
            QString id;
            if (id_.isEmpty()) {
                // A new disease with no option checked is inserted as kind 0.
                newId = gobjDatabase->GetNextId(QStringLiteral("保险病种"));
                id = QString::number(newId);
                gstrSQL = QStringLiteral("kv_保险病种_INSERT(%1,%2,%3,%4,%5,%6,%7,%8)")
                              .arg(id, QString::number(险类_), quoted(code), quoted(name), quoted(shortCode),
                                   QString::number(kind < 0 ? 0 : kind), QString::number(cap ? 1 : 0), amount);
                gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
            } else {
                id = SqlNumber(id_);
                // Another desk may have deleted it since it was read: its
                // special items are not written for a disease that is gone.
                gone_ = !StillExists(QStringLiteral("Select ID From 保险病种 Where ID=[1]"), kCaption,
                                     {Variant(std::int64_t(id.toLongLong()))});
                if (gone_) return;
                // A change by another desk to either snapshot stops the save before anything is
                // written.
                changed = !loaded_.unchanged(kCaption) || !loadedItems_.unchanged(kCaption);
                if (changed) return;
                // The scheme knows a matched disease by its code.
                if (code != storedText_[0]) {
                    refusal = MatchedRefusal(id_, storedText_[0], QStringLiteral("再修改编码。"), kCaption);
                    if (!refusal.isEmpty()) return;
                }
                // A stored kind outside 0 to 2 is kept unless an option was chosen.
                QString kindText = QString::number(kind);
                if (kind < 0) {
                    RecordsetPtr rs;
                    OpenRecord(rs, kCaption, QStringLiteral("select 类别 from 保险病种 where ID=") + id);
                    // The stored value is passed back as a literal, or as null if the row has
                    // vanished.
                    kindText = rs->eof() ? QStringLiteral("null") : SqlLiteral(rs->value(0));
                }
                gstrSQL = QStringLiteral("kv_保险病种_Update(%1,%2,%3,%4,%5,%6,%7)")
                              .arg(id, quoted(code), quoted(name), quoted(shortCode), kindText,
                                   QString::number(cap ? 1 : 0), amount);
                gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
                // Only an existing disease gets this call with a NULL item, ahead of its list
                // rows.
                gstrSQL = QStringLiteral("kv_保险特准项目_INSERT(") + id + QStringLiteral(",NULL,0,0,1)");
                gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
            }
            // Each row's item ID comes from its key without the K, and its nature from the first
            // character of column 1. For example, "2-排斥" gives 2.
            for (int r = 0; r < lvw大类_->count(); ++r) {
                gstrSQL = QStringLiteral("kv_保险特准项目_INSERT(%1,%2,1,%3)")
                              .arg(id, SqlNumber(lvw大类_->key(r).mid(1)), SqlNumber(lvw大类_->text(r, 1).left(1)));
                gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
            }
            // Detail rows are written with 大类 = 0, and their nature comes from column 2.
            for (int r = 0; r < Lvw明细_->count(); ++r) {
                gstrSQL = QStringLiteral("kv_保险特准项目_INSERT(%1,%2,0,%3)")
                              .arg(id, SqlNumber(Lvw明细_->key(r).mid(1)), SqlNumber(Lvw明细_->text(r, 2).left(1)));
                gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
            }
            work.commit();
        },
        ErrHandling{true, false, {}});
    if (!done) return false;
    // The outcomes are checked in the same order the transaction stops on them: gone, code
    // refused, then changed elsewhere.
    if (gone_) {
        diseaseGone(this);
        return false;
    }
    if (!refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::vbExclamation, gstrSysName, this);
        return false;
    }
    if (changed) {
        ui::MsgBox(ChangedByOtherDesk(QStringLiteral("医保病种[") + storedText_[0] + u']'), ui::vbExclamation,
                   gstrSysName, this);
        // The disease as it stands now, for the operator to edit again.
        chk封顶线_->setChecked(false);
        capToggled(false);
        txt封顶线_->clear();
        // The reload also refreshes the snapshots, so the next save compares against the current
        // rows.
        load();
        return false;
    }

    if (list_) {
        // The row for the disease list: name, short code, kind label, the cap flag and the amount
        // or "无封顶线".
        const QStringList columns{name, shortCode,
                                  // a kind outside 0 to 2 is listed as the list's query shows it
                                  QString::fromUtf8(kKinds[kind >= 0 ? kind : 0]),
                                  cap ? QStringLiteral("有") : QString(),
                                  !cap ? QString() : amountText.isEmpty() ? QStringLiteral("无封顶线") : amountText};
        // An added disease is appended with its new ID; an edited one replaces the selected row.
        if (id_.isEmpty())
            list_->appendDisease(newId, txtEdit_[0]->text(), columns);
        else
            list_->updateSelectedDisease(txtEdit_[0]->text(), columns);
    }
    saved_ = true;
    return true;
}

void frm保险病种编辑::ok() {
    // The checks and the save hold the editor; it closes once they have ended.
    const ui::WorkInProgress work(this);
    // The work-in-progress is held until ok returns, so atEnd defers any closing until then.
    if (!IsValid()) return;
    if (!Save病种()) {
        if (gone_) {
            // Nothing is left to edit: the dialog closes without asking.
            changed_ = false;
            ui::WorkInProgress::atEnd(this, [this] { reject(); });
        }
        return;
    }
    // When editing, the dialog closes with accept, which canClose lets through without asking.
    if (!id_.isEmpty()) {
        changed_ = false;
        closing_ = true;
        ui::WorkInProgress::atEnd(this, [this] { accept(); });
        return;
    }
    // When adding, the dialog stays open for the next disease with a fresh code. The cap and kind
    // keep their settings.
    withErrCenter([&] { proposeCode(); });
    txtEdit_[1]->clear();
    txtEdit_[2]->clear();
    lvw大类_->clear();
    Lvw明细_->clear();
    // The clears above raised textChanged, so the flag is reset after them.
    changed_ = false;
    txtEdit_[0]->setFocus();
}

bool frm保险病种编辑::canClose(int result) {
    // Only a close other than accept, with edits pending, asks; answering No keeps the dialog
    // open.
    if (result != QDialog::Accepted && changed_ &&
        ui::MsgBox(QStringLiteral("是否确认退出？\r\n如果你就这样退出的话，所有的修改都不会生效。"),
                   ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this) == ui::vbNo)
        return false;
    changed_ = false;
    return true;
}

bool frm保险病种编辑::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (enter) {
            // Enter moves focus to the next control in the tab order.
            focusNextChild();
            // The kind options let the key go on to the option.
            return qobject_cast<QRadioButton*>(watched) == nullptr;
        }
        if (watched == txtEdit_[0] && !ke->text().isEmpty()) {
            int key = ke->text().at(0).unicode();
            gobjControl->TxtCheckKeyPress(txtEdit_[0], key, comlib::m文本式);
            // TxtCheckKeyPress sets the key to 0 for a character it refuses, and that key press is
            // then swallowed.
            if (key == 0) return true;
        }
    }
    if (e->type() == QEvent::FocusIn) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            // Select-all is deferred until the focus event has been handled.
            QTimer::singleShot(0, edit, [edit] { gobjControl->TxtSelAll(edit); });
            // The input method is on for the name and off for the code and the short code.
            if (edit == txtEdit_[1]) gobjCommFun->OpenIme(true);
            else if (edit == txtEdit_[0] || edit == txtEdit_[2]) gobjCommFun->OpenIme(false);
        }
    }
    if (e->type() == QEvent::FocusOut && (watched == txtEdit_[0] || watched == txtEdit_[1] || watched == txtEdit_[2]))
        gobjCommFun->OpenIme(false);
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::diseases
