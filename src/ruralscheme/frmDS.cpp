/*
 * Lets the operator pick one insurance disease of the class gintInsure from a grid and leaves the
 * pick in gstr病种ID and gstr诊断. showMe builds the window, prepare chooses the list and bind loads
 * it into the grid. Typing in the search box runs search at once, and 下一个 runs next from the row
 * last found. A double-click or Enter on the grid runs setCode, which takes the row, counts one
 * more use of the disease and lets the window close. The favourites box saves the operator's
 * choice and reloads the list.
 */
#include "frmDS.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "shared/params.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

// One pair per thread. Only setCode writes them, so a window closed without a choice leaves
// whatever an earlier pick on this thread put there.
thread_local QString gstr病种ID;
thread_local QString gstr诊断;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kCaption = QStringLiteral("疾病选择");
const QString kKey = QStringLiteral("常用疾病");

// The favourites of the class: diseases of 保险病种 joined to 常用疾病 by ID, most used first. The two
// forms of the text differ only in letter case and line breaks, so both give the same rows.
QString favouritesSql(bool ordered) {
    return QStringLiteral("Select t.id,t.编码,t.名称") + CRLF + QStringLiteral("From 保险病种 t,常用疾病 z") + CRLF +
           QStringLiteral("Where t.险类=%1 And z.疾病id=t.").arg(gintInsure) +
           (ordered ? QStringLiteral("id order by z.累计 desc") : QStringLiteral("Id") + CRLF + QStringLiteral("Order By z.累计 Desc"));
}

}  // namespace

// Neither rss nor bAll is changed, since prepare only reads them. The choice comes back only
// through the globals.
void frmDS::showMe(RecordsetPtr& rss, bool& bAll) {
    frmDS w;
    w.prepare(rss, bAll);
    ui::execModal(w);
}

frmDS::frmDS(QWidget* parent) : ui::FormDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmDS"));
    setWindowTitle(kCaption);
    setFixedSize(px(7950), px(5850));
    msh_ = new ui::FlexGrid(this);
    msh_->setObjectName(QStringLiteral("msh"));
    msh_->setGeometry(px(120), px(120), px(7575), px(5175));
    Text1_ = new QLineEdit(this);
    Text1_->setObjectName(QStringLiteral("Text1"));
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    Text1_->setFont(font);
    Text1_->setGeometry(px(120), px(5400), px(3735), px(375));
    Command1_ = new QPushButton(QStringLiteral("下一个(&N)"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command1_->setAutoDefault(false);
    Command1_->setGeometry(px(4080), px(5400), px(1455), px(375));
    Check1_ = new QCheckBox(kKey, this);
    Check1_->setObjectName(QStringLiteral("Check1"));
    Check1_->setGeometry(px(5760), px(5400), px(1335), px(375));
    setTabOrder(msh_, Text1_);
    setTabOrder(Text1_, Command1_);
    setTabOrder(Command1_, Check1_);
    msh_->setFocus();

    connect(Text1_, &QLineEdit::textChanged, this, [this] { search(); });
    connect(Command1_, &QPushButton::clicked, this, [this] { next(); });
    connect(Check1_, &QCheckBox::clicked, this, [this] { favouritesClicked(); });
    connect(msh_, &ui::FlexGrid::DblClick, this, [this] {
        if (setCode()) close();
    });
    // Enter takes the current row, sets key to 0, and closes the window when setCode accepts the
    // row. Any other positive key sends the focus to the search box, so the typing lands there.
    connect(msh_, &ui::FlexGrid::KeyPress, this, [this](int& key) {
        if (key == 13) {
            key = 0;
            if (setCode()) close();
        } else if (key > 0) {
            Text1_->setFocus();
        }
    });
    Text1_->installEventFilter(this);
    msh_->viewport()->installEventFilter(this);
}

void frmDS::prepare(const RecordsetPtr& rss, bool bAll) {
    const bool preferred = !GetPrivateSetting(kKey, QString()).isEmpty();
    {
        const QSignalBlocker block(Check1_);
        Check1_->setChecked(preferred);
    }
    // The favourites replace the caller's list only when bAll is set. Otherwise the caller's rows
    // are shown and the box is cleared, so it is ticked only while the grid really shows
    // favourites.
    if (preferred && bAll) {
        OpenRecord(mrs病种_, kCaption, favouritesSql(false));
    } else {
        mrs病种_ = rss;
        const QSignalBlocker block(Check1_);
        Check1_->setChecked(false);
    }
    bind();
}

void frmDS::bind() {
    const ui::WorkInProgress work(this);
    if (mrs病种_ && mrs病种_->recordCount() > 0) {
        msh_->setRecordset(mrs病种_);
        ui::WorkInProgress::letEventsRun();
        msh_->setRow(msh_->FixedRows());
        msh_->setCol(0);
        msh_->setColSel(msh_->Cols() - 1);
        msh_->setRowSel(msh_->Row());
    } else {
        msh_->setRecordset(nullptr);
        msh_->setRows(2);
    }
    // setCode reads the ID from column 1 and the name from column 3, and find reads the code and
    // name from the last two columns. The ID column is kept narrow. The loop stops at Cols(), so a
    // grid with fewer columns is not overrun.
    const int widths[] = {50, 10, 2500, 4500};
    for (int c = 0; c < 4 && c < msh_->Cols(); ++c) msh_->setColWidth(c, widths[c]);
}

void frmDS::favouritesClicked() {
    const ui::WorkInProgress work(this);
    const bool checked = Check1_->isChecked();
    // The preference is saved before the query, so it holds for the next opening even when the
    // query fails.
    SavePrivateSetting(kKey, checked ? QStringLiteral("1") : QString());
    const QString sql = checked ? favouritesSql(true)
                                : QStringLiteral("select t.id,t.编码,t.名称 from 保险病种 t where t.险类=%1").arg(gintInsure);
    try {
        OpenRecord(mrs病种_, kCaption, sql);
    } catch (const Error&) {
        // The grid keeps its last list.
        return;
    }
    bind();
}

bool frmDS::setCode() {
    const int row = msh_->Row();
    // On row 0, the header, nothing is chosen and the callers keep the window open.
    if (row == 0) return false;
    gstr病种ID = msh_->TextMatrix(row, 1);
    gstr诊断 = msh_->TextMatrix(row, 3);
    // Only a row with both an ID and a name is counted. A blank row, such as an empty grid's row
    // 1, still counts as a choice and leaves both globals empty.
    if (!gstr病种ID.isEmpty() && !gstr诊断.isEmpty()) {
        QString name = gstr诊断;
        // Quotes are doubled so the name stays one SQL literal. For example, ID 12 named O'X gives
        // Kv_常用疾病_insert(12,1,'O''X').
        name.replace(u'\'', QStringLiteral("''"));
        const QString call = QStringLiteral("Kv_常用疾病_insert(") + gstr病种ID + QStringLiteral(",1,'") + name +
                             QStringLiteral("')");
        try {
            if (gobjDatabase) gobjDatabase->ExecuteProcedure(call, kCaption);
        } catch (const Error& e) {
            ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        }
    }
    return true;
}

// Phase 1: the code equals the typed text in capitals; phase 2: the name
// contains it as typed.  Rows from `from` on; -1 when none.
int frmDS::find(int from) const {
    // The code match compares the trimmed, upper-cased text with the whole code; the name match is
    // case-sensitive. Every code match is sought before any name match, so typing j01 finds a row
    // coded J01 even below a row whose name contains j01.
    const QString typed = Text1_->text().trimmed();
    const int code = msh_->Cols() - 2, name = msh_->Cols() - 1;
    for (int r = from; r < msh_->Rows(); ++r)
        if (msh_->TextMatrix(r, code) == typed.toUpper()) return r;
    for (int r = from; r < msh_->Rows(); ++r)
        if (msh_->TextMatrix(r, name).contains(typed)) return r;
    return -1;
}

void frmDS::showMatch(int row) {
    mint查找行_ = row;
    msh_->setRow(row);
    msh_->setCol(1);
    msh_->setFillStyle(ui::flexFillRepeat);
    msh_->setColSel(msh_->Cols() - 1);
    msh_->setTopRow(row);
}

void frmDS::search() {
    if (Text1_->text().trimmed().isEmpty()) return;
    // Each keystroke starts the search again from row 1, under the single header row.
    const int row = find(1);
    if (row < 0) {
        // With no match, the found row moves past the last row. next then searches from beyond the
        // end and reports the end at once instead of starting over.
        mint查找行_ = msh_->Rows();
        return;
    }
    showMatch(row);
}

void frmDS::next() {
    // Nothing to go on from before a search, or with nothing to look for.
    if (msh_->Rows() < 2 || mint查找行_ == 0 || Text1_->text().trimmed().isEmpty()) return;
    // Searches from the row below the last match. Past the last match the operator is told, and
    // the selection stays where it was.
    const int row = find(mint查找行_ + 1);
    if (row < 0) {
        ui::MsgBox(QStringLiteral("已经是最后一个了!!"), ui::vbInformation, QStringLiteral("系统提示"), this);
        return;
    }
    showMatch(row);
}

bool frmDS::eventFilter(QObject* watched, QEvent* event) {
    // The search box switches the keyboard to the operator's Chinese input
    // method when there is one.
    if (watched == Text1_ && event->type() == QEvent::FocusIn) OpenImeByName(QStringLiteral("搜狗"));
    // Down, Up and Enter in the search box move the focus to the grid and are eaten, so a second
    // Enter there takes the row.
    if (watched == Text1_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Return || key == Qt::Key_Enter) {
            msh_->setFocus();
            return true;
        }
    }
    // One wheel notch scrolls two rows.
    if (watched == msh_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Only a plain wheel turn (no modifier, no button held) is handled. One notch of 120 down
        // moves the top row 2 further while it is below Rows()-2, and one notch up moves it 2 back
        // while it is above 2. Such notches are eaten even at the limits. Other deltas go on to
        // normal scrolling.
        if (wheel->modifiers() == Qt::NoModifier && wheel->buttons() == Qt::NoButton) {
            const int delta = wheel->angleDelta().y();
            if (delta == -120 && msh_->TopRow() < msh_->Rows() - 2) msh_->setTopRow(msh_->TopRow() + 2);
            else if (delta == 120 && msh_->TopRow() > 2) msh_->setTopRow(msh_->TopRow() - 2);
            if (delta == 120 || delta == -120) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kv::ruralscheme
