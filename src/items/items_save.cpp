// Saving matches: each marked row is reported to the centre (123 上传匹配,
// 124 取消匹配), traced ahead in the business log, and, once accepted, stored
// in 保险支付项目 in a short unit of its own, checked again there.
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
#include "platform/hostdb/unitofwork.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/journal.h"
#include "shared/loadedrows.h"
#include "shared/texthelpers.h"
#include "shared/webservice.h"

namespace kv::items {

namespace {
// The business-log kinds of the two calls.
constexpr const char* kMatchUploadIntent = "项目匹配上传";
constexpr const char* kMatchCancelIntent = "项目匹配取消";

QString quoted(QString text) { return text.replace(u'\'', QStringLiteral("''")); }

QString bigClassCode(const QString& cell) {
    const qsizetype dot = cell.indexOf(u'.');
    return dot < 0 ? cell : cell.left(dot);
}

// Whether a row the save sends or stores: marked, with a big class.
bool sentRow(const billedit::BillEdit& g, int r) {
    const QString mark = g.TextMatrix(r, col::是否修改);
    return (mark == QStringLiteral("新增") || mark == QStringLiteral("删除")) &&
           !g.TextMatrix(r, col::医保大类名称).isEmpty();
}
}  // namespace

// Inside the save's transaction, locking what it reads: the item's stored
// match is still the code the grid holds as stored (column 13, none when it
// is empty), and a match to be removed is still there.
bool frm保险项目::storedAsShown(int row) {
    const auto item = Variant(std::int64_t(grid_->RowData(row)));
    const auto klass = Variant(std::int64_t(mint险类_));
    const QString title = QString::fromUtf8(kCaption);
    const QString stored = grid_->TextMatrix(row, col::原医保项目编码);
    const QString match = QStringLiteral("Select 收费细目ID From 保险支付项目 Where 收费细目ID=[1] And 险类=[2]");
    if (!stored.isEmpty()) return StillExists(match + QStringLiteral(" And 项目编码=[3]"), title, {item, klass, Variant(stored)});
    if (StillExists(match + QStringLiteral(" And 项目编码 Is Not Null"), title, {item, klass})) return false;
    return grid_->TextMatrix(row, col::是否修改) != QStringLiteral("删除") || StillExists(match, title, {item, klass});
}

void frm保险项目::reloadMatch(int row) {
    gstrSQL = QStringLiteral("select B.项目编码,B.项目名称,B.附注,B.是否医保,B.大类ID,C.编码 as 大类编码,C.名称 as 大类名称 "
                             "from 保险支付项目 B,保险支付大类 C where B.收费细目ID=[1] and B.险类=[2] and B.大类ID=C.ID(+)");
    withErrCenter(
        [&] {
            RecordsetPtr rs = OpenRecordByParaList(gstrSQL, QString::fromUtf8(kCaption),
                                                   {Variant(std::int64_t(grid_->RowData(row))),
                                                    Variant(std::int64_t(mint险类_))});
            for (int c : {col::是否修改, col::大类ID, col::医保项目编码, col::医保项目名称, col::剂型2, col::医保项目附注,
                          col::原医保项目编码, col::医保大类名称, col::非医保, col::审核, col::要求审批})
                grid_->setTextMatrix(row, c, QString());
            if (rs->eof()) return;
            const auto text = [&](const char* field) { return StoredText(rs->value(QString::fromUtf8(field))); };
            grid_->setTextMatrix(row, col::大类ID, text("大类ID"));
            grid_->setTextMatrix(row, col::医保项目编码, text("项目编码"));
            grid_->setTextMatrix(row, col::医保项目名称, text("项目名称"));
            grid_->setTextMatrix(row, col::医保项目附注, text("附注"));
            grid_->setTextMatrix(row, col::原医保项目编码, text("项目编码"));
            if (!rs->value(QStringLiteral("大类编码")).isNothing() && !rs->value(QStringLiteral("大类名称")).isNothing())
                grid_->setTextMatrix(row, col::医保大类名称, text("大类编码") + u'.' + text("大类名称"));
            if (text("是否医保") == QLatin1String("0")) grid_->setTextMatrix(row, col::非医保, QStringLiteral("√"));
        },
        ErrHandling{false, false, {}});
}

void frm保险项目::cmdSave_Click() {
    if (ui::WorkInProgress::windows().contains(this)) return;
    // The save holds the window: it stays open, and nothing the operator
    // types or clicks meanwhile acts, now or after the save.
    const ui::WorkInProgress work(this);
    billedit::BillEdit& g = *grid_;
    const QString title = QString::fromUtf8(kCaption);
    QStringList notSaved;
    std::vector<int> notSavedRows;

    // Before anything is sent or stored: every row the save would write over
    // still holds what the grid shows as stored (another desk may have set,
    // changed or removed the match since).  The error centre asks once the
    // unit has ended.
    std::vector<int> refused;
    const bool checked = withErrCenter([&] {
        refused.clear();
        UnitOfWork unit(gcnOracle);
        for (int r = 1; r < g.Rows(); ++r)
            if (sentRow(g, r) && !storedAsShown(r)) refused.push_back(r);
    });
    if (!checked) return;
    if (!refused.empty()) {
        QStringList said;
        for (int r : refused) {
            const QString text = ChangedByOtherDesk(QStringLiteral("项目[") + g.TextMatrix(r, col::编码) +
                                                    QStringLiteral("]的医保对照"));
            if (!said.contains(text)) said << text;
        }
        // Only the refused rows show what is stored now; every other row
        // keeps its mark for the next save.
        for (int r : refused) reloadMatch(r);
        const bool marked = anyRowMarked();
        cmdRestore_->setEnabled(marked);
        cmdSave_->setEnabled(marked);
        ui::MsgBox(said.join(QStringLiteral("\r\n")), ui::vbExclamation, gstrSysName, this);
        return;
    }

    // Each row the centre accepts is stored at once, in a short unit of its
    // own: no transaction is open while the centre is called or a box is
    // shown.  A save stopped at a row leaves the rows before it stored and
    // unmarked; that row and those after it keep their marks.
    const auto stopAt = [&](int row) {
        pg_->hide();
        std::size_t next = 0;
        for (int k = 1; k < row; ++k) {
            if (next < notSavedRows.size() && notSavedRows[next] == k) {
                ++next;
                continue;
            }
            g.setTextMatrix(k, col::是否修改, QString());
        }
        const bool marked = anyRowMarked();
        cmdRestore_->setEnabled(marked);
        cmdSave_->setEnabled(marked);
    };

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
            stopAt(r);
            return;
        }

        // The call, traced ahead: until the row is stored here, the match the
        // centre may hold stays open in the business log.
        journal::Intent intent;
        std::vector<journal::Intent> unanswered;  // earlier tries whose outcome is not known
        QString reply;
        bool accepted = false;
        const bool answered = withErrCenter([&] {
            if (!intent.id.isEmpty()) unanswered.push_back(intent);
            intent = journal::Intent();
            intent.what = add ? QString::fromUtf8(kMatchUploadIntent) : QString::fromUtf8(kMatchCancelIntent);
            intent.details = id;
            // Without a client the call never goes out: nothing to trace.
            if (gobjSoapClient) journal::begin(intent);
            try {
                accepted = ExecuteBusiness(add ? 123 : 124, request, reply,
                                           add ? QStringLiteral("上传匹配") : QStringLiteral("取消匹配"));
            } catch (const kv::Error& e) {
                if (!intent.id.isEmpty()) journal::replied(intent, e.description());
                throw;
            }
            journal::replied(intent, accepted ? QStringLiteral("status=true") : QStringLiteral("status=false"));
        });
        if (!answered) {
            stopAt(r);
            return;
        }
        if (!accepted) {
            journal::complete(intent, QStringLiteral("拒绝：") + reply);
            for (const journal::Intent& earlier : unanswered)
                journal::complete(earlier, QStringLiteral("重试时被拒绝"));
            stopAt(r);
            ui::MsgBox(reply, ui::vbInformation, QStringLiteral("提示"), this);
            return;
        }

        // The host's side of the accepted call, checked again in its unit;
        // the error centre's 重试 runs the unit again, never the call.
        bool asShown = true;
        const bool stored = withErrCenter([&] {
            UnitOfWork unit(gcnOracle);
            asShown = storedAsShown(r);
            if (!asShown) return;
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
            unit.commit();
        });
        if (!stored || !asShown) {
            // The centre holds what the hospital did not store: the intent
            // stays open, and the operator is told what the centre holds.
            const QString item = QStringLiteral("项目[") + g.TextMatrix(r, col::编码) + QStringLiteral("]");
            const QString held = add ? QStringLiteral("医保中心已接受%1的对码上传（%2）").arg(item, g.TextMatrix(r, col::医保项目编码))
                                     : QStringLiteral("医保中心已取消%1的对码").arg(item);
            QString told = held + QStringLiteral("，但医院没有保存");
            if (!asShown) {
                told = ChangedByOtherDesk(item + QStringLiteral("的医保对照")) + QStringLiteral("\r\n") + told;
                reloadMatch(r);
            }
            told += QStringLiteral("。已记入业务日志，请核对后重新保存该项目。");
            stopAt(r);
            ui::MsgBox(told, ui::vbExclamation, gstrSysName, this);
            return;
        }
        journal::complete(intent, QStringLiteral("已记录"));
        for (const journal::Intent& earlier : unanswered) journal::complete(earlier, QStringLiteral("已由重试受理"));
        // Every row of the item (a drug is listed once per alias) holds the
        // code now stored; the other rows that the operator left unmarked
        // show the match as stored: its code, name, class and note.
        const QString code = add ? g.TextMatrix(r, col::医保项目编码) : QString();
        for (int k = 1; k < rows; ++k) {
            if (g.RowData(k) != g.RowData(r)) continue;
            g.setTextMatrix(k, col::原医保项目编码, code);
            if (k == r || !g.TextMatrix(k, col::是否修改).isEmpty()) continue;
            for (int c : {col::大类ID, col::医保项目编码, col::医保项目名称, col::剂型2, col::医保项目附注,
                          col::医保大类名称, col::非医保})
                g.setTextMatrix(k, c, g.TextMatrix(r, c));
        }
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
    if (!complete)
        ui::MsgBox(QStringLiteral("以下项目没有选择医保大类，未保存：\r\n") + notSaved.join(QStringLiteral("\r\n")),
                   ui::vbInformation, gstrSysName, this);
}

}  // namespace kv::items
