/*
 * Hands out the next number of a numbering item. On version 10 the host's database object does the
 * numbering; otherwise the numbering runs locally over 号码控制表. The local path reads the control
 * row, computes the next number and writes it back with an update that only matches the value it
 * read. When another workstation wrote first, that update matches nothing and the whole read,
 * compute and write repeats, up to 100 times. Item 1 derives a patient ID from the largest 病人ID in
 * use; every other item builds an eight-character text from a year character and a counter.
 */
#include "numbering.h"

#include "database.h"
#include "globals.h"
#include "hostfacts.h"
#include "platform/core/error.h"
#include "platform/core/gbk.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"

namespace kv {

namespace {

const QString kTitle = QStringLiteral("NextNo");

// Outcome of one attempt.
enum class Attempt { Done, Conflict, Missing, OutOfRange };

// Service components are created before gobjComLib is used, and SQLTest is called before and after
// the open with the query text. A missing connection raises ObjectClosed.
RecordsetPtr openTraced(const QString& sql) {
    CreateServiceComponents();
    gobjComLib->SQLTest(ProductName(), kTitle, sql);
    if (!gcnOracle)
        throw kv::Error(QStringLiteral("没有可用的数据库连接。"), kv::err::ObjectClosed, kTitle);
    RecordsetPtr rs = gcnOracle->openRecordset(sql);
    gobjComLib->SQLTest();
    return rs;
}

// Writes the new 最大号码 only when the row still holds what was read (the
// optimistic write: another workstation may have numbered in between).
// Errors of the write count as a conflict, as a failed optimistic update did.
bool writeMaxNo(int item, const Variant& old, const QString& next) {
    try {
        std::vector<Parameter> ps{{QStringLiteral("PAR0"), ado::adVarChar, 20, Variant(next)},
                                  {QStringLiteral("PAR1"), ado::adVarNumeric, 30, Variant(item)}};
        QString sql = QStringLiteral("Update 号码控制表 Set 最大号码=? Where 项目序号=?");
        // A Null or empty stored value is matched with Is Null, because comparing with = against
        // Null matches no row.
        if (old.isNothing() || old.toText().isEmpty()) {
            sql += QStringLiteral(" And 最大号码 Is Null");
        } else {
            sql += QStringLiteral(" And 最大号码=?");
            ps.push_back({QStringLiteral("PAR2"), ado::adVarChar, 20, Variant(old.toText())});
        }
        // Exactly one updated row means the stored value was still the one read; zero rows means
        // another writer changed it first.
        return gcnOracle->execute(sql, ps) == 1;
    } catch (const kv::Error&) {
        return false;
    }
}

// Pads with zeros and keeps the last width characters: rightDigits(32, 3) gives "032", and a wider
// value loses its leading digits.
QString rightDigits(long long value, int width) {
    QString s = QString(width, u'0') + QString::number(value);
    return s.right(width);
}

// Only a single ASCII letter passes, so the digit characters of 1990–1999 and an empty text are
// refused.
bool yearCharAllowed(const QString& c) {
    if (c.size() != 1) return false;
    const QChar ch = c.at(0);
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

}  // namespace

QString YearChar(const QDateTime& serverDate) {
    // For 2024, y = 34, which gives 'A' + 24 = 'Y'; for 2030, y = 40, which gives 'a' + 4 = 'e'.
    const int y = serverDate.date().year() - 1990;
    if (y < 0) return QString();
    if (y < 10) return QString(QChar(u'0' + y));
    if (y < 36) return QString(QChar(u'A' + (y - 10)));
    if (y < 62) return QString(QChar(u'a' + (y - 36)));
    return QString();
}

Variant GetNewNo(int item, long number) {
    if (IsVersion10()) {
        CreateServiceComponents();
        return gobjDatabase->GetNextNO(item, number);
    }
    return GetNewNoLocal(item);
}

Variant GetNewNoLocal(int item) {
    const QString itemText = QString::number(item);
    // Attempts: a lost optimistic write reads and computes again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Variant result;
        Attempt outcome = Attempt::Done;
        // The body resets result and outcome at its start, so each run begins clean; a false
        // return from withErrCenter means the error centre gave up.
        const bool ok = withErrCenter([&] {
            result = Variant();
            outcome = Attempt::Done;
            if (item == 1) {
                RecordsetPtr ctl =
                    openTraced(QStringLiteral("Select * From 号码控制表 Where 项目序号=") + itemText);
                if (ctl->recordCount() == 0) {
                    outcome = Attempt::Missing;
                    return;
                }
                ctl->moveFirst();
                const Variant last = ctl->value(QStringLiteral("最大号码"));
                const long long start = last.isNothing() ? 0 : (long long)vb::Val(last.toText());
                RecordsetPtr ids = openTraced(
                    QStringLiteral("Select Nvl(Max(病人ID),0)+1 as 病人ID From 病人信息 Where 病人ID>=") +
                    QString::number(start));
                long long next = start;
                if (ids->recordCount() > 0) {
                    ids->moveFirst();
                    if (!ids->value(0).isNothing()) next = ids->value(0).toLong();
                }
                // If the largest ID is 1234, the query gives 1235 and 1225 is stored, ten below,
                // so the next scan starts just under the numbers in use; a result of 10 or less
                // stores 1.
                const long long stored = next - 10 > 0 ? next - 10 : 1;
                if (!writeMaxNo(item, last, QString::number(stored))) {
                    outcome = Attempt::Conflict;
                    return;
                }
                result = Variant((long long)next);
                return;
            }

            RecordsetPtr ctl = openTraced(
                QStringLiteral("Select C.*,Sysdate as Today From 号码控制表 C Where C.项目序号=") + itemText);
            if (ctl->recordCount() == 0) {
                outcome = Attempt::Missing;
                return;
            }
            ctl->moveFirst();
            const QDateTime today = ctl->value(QStringLiteral("Today")).toDate();
            const QString yearChar = YearChar(today);
            if (!yearCharAllowed(yearChar)) {
                outcome = Attempt::OutOfRange;
                return;
            }
            const Variant lastValue = ctl->value(QStringLiteral("最大号码"));
            QString last = lastValue.isNothing() ? QString() : lastValue.toText();
            const Variant rule = ctl->value(QStringLiteral("编号规则"));
            // Rule 1 numbers per day: the year character, a three-digit day of the year and a
            // four-digit counter. Any other rule keeps one seven-digit counter per year character.
            const bool daily = !rule.isNothing() && vb::Val(rule.toText()) == 1;
            QString next;
            if (daily) {
                const int day = int(QDate(today.date().year(), 1, 1).daysTo(today.date())) + 1;
                const QString prefix = yearChar + rightDigits(day, 3);
                // On 1 February 2024 the prefix is "Y032". A last number from an earlier day sorts
                // below "Y0320000" and is replaced by it, so the counter restarts and gives
                // "Y0320001".
                if (last < prefix + QStringLiteral("0000")) last = prefix + QStringLiteral("0000");
                const long long counter = (long long)vb::Val(last.mid(4)) + 1;
                if (counter > 9999) {
                    outcome = Attempt::OutOfRange;
                    return;
                }
                next = last.left(4) + rightDigits(counter, 4);
            } else {
                // A last number with an earlier year character sorts below the current one and
                // restarts the counter: "Y0000123" in 2025 ("Z") becomes "Z0000001".
                if (last.left(1) < yearChar) last = yearChar + QStringLiteral("0000000");
                const long long counter = (long long)vb::Val(last.mid(1)) + 1;
                if (counter > 9999999) {
                    outcome = Attempt::OutOfRange;
                    return;
                }
                next = last.left(1) + rightDigits(counter, 7);
            }
            // The result must fit in eight GBK bytes and still start with a letter before it is
            // written.
            if (kv::gbkLength(next) > 8 || !yearCharAllowed(next.left(1))) {
                outcome = Attempt::OutOfRange;
                return;
            }
            if (!writeMaxNo(item, lastValue, next)) {
                outcome = Attempt::Conflict;
                return;
            }
            result = Variant(next);
        });
        // An error-centre give-up or a missing control row returns Null without a message; only a
        // range overflow shows one.
        if (!ok || outcome == Attempt::Missing) return Variant::null();
        if (outcome == Attempt::OutOfRange) {
            kv::ui::MsgBox(QStringLiteral("编号项目%1的号码已超出允许的范围，无法产生新的号码。").arg(item),
                           kv::ui::vbExclamation, gstrSysName);
            return Variant::null();
        }
        if (outcome == Attempt::Done) return result;
    }
    // Reached only after 100 conflicts in a row.
    return Variant::null();
}

}  // namespace kv
