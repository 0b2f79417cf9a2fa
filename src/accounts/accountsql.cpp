/*
 * Builds the Oracle-dialect statements and condition texts of the account window and its dialogs
 * by string concatenation, with no database access. Integers go in through QString::number, free
 * text through SqlText, and typed numbers only after AllDigits accepts them. Filter conditions
 * begin with " and" so they can follow the class condition that AccountListSql ends with.
 * ReadPatientBox classifies the patient box once, and its kind selects which statement shape
 * StaySearchSql and StayListSql return.
 */
#include "accountsql.h"

#include "platform/core/vb.h"
#include "shared/database.h"

namespace kv::accounts {

namespace {

// Line breaks inside the stay and registration statements; they only affect layout.
const QString CRLF = QStringLiteral("\r\n");

// An empty string fails, and so does anything besides ASCII 0–9: signs, spaces, decimal points and
// full-width digits.
bool AllDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A run of digits as a number literal (leading zeros dropped, "0" kept).
QString DigitsNumber(const QString& digits) {
    // The loop stops one short of the end, so the last digit always stays: "007" gives "7", "000"
    // gives "0".
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == u'0') ++i;
    return digits.mid(i);
}

}  // namespace

// 具有中心 selects the first columns (住院号 versus an empty 中心), adds the 保险中心目录 join, and sorts by
// centre name before card number.
QString AccountListSql(int 险类, bool 具有中心, const QString& filter) {
    QString sql;
    if (具有中心)
        sql += QStringLiteral(" Select p.住院号 as 住院号,A.医保号 as 医保号,A.医保号,P.病人ID,P.姓名,P.性别,"
                              "To_Char(P.出生日期,'yyyy-MM-dd') as  出生日期,P.身份证号 ");
    else
        sql += QStringLiteral(" Select '' as 中心,A.卡号,A.医保号,P.病人ID,P.姓名,P.性别,"
                              "To_Char(P.出生日期,'yyyy-MM-dd') as  出生日期,P.身份证号 ");
    sql += QStringLiteral("        ,E.名称 人员身份,A.人员身份 as 身份编码,") + QStringLiteral("A.单位编码") +
           QStringLiteral(",") + QStringLiteral("A.退休证号");
    sql += QStringLiteral(",D.名称 as 病种,Decode(A.当前状态,0,'普通','在院') as 状态,A.帐户余额,"
                          "to_char(A.就诊时间,'yyyy-MM-dd') as 就诊时间  ");
    if (具有中心) {
        sql += QStringLiteral(" From 保险帐户 A,病人信息 P,保险中心目录 C,保险病种 D,保险人群 E ");
        sql += QStringLiteral(" Where A.病人ID = P.病人ID and A.险类=C.险类 and A.中心=C.序号 ") +
               QStringLiteral("       And A.险类=E.险类 and A.在职=E.序号 And A.病种ID=D.ID(+) And A.险类=");
    } else {
        sql += QStringLiteral(" From 保险帐户 A,病人信息 P,保险病种 D,保险人群 E ");
        sql += QStringLiteral(" Where A.病人ID = P.病人ID And A.险类=E.险类 and A.在职=E.序号 ") +
               QStringLiteral("       And A.病种ID=D.ID(+) And A.险类=");
    }
    // `filter` follows the class number directly, so it must begin with " and": class 697 with the
    // two-day filter gives "A.险类=697 and A.就诊时间>=sysdate-2".
    sql += QString::number(险类) + filter;
    sql += 具有中心 ? QStringLiteral(" Order by C.名称,A.卡号") : QStringLiteral(" Order by A.卡号");
    return sql;
}

std::optional<QString> QuickSearchFilter(const QString& boxText, QString* notice) {
    // Only a truly empty box takes this branch; a box holding only spaces trims to empty, fails
    // AllDigits and returns the notice.
    if (boxText.isEmpty()) return QStringLiteral(" and A.就诊时间>=sysdate-2 ");
    const QString t = boxText.trimmed();
    if (!AllDigits(t)) {
        if (notice) *notice = QString::fromUtf8(kQuickSearchNotNumber);
        return std::nullopt;
    }
    // " 0042 " is trimmed and stripped of leading zeros, giving " and p.住院号=42".
    return QStringLiteral(" and p.住院号=") + DigitsNumber(t);
}

QString AccountCountText(long count) {
    return QStringLiteral("当前共有") + QString::number(count) + QStringLiteral("个医保帐户");
}

QString IdentitySql(const QStringList& extraFields, int 险类, long 病人ID) {
    QString sql = QStringLiteral(" Select P.住院号,P.出生日期,P.工作单位,P.婚姻状况");
    for (const QString& f : extraFields) sql += QStringLiteral(",P.") + f;
    sql += QStringLiteral(" From 保险帐户 A,病人信息 P ") + QStringLiteral(" Where A.病人ID = P.病人ID ") +
           QStringLiteral("       And A.险类=") + QString::number(险类) + QStringLiteral(" And A.病人ID=") +
           QString::number(病人ID);
    return sql;
}

QString YearSql(int 险类, const QString& year, long 病人ID) {
    return QStringLiteral(" Select * ") + QStringLiteral(" From 帐户年度信息 Y") + QStringLiteral(" Where Y.险类=") +
           QString::number(险类) + QStringLiteral(" And Y.年度=") + year + QStringLiteral(" And Y.病人ID=") +
           QString::number(病人ID);
}

// vb::Val reads the leading number as a double before it is converted to long, so "123 张三" gives
// 123.
long PatientIdFromCell(const QString& cellText) {
    const double v = vb::Val(cellText);
    return long(Variant(v).toLong());
}

// An empty value gives an empty string before any formatting. The third format section turns zero
// into a single blank, while 12 gives "12" and -3 gives "-3".
QString FormatCount(const Variant& value) {
    if (value.isNothing()) return QString();
    return vb::Format(value, QStringLiteral("#####;-#####; ;"));
}

// The same sections with two decimals: 1234.5 gives "1234.50" and 0 gives one blank.
QString FormatAmount(const Variant& value) {
    if (value.isNothing()) return QString();
    return vb::Format(value, QStringLiteral("#####0.00;-#####0.00; ;"));
}

QString FindCondition(const FindCriteria& c) {
    QString s;
    // Blank boxes add nothing. Card and insurance numbers are upper-cased and compared exactly,
    // while name and work unit match as prefixes through LIKE.
    auto part = [&s](const QString& box, const QString& head, const QString& tail, bool upper) {
        const QString t = box.trimmed();
        if (t.isEmpty()) return;
        s += head + SqlText(upper ? t.toUpper() : t) + tail;
    };
    part(c.卡号, QStringLiteral(" And A.卡号 = '"), QStringLiteral("'"), true);
    part(c.医保号, QStringLiteral(" And A.医保号 = '"), QStringLiteral("'"), true);
    part(c.姓名, QStringLiteral(" And P.姓名 Like '"), QStringLiteral("%'"), false);
    part(c.身份证, QStringLiteral(" And P.身份证号 = '"), QStringLiteral("'"), false);
    part(c.工作单位, QStringLiteral(" And P.工作单位 like '"), QStringLiteral("%'"), false);
    // The date range is always added. Comparing with `<` against the day after `end` keeps the
    // whole end day in range.
    s += QStringLiteral(" And A.就诊时间>=to_date('") + c.begin.toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral("','yyyy-MM-dd') And A.就诊时间<to_date('") +
         c.end.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("','yyyy-MM-dd')");
    const QString no = c.住院号.trimmed();
    // A non-numeric inpatient number is dropped here without notice, unlike the quick search.
    if (AllDigits(no)) s += QStringLiteral(" and p.住院号=") + DigitsNumber(no);
    return s;
}

// The first character selects the kind: "-1001" or "A1001" gives PatientId "1001", and "+88" or
// "B88" gives InpatientNo "88". Anything else is a Name with the whole trimmed text, including "-"
// alone, "A12x" or a name that begins with A.
PatientBoxKey ReadPatientBox(const QString& boxText) {
    PatientBoxKey k;
    const QString t = boxText.trimmed();
    const QString rest = t.mid(1);
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'A') && AllDigits(rest)) {
        k.kind = PatientBoxKey::PatientId;
        k.digits = rest;
    } else if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'B') && AllDigits(rest)) {
        k.kind = PatientBoxKey::InpatientNo;
        k.digits = rest;
    } else {
        k.kind = PatientBoxKey::Name;
        k.text = t;
    }
    return k;
}

// The Name form finds stays with no 就诊登记记录 row. The twin lists unregistered stays with a null 险类,
// newest first. The plain forms take only the patient's current stay, where 主页ID equals
// Nvl(住院次数,0).
QString StaySearchSql(const PatientBoxKey& key, bool twin) {
    if (key.kind == PatientBoxKey::Name)
        return QStringLiteral("select t.病人id,t.主页id") + CRLF + QStringLiteral("from 病人信息 z,病案主页 t") + CRLF +
               QStringLiteral("where z.病人id=t.病人id and z.姓名='") + SqlText(key.text) + QStringLiteral("' and") +
               CRLF +
               QStringLiteral("      not exists(select * from 就诊登记记录 c  where c.病人id=t.病人id and "
                              "c.主页id=t.主页id)");
    // In the twin both kinds splice key.digits exactly as typed, whereas the plain PatientId form
    // below passes it through DigitsNumber.
    if (twin) {
        const QString condition = key.kind == PatientBoxKey::PatientId
                                      ? QStringLiteral("where t.险类 is null and c.病人id=t.病人id  and c.病人id=")
                                      : QStringLiteral("where t.险类 is null and c.病人id=t.病人id  and c.住院号=");
        return QStringLiteral("select t.病人id,t.主页id") + CRLF + QStringLiteral("from 病案主页  t,病人信息 c") + CRLF +
               condition + key.digits + QStringLiteral(" and") + CRLF +
               QStringLiteral("       not exists(select 1 from 就诊登记记录 z where z.病人id=t.病人id and "
                              "z.主页id=t.主页id)") +
               CRLF + QStringLiteral("order by t.主页id desc");
    }
    if (key.kind == PatientBoxKey::PatientId)
        return QStringLiteral("Select C.病人ID,C.主页ID") + QStringLiteral(" From 病人信息 A,病案主页 C") +
               QStringLiteral(" Where A.病人ID=C.病人ID And Nvl(A.住院次数,0)=C.主页ID") +
               QStringLiteral("   And A.病人ID=") + DigitsNumber(key.digits) +
               QStringLiteral("   And C.险类 is null ");
    return QStringLiteral("Select C.病人ID,C.主页ID") + QStringLiteral(" From 病人信息 A,病案主页 C") +
           QStringLiteral(" Where A.病人ID=C.病人ID And Nvl(A.住院次数,0)=C.主页ID") +
           QStringLiteral("       And A.住院号=") + key.digits + QStringLiteral("       And C.险类 is null ");
}

QString StayListSql(const PatientBoxKey& key) {
    switch (key.kind) {
        // Lists every stay of the patient, whatever its 险类 or discharge state.
        case PatientBoxKey::PatientId:
            return QStringLiteral("Select C.病人ID,C.主页ID") + QStringLiteral(" From 病案主页 C") +
                   QStringLiteral(" Where 病人ID=") + DigitsNumber(key.digits) +
                   QStringLiteral("   order by C.主页id Desc");
        case PatientBoxKey::InpatientNo:
            // Inpatient number and name list only stays with a null 险类 and no discharge date,
            // newest first.
            return QStringLiteral("Select C.病人ID,C.主页ID") + QStringLiteral(" From 病人信息 A,病案主页 C") +
                   QStringLiteral(" Where A.病人ID=C.病人ID  And A.住院号=") + key.digits +
                   QStringLiteral("      And C.险类 is null and C.出院日期 is null") +
                   QStringLiteral("   order by C.主页id Desc");
        case PatientBoxKey::Name:
            // Name leaves the switch and is handled by the final return.
            break;
    }
    return QStringLiteral("Select C.病人ID,C.主页ID") + QStringLiteral(" From 病人信息 A,病案主页 C") +
           QStringLiteral(" Where A.病人ID=C.病人ID  And A.姓名='") + SqlText(key.text) +
           QStringLiteral("'    And C.险类 is null and C.出院日期 is null") +
           QStringLiteral("   order by C.主页id Desc");
}

QString TwinStayListSql(long 病人ID) {
    return QStringLiteral("select * from 病案主页 where 病人id=") + QString::number(病人ID) +
           QStringLiteral(" order by 主页id desc");
}

QString SupplementAdmissionCall(long 病人ID, long 主页ID, int 险类, const QString& diagnosis) {
    return QStringLiteral("kv_病案主页_补办医保入院(") + QString::number(病人ID) + u',' + QString::number(主页ID) +
           u',' + QString::number(险类) + QStringLiteral(",'") + SqlText(diagnosis) + QStringLiteral("')");
}

QString RegistrationsSql(int 险类, long 病人ID) {
    return QStringLiteral("select t.主页id,t.病人id") + CRLF + QStringLiteral("from 就诊登记记录 t") + CRLF +
           QStringLiteral("where t.险类=") + QString::number(险类) + QStringLiteral(" and t.病人id=") +
           QString::number(病人ID) + QStringLiteral(" order by t.主页id desc");
}

QString RegistrationCheckSql(long 病人ID, long 主页ID, int 险类) {
    return QStringLiteral("select 1 ") + QStringLiteral("  from 就诊登记记录 A ") +
           QStringLiteral("  Where A.病人ID = ") + QString::number(病人ID) + QStringLiteral(" And A.主页ID=") +
           QString::number(主页ID) + QStringLiteral(" And A.险类 = ") + QString::number(险类);
}

// Offered columns are those of 病人信息 whose names lack "ID", minus the three fixed identity fields.
// With no stored names every offered column gets State 1. Otherwise stored names get 1 and the
// rest 0, and sorting by State desc puts the stored names first.
QString ChooserColumnsSql(const QStringList& storedNames) {
    const QString offered = QStringLiteral(" Where Table_Name='病人信息'") +
                            QStringLiteral(" And Not (Column_Name Like '%ID%')");
    if (storedNames.isEmpty())
        return QStringLiteral(" Select * From (") +
               QStringLiteral(" Select Distinct Column_Name ,1 State From All_Tab_Columns") + offered +
               QStringLiteral(" And Column_Name Not In ('出生日期','工作单位','婚姻状况'))");
    const QString S = StoredFieldsValue(storedNames);
    return QStringLiteral(" Select * From (") +
           QStringLiteral(" Select Distinct Column_Name ,1 State From All_Tab_Columns") + offered +
           QStringLiteral(" And Column_Name Not In ('出生日期','工作单位','婚姻状况')") +
           QStringLiteral(" And Column_Name In (") + S + QStringLiteral(")") + QStringLiteral(" Union ") +
           QStringLiteral(" Select Distinct Column_Name ,0 State From All_Tab_Columns") + offered +
           QStringLiteral(" And Column_Name Not In ('出生日期','工作单位','婚姻状况'") + QStringLiteral(",") + S +
           QStringLiteral("))") + QStringLiteral(" Order by State desc,Column_Name");
}

// {"籍贯","O'Neil"} gives "'籍贯','O''Neil'".
QString StoredFieldsValue(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names) quoted << u'\'' + SqlText(n) + u'\'';
    return quoted.join(u',');
}

// This reverses StoredFieldsValue, except that every apostrophe is removed, so a doubled one
// inside a name is lost. An empty value gives an empty list.
QStringList StoredFieldNames(const QString& stored) {
    QString s = stored;
    s.remove(u'\'');
    QStringList out;
    for (const QString& part : s.split(u',')) {
        const QString n = part.trimmed();
        if (!n.isEmpty()) out << n;
    }
    return out;
}

}  // namespace kv::accounts
