// Saving matches: each marked row is reported to the centre (123 上传匹配,
// 124 取消匹配), traced ahead in the business log, and, once accepted, stored
// in 保险支付项目 in a short unit of its own, checked again there.  While a
// row's call stands the item is claimed (shared/trace/callclaims.h), so another
// desk sends nothing for it meanwhile.  Nothing is sent or stored for a
// class another desk deleted, or for another made under its number.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <algorithm>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "frm保险项目.h"
#include "items_common.h"
#include "match_entries.h"
#include "matchproof.h"
#include "platform/billedit/billedit.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "platform/hostdb/unitofwork.h"
#include "shared/trace/callclaims.h"
#include "shared/classasread.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "shared/loadedrows.h"
#include "shared/texthelpers.h"
#include "shared/webservice.h"

namespace kv::items {

namespace {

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

// What `who` holds of an item's match now, as a message says it.
QString holdsText(const QString& who, const QString& code, bool any) {
    return any ? who + QStringLiteral("现在的对码是") + code : who + QStringLiteral("现在没有该项目的对码");
}

// Of a row's tries whose outcome is not known (`last` and those before it,
// each with its id while its entry was written), closes the entries the
// business log proves settled: another desk's call for the item and class,
// sent after the entry's reply, was stored.  Whether `last` is settled so.
bool closeProven(const journal::Intent& last, const std::vector<journal::Intent>& earlier) {
    if (last.id.isEmpty()) return false;
    std::vector<journal::Intent> tries = earlier;
    tries.push_back(last);
    const std::vector<journal::Intent> open = OpenMatchEntries(last.details.toLong(), long(last.insuranceClass));
    bool lastSettled = false;
    for (const journal::Intent& t : tries) {
        if (t.id.isEmpty()) continue;
        const QString outcome = MatchSettled(t);
        if (t.id == last.id) lastSettled = !outcome.isEmpty();
        if (outcome.isEmpty()) continue;
        for (const journal::Intent& o : open)
            if (o.id == t.id) journal::complete(o, outcome);
    }
    return lastSettled;
}

}  // namespace

// Inside a unit, locking what it reads: the window's class is still the
// one its load listed (its number, and its 名称 as listed); otherwise the
// refusal naming it.
QString frm保险项目::classNotAsRead() {
    const int listed = cmb_->findData(qlonglong(mint险类_));
    return ClassNotAsRead(mint险类_, listed < 0 ? std::nullopt : std::optional(cmb_->itemText(listed)),
                          QString::fromUtf8(kCaption));
}

frm保险项目::StoredMatch frm保险项目::readStored(long item, bool locking) {
    RecordsetPtr rs = OpenRecordByParaList(
        QStringLiteral("Select 项目编码, 大类ID, 是否医保, 项目名称, 附注 From 保险支付项目 Where 收费细目ID=[1] And 险类=[2]") +
            (locking ? QStringLiteral(" for update") : QString()),
        QString::fromUtf8(kCaption), {Variant(std::int64_t(item)), Variant(std::int64_t(mint险类_))});
    StoredMatch m;
    if (rs->eof()) return m;
    const auto text = [&](int field) {
        const Variant v = rs->value(field);
        return v.isNothing() ? QString() : v.toText();
    };
    m.code = text(0);
    m.classId = text(1);
    m.insured = text(2);
    m.name = text(3);
    m.note = text(4);
    return m;
}

frm保险项目::StoredMatch frm保险项目::asRead(long item) {
    if (!readIndexed_) {
        // What the load read of every listed item, looked up once a save
        // needs it (the load itself keeps only the rows it read).
        readIndexed_ = true;
        if (readRows_ && readRows_->recordCount() > 0) {
            const RecordsetPtr rs = readRows_->clone();
            const int fID = rs->fieldIndex(QStringLiteral("ID")), fCode = rs->fieldIndex(QStringLiteral("项目编码")),
                      fClass = rs->fieldIndex(QStringLiteral("大类ID")), fInsured = rs->fieldIndex(QStringLiteral("是否医保")),
                      fName = rs->fieldIndex(QStringLiteral("项目名称")), fNote = rs->fieldIndex(QStringLiteral("附注"));
            const auto text = [&](int field) {
                if (field < 0) return QString();
                const Variant v = rs->value(field);
                return v.isNothing() ? QString() : v.toText();
            };
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                const long id = long(rs->value(fID).toLong());
                if (read_.count(id)) continue;
                read_[id] = StoredMatch{text(fCode), text(fClass), text(fInsured), text(fName), text(fNote)};
            }
        }
    }
    const auto found = read_.find(item);
    return found == read_.end() ? StoredMatch{} : found->second;
}

void frm保险项目::forgetRead(RecordsetPtr rows) {
    readRows_ = std::move(rows);
    read_.clear();
    readIndexed_ = false;
}

// Inside a unit, locking what it reads: the item's stored match is still
// what the window read of it, every field the save writes (项目编码, 大类ID,
// 是否医保, 名称, 附注) and whether there is one at all.
bool frm保险项目::storedAsShown(int row) {
    const long item = long(grid_->RowData(row));
    return readStored(item, true) == asRead(item);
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
            const long item = long(grid_->RowData(row));
            asRead(item);
            read_[item] = readStored(item, false);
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
    // Rows that keep their mark whatever happens to the rows around them
    // (no big class, another desk's call standing), in order.
    std::vector<int> keptRows;
    // What the operator is told at the end of the save about rows another
    // desk changed or is sending.
    QStringList told;
    const auto tell = [&](const QString& text) {
        if (!told.contains(text)) told << text;
    };
    const auto itemOf = [&](int r) { return QStringLiteral("项目[") + g.TextMatrix(r, col::编码) + u']'; };

    // Before anything is sent or stored: every row the save would write over
    // still holds what the window read of it (another desk may have set,
    // changed or removed the match since).  The error centre asks once the
    // unit has ended.  Each row is checked again just before its own call.
    std::vector<int> refused;
    QString classGone;  // the refusal naming the class, when it is not as read
    const bool checked = withErrCenter([&] {
        refused.clear();
        UnitOfWork unit(gcnOracle);
        bool anySent = false;
        for (int r = 1; r < g.Rows(); ++r)
            if (sentRow(g, r)) {
                anySent = true;
                if (!storedAsShown(r)) refused.push_back(r);
            }
        classGone = anySent ? classNotAsRead() : QString();
    });
    if (!checked) return;
    if (!classGone.isEmpty()) {
        // Another desk deleted the class, or made another under its number:
        // nothing is sent, the marks stay.
        ui::MsgBox(classGone, ui::vbExclamation, gstrSysName, this);
        return;
    }
    if (!refused.empty()) {
        for (int r : refused) tell(ChangedByOtherDesk(itemOf(r) + QStringLiteral("的医保对照")));
        // Only the refused rows show what is stored now; every other row
        // keeps its mark for the next save.
        for (int r : refused) reloadMatch(r);
        const bool marked = anyRowMarked();
        cmdRestore_->setEnabled(marked);
        cmdSave_->setEnabled(marked);
        ui::MsgBox(told.join(QStringLiteral("\r\n")), ui::vbExclamation, gstrSysName, this);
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
            if (next < keptRows.size() && keptRows[next] == k) {
                ++next;
                continue;
            }
            g.setTextMatrix(k, col::是否修改, QString());
        }
        const bool marked = anyRowMarked();
        cmdRestore_->setEnabled(marked);
        cmdSave_->setEnabled(marked);
    };
    // The rows another desk changed or is sending, told before a stop's own box.
    const auto tellDesks = [&] {
        if (!told.isEmpty()) ui::MsgBox(told.join(QStringLiteral("\r\n")), ui::vbExclamation, gstrSysName, this);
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
            keptRows.push_back(r);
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
            tellDesks();
            return;
        }

        // The item is claimed while its call stands and its host unit runs:
        // in one short unit the row is checked again as the window read it
        // and the claim written; another desk's live claim refuses before
        // anything is sent.  Every try (the error centre's 重试 too) claims
        // again, and every end of a try releases the claim before a box.
        const callclaims::Object object{QString::fromUtf8(callclaims::kItemMatch),
                                        QString::number(mint险类_) + u'|' + id};
        callclaims::Claim claim;
        journal::Intent intent;
        std::vector<journal::Intent> unanswered;  // earlier tries whose outcome is not known
        // The item's open entries in this class written before this row's
        // call (of any desk, in flight or not): the call, once stored,
        // closes those whose reply came before its store.
        std::vector<journal::Intent> openBefore;
        QString reply;
        bool accepted = false;
        QString classGoneHere;  // the refusal naming the class, when it is not as read
        // Every end of a try lets the claim go before the error centre asks.
        ErrHandling releaseFirst;
        releaseFirst.beforeAsk = [&] { claim.release(); };
        callclaims::Outcome got = callclaims::Outcome::Claimed;
        const bool answered = withErrCenter(
            [&] {
                got = callclaims::claim(claim, object, [&] {
                    classGoneHere = classNotAsRead();
                    return classGoneHere.isEmpty() && storedAsShown(r);
                });
                if (got != callclaims::Outcome::Claimed) return;
                if (!intent.id.isEmpty()) unanswered.push_back(intent);
                openBefore.clear();
                if (gobjSoapClient)
                    for (journal::Intent& e : OpenMatchEntries(long(g.RowData(r)), mint险类_)) {
                        const bool ours = e.id == intent.id ||
                                          std::any_of(unanswered.begin(), unanswered.end(),
                                                      [&](const journal::Intent& u) { return u.id == e.id; });
                        if (!ours) openBefore.push_back(std::move(e));
                    }
                intent = journal::Intent();
                intent.what = add ? QString::fromUtf8(kMatchUploadIntent) : QString::fromUtf8(kMatchCancelIntent);
                intent.details = id;
                intent.insuranceClass = mint险类_;
                intent.bigClass = bigClassCode(big);
                // Without a client the call never goes out: nothing to trace.
                if (gobjSoapClient) journal::begin(intent);
                try {
                    accepted = ExecuteBusiness(add ? 123 : 124, request, reply,
                                               add ? QStringLiteral("上传匹配") : QStringLiteral("取消匹配"));
                } catch (const kv::Error& e) {
                    TraceServiceFailure(intent, e);  // not sent when it never connected
                    throw;
                }
                journal::replied(intent, accepted ? QStringLiteral("status=true") : QStringLiteral("status=false"));
            },
            releaseFirst);
        enum class Try { Sent, Changed, Busy, GaveUp } end =
            !answered                                ? Try::GaveUp
            : got == callclaims::Outcome::Claimed    ? Try::Sent
            : got == callclaims::Outcome::Changed    ? Try::Changed
            : got == callclaims::Outcome::Busy       ? Try::Busy
                                                     : Try::GaveUp;
        if (end == Try::Changed && !classGoneHere.isEmpty()) {
            // Another desk deleted the class, or made another under its
            // number: nothing is sent for this row or those after it, which
            // keep their marks.  An earlier try whose outcome is not known
            // stays listed.
            stopAt(r);
            tellDesks();
            ui::MsgBox(classGoneHere, ui::vbExclamation, gstrSysName, this);
            return;
        }
        if (end == Try::Changed) {
            // Another desk set, changed or removed the match since the
            // window read it: the row shows what is stored, the save goes on.
            // An earlier try whose outcome is not known (a time-out) is
            // settled when another desk's call for the item, sent after its
            // reply, was stored.
            closeProven(intent, unanswered);
            tell(ChangedByOtherDesk(itemOf(r) + QStringLiteral("的医保对照")));
            reloadMatch(r);
            continue;
        }
        if (end == Try::Busy) {
            // Another desk's call for the item stands: nothing is sent, the
            // row keeps its mark for a later save.
            tell(itemOf(r) + QStringLiteral("正由其他操作员上传或取消对码，请稍后刷新再试。"));
            keptRows.push_back(r);
            continue;
        }
        if (end == Try::GaveUp) {
            stopAt(r);
            tellDesks();
            return;
        }
        if (!accepted) {
            // Refused; unless the request went out more than once: the first
            // may have been carried out, the entries stay listed.
            claim.release();
            const bool refused = !gobjSoapClient || TraceRefusal(intent, reply);
            if (refused)
                for (const journal::Intent& earlier : unanswered)
                    journal::completeIfOpen(earlier, QStringLiteral("重试时被拒绝"));
            stopAt(r);
            tellDesks();
            ui::MsgBox(refused ? reply : reply + kResentRefusal + QStringLiteral("\r\n") + journal::remedy(intent),
                       ui::vbInformation, QStringLiteral("提示"), this);
            return;
        }

        // The host's side of the accepted call, checked again in its unit
        // (every field the window read, and, once the claim is gone, no
        // other desk's live claim); the claim goes with its writes.  An
        // error releases the claim before the error centre asks; its 重试
        // runs the unit again, never the call.
        bool asShown = true, otherDesk = false, stored = false, alreadyStored = false;
        const QString sentCode = add ? g.TextMatrix(r, col::医保项目编码) : QString();
        // The big class the row stores (大类ID), as a stored row reads it.
        const double sentClass = vb::Val(g.TextMatrix(r, col::大类ID));
        const QString sentClassId = add && sentClass != 0 ? QString::number(qlonglong(sentClass)) : QString();
        StoredMatch written;
        // The entries this call settles once stored: written before it was
        // sent, their reply (or time-out) logged before the store, or their
        // desk gone without one (its call ended with it).
        std::vector<journal::Intent> settled;
        if (!openBefore.empty()) {
            const QDateTime now = QDateTime::currentDateTime();
            for (journal::Intent& e : OpenMatchEntries(long(g.RowData(r)), mint险类_))
                if ((e.replied || !journal::inFlight(e, now)) &&
                    std::any_of(openBefore.begin(), openBefore.end(),
                                [&](const journal::Intent& b) { return b.id == e.id; }))
                    settled.push_back(std::move(e));
        }
        const UnitEnd wrote = inUnitOfWork(
            [&] {
                classGoneHere = classNotAsRead();
                if (!classGoneHere.isEmpty()) return false;
                otherDesk = !claim.held() && callclaims::heldElsewhere(object).has_value();
                if (otherDesk) return false;
                asShown = storedAsShown(r);
                if (!asShown) {
                    // Another desk stored a match meanwhile: when it is what
                    // this call sent (the same code under the same big class,
                    // or none for a removal) the hospital already holds what
                    // the scheme holds.
                    const StoredMatch now = readStored(long(g.RowData(r)), false);
                    alreadyStored = add ? now.code == sentCode && now.classId == sentClassId : now == StoredMatch{};
                    return false;
                }
                if (add) {
                    gstrSQL = QStringLiteral("KV_保险支付项目_Modify(") + id + u',' + QString::number(mint险类_) + u',' +
                              (sentClassId.isEmpty() ? QStringLiteral("null") : sentClassId) +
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
                written = readStored(long(g.RowData(r)), false);
                claim.releaseInUnit();
                return true;
            },
            releaseFirst);
        if (wrote == UnitEnd::Committed) {
            claim.released();
            read_[long(g.RowData(r))] = written;
            stored = true;
        }
        claim.release();
        const auto closeEarlier = [&](const QString& by) {
            for (const journal::Intent& earlier : unanswered) journal::completeIfOpen(earlier, by);
            // The item's earlier entries in this class, of any desk: this
            // call settles what they left open.
            for (const journal::Intent& earlier : settled)
                if (const QString outcome = MatchClosedBy(earlier, intent); !outcome.isEmpty())
                    journal::complete(earlier, outcome);
            settled.clear();
        };
        if (!stored && alreadyStored) {
            // Settled: the row shows what the other desk stored, the save
            // goes on.
            journal::complete(intent, QString::fromUtf8(kMatchFoundStored));
            closeEarlier(QStringLiteral("已由重试受理"));
            tell(ChangedByOtherDesk(itemOf(r) + QStringLiteral("的医保对照")));
            reloadMatch(r);
            continue;
        }
        if (!stored) {
            // The centre holds what the hospital did not store: the intent
            // stays open, and the operator is told what the centre holds.
            const QString item = itemOf(r);
            const QString held = add ? QStringLiteral("医保中心已接受%1的对码上传（%2）").arg(item, g.TextMatrix(r, col::医保项目编码))
                                     : QStringLiteral("医保中心已取消%1的对码").arg(item);
            QString text = held + QStringLiteral("，但医院没有保存");
            if (!classGoneHere.isEmpty()) {
                text = classGoneHere + QStringLiteral("\r\n") + text +
                       QStringLiteral("。已记入业务日志，请与医保中心核对后处理。");
            } else if (otherDesk) {
                text = item + QStringLiteral("正由其他操作员上传或取消对码。\r\n") + text +
                       QStringLiteral("。已记入业务日志，请核对后重新保存该项目。");
            } else if (asShown) {
                // The write was given up.
                text += QStringLiteral("。已记入业务日志，请核对后重新保存该项目。");
            } else {
                // Another desk stored the item's match meanwhile.  When its
                // call was sent after this one's reply, the scheme and the
                // hospital both hold what it sent, and this call is settled.
                const StoredMatch now = readStored(long(g.RowData(r)), false);
                const bool any = !(now == StoredMatch{});
                const bool proven = closeProven(intent, unanswered);
                const bool listed = journal::stillOpen(intent);
                text = ChangedByOtherDesk(item + QStringLiteral("的医保对照")) + QStringLiteral("\r\n");
                if (proven)
                    text += (add ? QStringLiteral("医保中心曾接受%1的对码上传（%2）").arg(item, sentCode)
                                 : QStringLiteral("医保中心曾取消%1的对码").arg(item)) +
                            QStringLiteral("，此后其他操作员已重新上传或取消该项目的对码并保存，") +
                            holdsText(QStringLiteral("医保中心和医院"), now.code, any) + QStringLiteral("。本次没有保存");
                else
                    text += held + QStringLiteral("，但医院没有保存，") + holdsText(QStringLiteral("医院"), now.code, any);
                text += listed ? QStringLiteral("。已记入业务日志，请核对后重新保存该项目。")
                               : QStringLiteral("，业务日志中没有待处理的记录。");
                reloadMatch(r);
            }
            stopAt(r);
            tellDesks();
            ui::MsgBox(text, ui::vbExclamation, gstrSysName, this);
            return;
        }
        journal::complete(intent, QString::fromUtf8(kMatchStored));
        closeEarlier(QStringLiteral("已由重试受理"));
        // Every row of the item (a drug is listed once per alias) holds the
        // code now stored; the other rows that the operator left unmarked
        // show the match as stored: its code, name, class and note.
        const QString& code = sentCode;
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
        if (next < keptRows.size() && keptRows[next] == r) {
            ++next;
            continue;
        }
        g.setTextMatrix(r, col::是否修改, QString());
    }
    const bool complete = notSaved.isEmpty() && !anyRowMarked();
    cmdRestore_->setEnabled(!complete);
    cmdSave_->setEnabled(!complete);
    pg_->hide();
    tellDesks();
    if (!notSaved.isEmpty())
        ui::MsgBox(QStringLiteral("以下项目没有选择医保大类，未保存：\r\n") + notSaved.join(QStringLiteral("\r\n")),
                   ui::vbInformation, gstrSysName, this);
}

}  // namespace kv::items
