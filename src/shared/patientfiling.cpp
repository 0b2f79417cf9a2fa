/*
 * Files a patient read from an insurance card. The semicolon-separated card text is split into at
 * least 27 fields, and the patient and account rows the filing would write over are read and kept.
 * The operator is warned about a stopped record and asked about a name mismatch. Then, in one unit
 * of work, the kept rows are checked as unchanged under lock, the patient is inserted or updated,
 * and the insurance account and the year's account data are written through procedure calls. A
 * change by another desk reads and asks again, up to three attempts in all.
 */
#include "patientfiling.h"

#include "database.h"
#include "globals.h"
#include "loadedrows.h"
#include "numbering.h"
#include "texthelpers.h"

#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <limits>

namespace kv {

namespace {

const QString kTitle = QStringLiteral("医保接口");
constexpr int kCardFields = 27;

// ---- argument forms of the call texts

QString textArg(const QString& v) { return u'\'' + SqlText(v) + u'\''; }

// A stored value as text (Null gives '').
QString storedText(const Variant& v) { return textArg(v.isNothing() ? QString() : v.toText()); }

// A stored number without apostrophes; NULL for Null.  A stored value that is
// not a number is still passed as a quoted text, never bare.
QString storedUnquoted(const Variant& v) {
    // Null gives NULL and the number 12 gives 12; the text " 12 " is passed bare as 12, while
    // "A12" is passed as 'A12'.
    if (v.isNothing()) return QStringLiteral("NULL");
    if (v.isNumeric()) return v.toText();
    const QString t = v.toText();
    return vb::IsNumeric(t) ? t.trimmed() : textArg(t);
}

QString numberArg(double d) { return Variant(d).toText(); }
QString numberArg(long n) { return QString::number(n); }
QString numberArg(int n) { return QString::number(n); }

// The text must be yyyy-MM-dd to match the format mask; an empty text is passed as
// To_Date('','YYYY-MM-DD').
QString dateArg(const QString& yyyyMMdd) {
    return QStringLiteral("To_Date('") + yyyyMMdd + QStringLiteral("','YYYY-MM-DD')");
}
QString dateTimeArg(const QDateTime& t) {
    return QStringLiteral("To_Date('") + t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QStringLiteral("','YYYY-MM-DD HH24:MI:SS')");
}

// Arguments are joined as they are, so each must already be quoted, a bare number or NULL.
QString callText(const char* procedure, const QStringList& args) {
    return QString::fromUtf8(procedure) + u'(' + args.join(u',') + u')';
}

// SQLTest is called with the call text before execution and again after it.
void runCall(const QString& text) {
    gobjComLib->SQLTest(ProductName(), kTitle, text);
    gcnOracle->executeProcedure(text);
    gobjComLib->SQLTest();
}

// ---- values derived from the card

long centreOf(const QString& field8) {
    // The field is rounded half to even and must fit in 32 bits: "2.5" gives 2 and "3.5" gives 4,
    // and anything outside that range raises Overflow.
    const double d = std::nearbyint(vb::Val(field8));  // halves to even
    if (!(d >= double(std::numeric_limits<std::int32_t>::min()) && d <= double(std::numeric_limits<std::int32_t>::max())))
        throw Error(QStringLiteral("溢出"), err::Overflow);
    return long(d);
}

}  // namespace

QString WorkUnitCode(const QString& unit) {
    // The code is what follows the last "(", minus its final character: "Unit(0012)" gives "0012".
    // A text without "(" comes back whole, and one ending in "(" raises InvalidProcedureCall.
    const int open = unit.lastIndexOf(u'(');
    if (open < 0) return unit;
    const QString tail = unit.mid(open + 1);
    if (tail.isEmpty()) throw Error(QStringLiteral("无效的过程调用或参数"), err::InvalidProcedureCall);
    return tail.left(tail.size() - 1);
}

long ComputedAge(const QString& birthText, const QDateTime& filingTime) {
    const auto birth = vb::parseDate(birthText);
    if (!birth) return 0;
    // The whole days between birth and filing are divided by 365 and rounded half away from zero:
    // 7483 days is 20.5, so 21. An unreadable birth date gives 0.
    const qint64 secs = asWallClock(*birth).secsTo(asWallClock(filingTime));
    const double days = std::floor(double(secs) / 86400.0);
    return long(std::lround(days / 365.0));
}

long Save病人信息(int /*bytKind*/, const QString& str卡信息, long lng病人ID, int intInsure) {
    CreateServiceComponents();
    if (!gcnOracle) throw Error(QStringLiteral("没有数据库连接"), err::ObjectClosed);
    // A blank card text changes nothing and returns the ID it was given.
    if (vb::Trim(str卡信息).isEmpty()) return lng病人ID;

    // Errors go to the error centre without logging or rollback; any step it gives up on makes the
    // function return 0.
    const ErrHandling onError{.saveErrLog = false, .rollback = false, .beforeGiveUp = {}};
    auto step = [&](auto&& f) { return withErrCenter(f, onError); };

    QDateTime filed;
    if (!step([&] { filed = asWallClock(gobjDatabase->Currentdate()); })) return 0;

    // A short card text is padded with empty fields, so indexes up to 26 stay valid.
    QStringList f = str卡信息.split(u';');
    while (f.size() < kCardFields) f << QString();

    QString unitCode;
    long age = 0, centre = 0;
    if (!step([&] {
            unitCode = WorkUnitCode(f[7]);
            age = ComputedAge(f[5], filed);
            centre = centreOf(f[8]);
        }))
        return 0;
    // A first field of "-1" takes the card number from the second field instead.
    const QString cardNo = f[0] == QLatin1String("-1") ? f[1] : f[0];

    // Without a patient ID, the account must exist: an inner join on 医保号 [1] (card field 1) and
    // the centre. With an ID, the patient is read through the outer join even when it has no
    // account.
    const QString lookup =
        QStringLiteral("Select A.*,B.医保号 From 病人信息 A,") + QStringLiteral(" (Select * From 保险帐户")
        + QStringLiteral(" Where 险类=") + QString::number(intInsure) + QStringLiteral(" And 医保号=[1]")
        + QStringLiteral(" And 中心=") + QString::number(centre) + QStringLiteral(") B")
        + QStringLiteral(" Where ")
        + (lng病人ID == 0 ? QStringLiteral("A.病人ID=B.病人ID")
                          : QStringLiteral("A.病人ID=B.病人ID(+) and A.病人ID=") + QString::number(lng病人ID));

    // What the filing writes over is read, and asked about, before its unit;
    // the unit goes on only while the patient is still as read.  Another
    // desk's change in between reads and asks again.
    for (int attempt = 0;; ++attempt) {
        RecordsetPtr rs;
        LoadedRows read;
        // The recordset is handed back as well, because its values feed the prompts here and the
        // update call inside the unit.
        if (!step([&] { read = LoadedRows::read(lookup, kTitle, {Variant(f[1])}, &rs); })) return 0;
        if (rs->recordCount() > 0) {
            rs->moveFirst();
            // A set 停用时间 ends the filing before anything is written.
            if (!rs->value(QStringLiteral("停用时间")).isNothing()) {
                ui::MsgBox(QStringLiteral("该病人的信息已经停用。"), ui::vbInformation | ui::vbOKOnly, gstrSysName);
                return 0;
            }
            const Variant& name = rs->value(QStringLiteral("姓名"));
            if (!name.isNothing() && name.toText() != f[3]) {
                const QString prompt = QStringLiteral("病人原有登记的姓名是 ") + name.toText()
                                       + QStringLiteral(" ，与刷卡得到的姓名 ") + f[3] + QStringLiteral(" 不符，")
                                       + QStringLiteral("\r\n") + QStringLiteral("继续会更新病人原有的登记信息，是否确定？");
                if (ui::MsgBox(prompt, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName) == ui::vbNo)
                    return 0;
            }
        }

        long patientId = lng病人ID;
        const UnitEnd end = inUnitOfWork(
            [&] {
                // Returning here leaves nothing written. An end that is neither Committed nor
                // GaveUp sends the outer loop round to read and ask again.
                if (!read.unchanged(kTitle)) return false;
                // patientId is reset on each run, so an ID drawn in an earlier run is not carried
                // into the next.
                patientId = lng病人ID;
                if (rs->recordCount() == 0) {
                    // A new patient.
                    if (patientId == 0) patientId = long(GetNewNo(1).toLong());
                    const auto birth = vb::parseDate(f[5]);
                    // An unreadable card birth date falls back to today's local date, not the
                    // server date.
                    const QString birthText = birth ? birth->toString(QStringLiteral("yyyy-MM-dd"))
                                                    : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
                    QStringList a;
                    a << numberArg(patientId) << QStringLiteral("NULL") << QStringLiteral("NULL")
                      << textArg(QStringLiteral("社会基本医疗保险")) << textArg(f[3]) << textArg(f[4])
                      << textArg(f[16].isEmpty() ? QString::number(age) : f[16]) << dateArg(birthText)
                      << QStringLiteral("NULL") << textArg(f[6]);
                    // These NULLs fill procedure positions the card does not supply; the loop
                    // counters only count them.
                    for (int i = 11; i <= 16; ++i) a << QStringLiteral("NULL");
                    a << textArg(f[22]);
                    for (int i = 18; i <= 24; ++i) a << QStringLiteral("NULL");
                    a << textArg(f[7]);
                    for (int i = 26; i <= 31; ++i) a << QStringLiteral("NULL");
                    a << numberArg(intInsure) << dateTimeArg(filed);
                    runCall(callText("kv_病人信息_Insert", a));
                } else {
                    // Reading the stored row can fail too (a stored value that
                    // is no date, a missing column): that takes the error path
                    // like the call.
                    rs->moveFirst();
                    auto stored = [&](const char* column) { return rs->value(QString::fromUtf8(column)); };
                    // The update passes back the stored value of every column the card does not
                    // carry, so only the card's fields take new values.
                    if (patientId == 0) patientId = long(stored("病人ID").toLong());

                    const Variant& birth = stored("出生日期");
                    QStringList a;
                    a << numberArg(patientId) << storedUnquoted(stored("门诊号")) << storedUnquoted(stored("住院号"))
                      << storedText(stored("费别")) << storedText(stored("医疗付款方式")) << textArg(f[3])
                      << textArg(f[4]) << textArg(StoredText(stored("年龄"), QStringLiteral("0")))
                      << dateArg(birth.isNothing() ? QString() : birth.toDate().toString(QStringLiteral("yyyy-MM-dd")))
                      << storedText(stored("出生地点")) << textArg(f[6]);
                    for (const char* c : {"身份", "职业", "民族", "国籍", "学历", "婚姻状况"}) a << storedText(stored(c));
                    a << textArg(f[22]);
                    for (const char* c : {"家庭电话", "户口邮编", "联系人姓名", "联系人关系", "联系人地址", "联系人电话"})
                        a << storedText(stored(c));
                    a << storedUnquoted(stored("合同单位ID")) << textArg(f[7]);
                    for (const char* c : {"单位电话", "单位邮编", "单位开户行", "单位帐号", "担保人"})
                        a << storedText(stored(c));
                    a << storedUnquoted(stored("担保额")) << numberArg(intInsure);
                    runCall(callText("kv_病人信息_Update", a));
                }

                // Card fields 13, 14 and 16 equal to zero become NULL, 1 and the computed age
                // respectively in the account call.
                const double card13 = vb::Val(f[13]);
                const double card14 = vb::Val(f[14]);
                const double card16 = vb::Val(f[16]);
                QStringList acc;
                acc << numberArg(patientId) << numberArg(intInsure) << numberArg(centre) << textArg(cardNo)
                    << textArg(f[1]) << textArg(f[2]) << textArg(f[9]) << textArg(f[15]) << textArg(f[10])
                    << textArg(unitCode) << numberArg(vb::Val(f[11])) << numberArg(vb::Val(f[12]))
                    << (card13 == 0 ? QStringLiteral("NULL") : numberArg(card13))
                    << numberArg(card14 == 0 ? 1.0 : card14) << (card16 == 0 ? numberArg(age) : numberArg(card16))
                    << textArg(f[17]) << dateTimeArg(filed);
                runCall(callText("kv_保险帐户_insert", acc));

                QStringList year;
                // The year row is keyed on the year of the server filing time and takes eight
                // numeric card fields.
                year << numberArg(patientId) << numberArg(intInsure) << numberArg(filed.date().year());
                for (int i : {18, 19, 20, 21, 22, 24, 25, 26}) year << numberArg(vb::Val(f[i]));
                runCall(callText("kv_帐户年度信息_Insert", year));
                return true;
            },
            onError);
        if (end == UnitEnd::Committed) return patientId;
        if (end == UnitEnd::GaveUp) return 0;
        // attempt counts from 0, so the third failed check shows the changed-by-another-desk
        // message and returns 0.
        if (attempt >= 2) {
            ui::MsgBox(ChangedByOtherDesk(QStringLiteral("病人信息[") + f[3] + u']'), ui::vbExclamation, gstrSysName);
            return 0;
        }
    }
}

}  // namespace kv
