/*
 * Provides an SQL console, open only to operators who hold the SQL查询 right on the tools module,
 * and two grid windows that show a recordset. In the console, F8 runs the editor's text. A
 * statement whose first word is SELECT or WITH is opened as a recordset into the grid. Any other
 * statement is executed on gcnOracle. Success and errors both go to the status panel, so the
 * window stays open. test1 shows a recordset modally in a frameless window, while Form1 shows one
 * without blocking and deletes itself when closed.
 */
#include "sqlconsole.h"

#include <QFont>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

namespace {

// [TABLENAME] is left for the operator to replace by hand before running the statement.
const QString kSynonymTemplate = QStringLiteral(
    "-- Create the synonym\r\ncreate or replace public synonym [TABLENAME]\r\n  for kvhis.[TABLENAME]");
const QString kGrantTemplate = QStringLiteral("grant select,update,delete on [TABLENAME] to public");

// A query when the statement's first word, after blanks, comments ("--" to
// the end of the line, "/* … */") and opening brackets, is SELECT or WITH.
bool isQuery(const QString& statement) {
    static const QRegularExpression firstWord(
        QStringLiteral("^(?:\\s+|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/|\\()*([A-Za-z]+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = firstWord.match(statement);
    // Text that starts with a digit or another sign gets no first word and is executed as a
    // command.
    if (!m.hasMatch()) return false;
    const QString word = m.captured(1).toUpper();
    return word == u"SELECT" || word == u"WITH";
}

}  // namespace

bool MayUseSqlConsole() {
    // Without gobjComLib the rights are empty and access is refused. The right must be a whole ";"
    // item: "基本;SQL查询" passes, "SQL查询2" does not.
    const QString rights = gobjComLib ? gobjComLib->GetPrivFunc(glngSys, kToolsModule) : QString();
    return rights.split(u';').contains(QStringLiteral("SQL查询"));
}

void OpenSqlConsole() {
    if (!MayUseSqlConsole()) {
        ui::MsgBox(QStringLiteral("你没有使用SQL控制台的权限。"), ui::vbInformation, gstrSysName);
        return;
    }
    test w;
    ui::execModal(w);
}

// ------------------------------------------------------------------ test

test::test(QWidget* parent) : ui::FormDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("test"));
    setWindowTitle(QStringLiteral("测试用的窗体"));
    resize(px(9120), px(5820));
    Text1_ = new QPlainTextEdit(this);
    Text1_->setObjectName(QStringLiteral("Text1"));
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(14.25);
    Text1_->setFont(font);
    Text1_->setGeometry(0, px(120), px(8895), px(4095));
    // Lets F8, F1 and F2 be handled before the editor sees them.
    Text1_->installEventFilter(this);
    msh_ = new ui::FlexGrid(this);
    msh_->setObjectName(QStringLiteral("msh"));
    msh_->setGeometry(0, px(4320), px(8895), px(855));
    sb_ = new QStatusBar(this);
    sb_->setObjectName(QStringLiteral("sb"));
    sb_->setSizeGripEnabled(false);
    panel1_ = new QLabel(sb_);
    panel1_->setObjectName(QStringLiteral("sbPanel1"));
    sb_->addWidget(panel1_, 1);
}

QString test::status() const { return panel1_->text(); }

void test::run() {
    const QString statement = Text1_->toPlainText();
    if (statement.trimmed().isEmpty()) return;
    // The statement and its list hold the window.
    const ui::WorkInProgress work(this);
    try {
        if (isQuery(statement)) {
            RecordsetPtr rs;
            // A statement that opens no recordset shows a count of 0 below, not an error.
            OpenRecord(rs, QString(), statement);
            msh_->setRecordset(rs);
            msh_->setColWidth(0, 50);
            panel1_->setText(QStringLiteral("共有记录%1条").arg(rs ? rs->recordCount() : 0));
        } else {
            // Only non-queries need gcnOracle here; queries go through OpenRecord.
            if (!gcnOracle) throw Error(QStringLiteral("没有连接数据库。"));
            gcnOracle->execute(statement);
            panel1_->setText(QStringLiteral("命令完成"));
        }
    } catch (const Error& e) {
        panel1_->setText(QStringLiteral("错误提示:") + e.description());
    } catch (const std::exception& e) {
        panel1_->setText(QStringLiteral("错误提示:") + QString::fromUtf8(e.what()));
    }
}

bool test::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // F8 on blank text is not consumed and passes on to the editor.
        if (key == Qt::Key_F8 && !Text1_->toPlainText().trimmed().isEmpty()) {
            run();
            return true;
        }
        if (key == Qt::Key_F1) {
            // setPlainText replaces the whole text and clears the editor's undo history.
            Text1_->setPlainText(kSynonymTemplate);
            return true;
        }
        if (key == Qt::Key_F2) {
            Text1_->setPlainText(kGrantTemplate);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void test::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Measures in twips, from the window's outer size.
    const int width = std::max(0, frameGeometry().width() - px(200));
    const int sbHeight = sb_->sizeHint().height();
    sb_->setGeometry(0, height() - sbHeight, this->width(), sbHeight);
    Text1_->setGeometry(0, Text1_->y(), width, Text1_->height());
    // The grid gets the frame height less the editor and px(700), but is capped so that it never
    // reaches below the status bar's top edge.
    const int gridHeight = std::max(0, frameGeometry().height() - Text1_->height() - px(700));
    msh_->setGeometry(0, msh_->y(), width, std::min(gridHeight, std::max(0, sb_->y() - msh_->y())));
    // Column 0's width is set again after each resize.
    msh_->setColWidth(0, 50);
    panel1_->setMinimumWidth(std::max(0, sb_->width() - px(50)));
}

// ------------------------------------------------------------------ test1

test1::test1(QWidget* parent) : ui::FormDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("test1"));
    setFixedSize(px(9450), px(6570));
    msh_ = new ui::FlexGrid(this);
    msh_->setObjectName(QStringLiteral("msh"));
    msh_->setGeometry(px(120), px(120), px(9135), px(6255));
    msh_->setColWidth(0, 100);
}

void test1::bind(const RecordsetPtr& rs) {
    // A null recordset leaves the grid empty, but the window still opens.
    if (!rs) return;
    // Any std::exception raised while binding is swallowed, so the viewer still opens with
    // whatever the grid holds.
    try {
        msh_->setRecordset(rs);
        msh_->setColWidth(0, 100);
    } catch (const std::exception&) {
        // The viewer shows what it can.
    }
}

void test1::showMe(const RecordsetPtr& rs) {
    test1 w;
    w.bind(rs);
    ui::execModal(w);
}

// ------------------------------------------------------------------ Form1

Form1::Form1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // Because of this flag, the pointer VemoShow returns is no longer valid once the window is
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(px(15240), px(8835));
    grid_ = new ui::FlexGrid(this);
    grid_->setObjectName(QStringLiteral("VSFlexGrid1"));
    grid_->setGeometry(px(120), px(240), px(14775), px(7095));
    Label1_ = new QLabel(this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    Label1_->move(px(360), px(7800));
}

Form1* Form1::VemoShow(const RecordsetPtr& RseXse) {
    auto* w = new Form1;
    // Shown before the grid is filled; VemoShow returns at once and does not wait for the window.
    w->show();
    w->grid_->setRecordset(RseXse);
    // Shows the record count, or 0 for a null recordset; adjustSize fits the label to the number.
    w->Label1_->setText(QString::number(RseXse ? RseXse->recordCount() : 0));
    w->Label1_->adjustSize();
    return w;
}

}  // namespace kv::ruralscheme
