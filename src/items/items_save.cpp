// Saving matches: each marked row is reported to the centre (123 上传匹配,
// 124 取消匹配) and, once accepted, stored in 保险支付项目; all database work
// of one save is one transaction.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "frm保险项目.h"
#include "items_common.h"
#include "platform/billedit/billedit.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "shared/webservice.h"

namespace kv::items {

namespace {
QString quoted(QString text) { return text.replace(u'\'', QStringLiteral("''")); }

QString bigClassCode(const QString& cell) {
    const qsizetype dot = cell.indexOf(u'.');
    return dot < 0 ? cell : cell.left(dot);
}
}  // namespace

void frm保险项目::cmdSave_Click() {
    if (ui::WorkInProgress::windows().contains(this)) return;
    // The save holds the window: it stays open, and nothing the operator
    // types or clicks meanwhile acts, now or after the save.
    const ui::WorkInProgress work(this);
    billedit::BillEdit& g = *grid_;
    const QString title = QString::fromUtf8(kCaption);
    std::vector<std::pair<int, QString>> storedBefore;  // column 13 of the rows handled
    QStringList notSaved;
    std::vector<int> notSavedRows;

    // Ends an interrupted save: nothing of it stays in the database, and the
    // grid is as it was before the save.
    const auto abandon = [&] {
        pg_->hide();
        gcnOracle->rollbackTrans();
        for (auto it = storedBefore.rbegin(); it != storedBefore.rend(); ++it)
            g.setTextMatrix(it->first, col::原医保项目编码, it->second);
    };

    gcnOracle->beginTrans();
    setPg();
    pg_->setValue(0);
    pg_->show();
    const int rows = g.Rows();
    for (int r = 1; r < rows; ++r) {
        // The progress bar repaints.
        ui::WorkInProgress::letEventsRun();
        pg_->setValue(int(std::lround(double(r) * 100.0 / rows)));
        const QString mark = g.TextMatrix(r, col::是否修改);
        const bool add = mark == QStringLiteral("新增");
        if (!add && mark != QStringLiteral("删除")) continue;
        const QString big = g.TextMatrix(r, col::医保大类名称);
        if (big.isEmpty()) {
            notSaved << g.TextMatrix(r, col::收费细目);
            notSavedRows.push_back(r);
            continue;
        }
        const QString id = QString::number(g.RowData(r));
        const QString request =
            add ? MakeXML(QStringLiteral("type^id^name^NHCode"),
                          JoinSeparated({bigClassCode(big), id, g.TextMatrix(r, col::收费细目),
                                         g.TextMatrix(r, col::医保项目编码)},
                                        u'^'),
                          true)
                : MakeXML(QStringLiteral("type^id"), JoinSeparated({bigClassCode(big), id}, u'^'), true);
        if (request.isEmpty()) {  // MakeXML has said why
            abandon();
            return;
        }
        QString reply;
        bool accepted = false;
        if (!withErrCenter([&] {
                accepted = ExecuteBusiness(add ? 123 : 124, request, reply,
                                           add ? QStringLiteral("上传匹配") : QStringLiteral("取消匹配"));
            })) {
            abandon();
            return;
        }
        if (!accepted) {
            ui::MsgBox(reply, ui::vbInformation, QStringLiteral("提示"), this);
            abandon();
            return;
        }
        const bool stored = withErrCenter([&] {
            if (add) {
                const double classId = vb::Val(g.TextMatrix(r, col::大类ID));
                gstrSQL = QStringLiteral("KV_保险支付项目_Modify(") + id + u',' + QString::number(mint险类_) + u',' +
                          (classId != 0 ? QString::number(qlonglong(classId)) : QStringLiteral("null")) +
                          QStringLiteral(",'") + quoted(g.TextMatrix(r, col::医保项目编码)) + QStringLiteral("','") +
                          quoted(g.TextMatrix(r, col::医保项目名称)) + QStringLiteral("','") +
                          quoted(g.TextMatrix(r, col::医保项目附注)) + QStringLiteral("',") +
                          (g.TextMatrix(r, col::非医保).trimmed() == QStringLiteral("√") ? u'0' : u'1') + u')';
                gobjDatabase->ExecuteProcedure(gstrSQL, title);
                gcnOracle->execute(QStringLiteral("update 保险支付项目 set  要求审批=0 where 收费细目Id=") + id +
                                   QStringLiteral(" and 险类=") + QString::number(mint险类_));
            } else {
                gstrSQL = QStringLiteral("KV_保险支付项目_Delete(") + id + u',' + QString::number(mint险类_) + u')';
                gobjDatabase->ExecuteProcedure(gstrSQL, title);
            }
        });
        if (!stored) {
            abandon();
            return;
        }
        storedBefore.emplace_back(r, g.TextMatrix(r, col::原医保项目编码));
        g.setTextMatrix(r, col::原医保项目编码, g.TextMatrix(r, col::医保项目编码));
    }
    std::size_t next = 0;
    for (int r = 1; r < g.Rows(); ++r) {
        if (next < notSavedRows.size() && notSavedRows[next] == r) {
            ++next;
            continue;
        }
        g.setTextMatrix(r, col::是否修改, QString());
    }
    const bool complete = notSaved.isEmpty();
    cmdRestore_->setEnabled(!complete);
    cmdSave_->setEnabled(!complete);
    pg_->hide();
    gcnOracle->commitTrans();
    if (!complete)
        ui::MsgBox(QStringLiteral("以下项目没有选择医保大类，未保存：\r\n") + notSaved.join(QStringLiteral("\r\n")),
                   ui::vbInformation, gstrSysName, this);
}

}  // namespace kv::items
