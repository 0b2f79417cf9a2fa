/*
 * Downloads the disease catalogue for the hospital code from the SOAP client and stores each entry
 * through kv_保险病种_沅岚合医, giving each one an ID one above the table's current maximum. While it
 * runs, the form shows a status text and a red bar that grows across the width of the hidden
 * pbrBar. download drives the run: it parses the reply into a DOM document, collects the
 * diseaseId, diseaseName and pinyinCode elements, and stores entry i from the i-th element of each
 * list. runStep wraps each stage in the error centre and switches the buttons between idle and the
 * running look. stop only sets a flag, which the loop checks between entries.
 */
#include "frm保险病种目录.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDomDocument>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "frm保险病种对码.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/webservice.h"

namespace kv::diseases {
namespace {

// Serves as the window title, the heading text and the caption passed to every database call.
const QString kCaption = QStringLiteral("保险病种目录下载");

}  // namespace

void frm保险病种目录::ShowMe(QWidget* owner, int 险类) {
    // The dialog lives on the stack, and execModal returns once it is closed.
    frm保险病种目录 w(owner, 险类);
    ui::execModal(w);
}

frm保险病种目录::frm保险病种目录(QWidget* owner, int 险类) : ui::FormDialog(owner), 险类_(险类) {
    ui::Forms::add(this);
    setObjectName(QStringLiteral("frm保险病种目录"));
    setWindowTitle(kCaption);
    setFixedSize(420, 170);
    auto* caption = new QLabel(kCaption, this);
    caption->setObjectName(QStringLiteral("LabCaption"));
    caption->setGeometry(16, 12, 388, 24);
    QFont f = caption->font();
    f.setPointSize(12);
    f.setBold(true);
    caption->setFont(f);
    for (int i = 0; i < 2; ++i) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setGeometry(8, 40 + i * 76, 404, 4);
    }
    pbrBar_ = new QLabel(this);
    pbrBar_->setObjectName(QStringLiteral("pbrBar"));
    pbrBar_->setGeometry(16, 400, 388, 18);  // out of sight: only its width counts
    labBar_ = new QLabel(this);
    labBar_->setObjectName(QStringLiteral("labBar"));
    labBar_->setStyleSheet(QStringLiteral("background: red;"));
    // Starts at zero width; download resizes it to a share of pbrBar's width.
    labBar_->setGeometry(16, 80, 0, 18);
    LabStatus_ = new QLabel(this);
    LabStatus_->setObjectName(QStringLiteral("LabStatus"));
    LabStatus_->setGeometry(16, 54, 388, 20);
    cmdDown_ = new QPushButton(QStringLiteral("下载(&O)"), this);
    cmdDown_->setObjectName(QStringLiteral("cmdDown"));
    cmdDown_->setGeometry(228, 128, 84, 28);
    cmdStop_ = new QPushButton(QStringLiteral("终止(&S)"), this);
    cmdStop_->setObjectName(QStringLiteral("cmdStop"));
    // 终止 sits exactly over 下载, and idle and showRunning keep only one of them visible.
    cmdStop_->setGeometry(cmdDown_->geometry());
    cmdStop_->hide();
    cmdDown_->raise();
    cmdCancel_ = new QPushButton(QStringLiteral("关闭(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(320, 128, 84, 28);
    // With autoDefault off, Enter does not press any of the three buttons.
    for (QPushButton* b : {cmdDown_, cmdStop_, cmdCancel_}) b->setAutoDefault(false);
    connect(cmdDown_, &QPushButton::clicked, this, [this] { download(); });
    connect(cmdStop_, &QPushButton::clicked, this, [this] { stop(); });
    connect(cmdCancel_, &QPushButton::clicked, this, &QWidget::close);
}

void frm保险病种目录::idle() {
    cmdStop_->hide();
    cmdDown_->show();
    cmdCancel_->setEnabled(true);
}

void frm保险病种目录::showRunning(bool stopUsable) {
    cmdDown_->hide();
    cmdCancel_->setEnabled(false);
    cmdStop_->show();
    cmdStop_->setEnabled(stopUsable);
}

// Returns withErrCenter's result. On a kv::Error the form goes idle before the rethrow, so the
// error centre's question is asked over an idle form. Because showRunning sits inside the lambda,
// a repeated step restores the running look.
bool frm保险病种目录::runStep(bool stopUsable, const std::function<void()>& step) {
    return withErrCenter([&] {
        showRunning(stopUsable);
        try {
            step();
        } catch (const kv::Error&) {
            idle();
            throw;
        }
    }, ErrHandling{false, false, {}});
}

void frm保险病种目录::download() {
    // Held to the end: the window and its owner stay, and only 终止 and the
    // download's own boxes take input.
    const ui::WorkInProgress work(this, {cmdStop_});
    // Clears a flag that a 终止 click may have left set, so it cannot cancel this run.
    stop_ = false;
    // 终止 stays disabled until the catalogue has been read.
    showRunning(false);
    LabStatus_->setText(QStringLiteral("正在读取数据..."));
    ui::WorkInProgress::letEventsRun();

    ui::EventPump pump;
    QDomDocument doc;
    const bool fetched = runStep(false, [&] {
        // A missing client is raised as error 91, so the error centre handles it like any other
        // failure.
        if (!gobjSoapClient) throw kv::Error(QStringLiteral("对象变量或 With 块变量未设置"), 91);
        const Variant reply = gobjSoapClient->getDiseaseCatalog(gstr医院编码);
        // Resets the document so that a repeated step cannot keep content from the earlier try. A
        // null reply leaves it empty, no IDs are found, and the loop stores nothing.
        doc = QDomDocument();
        if (!reply.isNull()) doc.setContent(reply.toText());
    });
    // If the fetch failed or was abandoned, nothing is stored.
    if (!fetched) {
        idle();
        return;
    }
    // The number of diseaseId elements sets the number of entries. Shorter name or spell-code
    // lists are caught inside the store step.
    const std::vector<QDomElement> ids = SelectElements(doc, QStringLiteral("diseaseId"));
    const std::vector<QDomElement> names = SelectElements(doc, QStringLiteral("diseaseName"));
    const std::vector<QDomElement> spells = SelectElements(doc, QStringLiteral("pinyinCode"));
    cmdStop_->setEnabled(true);
    ui::WorkInProgress::letEventsRun();

    // Any number of entries; one entry shows "100.00 %" and a full bar.
    const qsizetype last = qsizetype(ids.size()) - 1;
    // last is the count minus one. For example, 5 entries give last = 4, and i runs from 0 to 4.
    for (qsizetype i = 0; i <= last; ++i) {
        LabStatus_->setText(last > 0 ? matchPercent(int(i), int(last)) : QStringLiteral("100.00 %"));
        // The width uses 64-bit arithmetic. With pbrBar 388 wide, i = 2 and last = 4, the bar is
        // 388 * 2 / 4 = 194.
        labBar_->resize(last > 0 ? int(qint64(pbrBar_->width()) * i / last) : pbrBar_->width(), labBar_->height());
        pump();
        // The hook runs after events are pumped and before the stop flag is checked.
        if (hook_) hook_(int(i));
        // OK ends the run with the bar emptied. Cancel clears the flag and goes on to store this
        // entry.
        if (stop_) {
            if (ui::MsgBox(QStringLiteral("确认取消诊疗项目下载吗！"), ui::vbOKCancel | ui::vbInformation | ui::vbDefaultButton2,
                           gstrSysName, this) == ui::vbOK) {
                idle();
                labBar_->resize(0, labBar_->height());
                stop_ = false;
                return;
            }
            stop_ = false;
        }
        // 终止 is usable during each store. A step that fails and is not repeated ends the loop.
        const bool stored = runStep(true, [&] {
            if (std::size_t(i) >= names.size() || std::size_t(i) >= spells.size())
                throw kv::Error(QStringLiteral("病种目录第%1项缺少名称或简码。").arg(i + 1), 91);
            // The service's code goes into the call text with its apostrophes
            // doubled; name and spell code lose theirs.
            QString code = ids[std::size_t(i)].text();
            code.replace(u'\'', QStringLiteral("''"));
            QString name = names[std::size_t(i)].text();
            name.remove(u'\'');
            QString spell = spells[std::size_t(i)].text();
            spell.remove(u'\'');
            // Read fresh for every entry, so each new row takes the next number. nvl makes an
            // empty table start at 1.
            RecordsetPtr rs = gobjDatabase->OpenSQLRecord(QStringLiteral("Select nvl(max(ID),0) + 1 From 保险病种"), kCaption);
            rs->moveFirst();
            const long id = std::lround(rs->value(0).toDouble());
            // The last argument is always '0'.
            gstrSQL = QStringLiteral("kv_保险病种_沅岚合医 (") + QString::number(id) + QStringLiteral(" ,") +
                      QString::number(险类_) + QStringLiteral(" ,'") + code + QStringLiteral("','") + name +
                      QStringLiteral("','") + spell + QStringLiteral("','") + QStringLiteral("0") + QStringLiteral("')");
            gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
        });
        if (!stored) break;
    }
    // Reached both after the last entry and after a failed store.
    idle();
}

}  // namespace kv::diseases
