/*
 * Builds the SQL texts for the settlement list and its detail reports by string concatenation.
 * RecordSQL picks one of three list queries by nature: outpatient charges, inpatient checkouts, or
 * deposit receipts paid from the personal account. Each query is bounded by two time literals from
 * RecordBound and can be narrowed by an insurance number. FeeLinesSQL, GradeSQL and MethodsSQL
 * take a checkout ID and list its fee lines, grade breakdown and payment methods. Amounts are
 * formatted as text in the query by Ltrim(To_Char(...)), and Oracle fills a value too wide for its
 * mask with '#'.
 */
#include "recordsql.h"

#include "shared/database.h"

namespace kv::settlements {

namespace {

QString num(long n) { return QString::number(n); }

// " And D.医保号='…'" or nothing.
QString cardClause(const QString& cardFilter) {
    // An empty filter adds no condition. Otherwise the value passes through SqlText before it is
    // quoted.
    if (cardFilter.isEmpty()) return QString();
    return QStringLiteral(" And D.医保号='") + SqlText(cardFilter) + QStringLiteral("'");
}

QString outpatientSQL(const QString& begin, const QString& end, int insure, const QString& card) {
    // Only fee rows with 序号=1 are joined, so each bill contributes one fee row and the sums run
    // over its settlement-record rows. With the '999990.00' mask, a 个人帐户 of 1234567.00 shows as
    // '#' characters.
    return QStringLiteral(
               "Select A.结帐ID,A.NO as 单据号,E.名称 as 中心,D.卡号,A.病人ID,A.标识号 as 门诊号,Ltrim(A.姓名) as 姓名,F.名称 as 身份,A.性别,A.年龄,B.名称 as 开单科室,"
               "   A.操作员姓名 as 收费员,To_Char(A.登记时间,'YYYY-MM-DD HH24:MI:SS') as 收费时间,Decode(A.记录状态,2,'退','收') as 收退标志,"
               "   Ltrim(To_Char(Sum(C.个人帐户支付),'999990.00')) as 个人帐户,"
               "   Ltrim(To_Char(Sum(C.发生费用金额),'99999990.00')) as 发生费用, "
               "   Ltrim(To_Char(Sum(C.全自付金额),'999990.00')) as 全自费, "
               "   Ltrim(To_Char(Sum(C.首先自付金额),'999990.00')) as 首先自付, "
               "   Ltrim(To_Char(Sum(C.进入统筹金额),'99999990.00')) as 进入统筹 "
               " From 病人费用记录 A,部门表 B,保险结算记录 C,保险帐户 D,保险中心目录 E,保险人群 F"
               " Where A.记录性质 = 1 And A.操作员姓名 IS NOT NULL AND A.开单部门ID = B.ID(+) And A.登记时间>=")
        + begin + QStringLiteral(" and A.登记时间<=") + end
        + QStringLiteral("       and A.序号=1 and A.结帐ID=C.记录ID and C.性质=1 and C.险类=") + num(insure)
        + QStringLiteral("       and A.病人ID=D.病人ID and D.险类=") + num(insure) + cardClause(card)
        + QStringLiteral(
               " And D.险类=E.险类 and D.中心=E.序号 and D.险类=F.险类 and D.在职=F.序号 "
               " Group by A.结帐ID,A.NO,E.名称,D.卡号,A.病人ID,A.标识号,A.姓名,A.性别,A.年龄,B.名称,A.操作员姓名,A.登记时间,A.记录状态,F.名称"
               " Order by A.登记时间 Desc,A.NO Desc");
}

// The checkouts of the class only: the settlement record's own class
// follows the account's, so a patient with accounts of two classes does not
// have the other class's checkouts listed.
QString inpatientSQL(const QString& begin, const QString& end, int insure, const QString& card) {
    // '' as 科室 keeps the column present but empty. The time is ordered by its formatted text,
    // which sorts like the time because the format has a fixed width.
    return QStringLiteral(
               "Select A.ID as 结帐ID,A.NO as 单据号,E.名称 as 中心,D.卡号,A.病人ID,B.住院号,B.姓名,F.名称 as 身份,B.性别,B.年龄,'' as 科室,"
               "   A.操作员姓名 as 结帐人,To_Char(A.收费时间,'YYYY-MM-DD HH24:MI:SS') as 结帐时间,Decode(A.记录状态,2,'退','收') as 收退标志,"
               "   Ltrim(To_Char(Sum(C.个人帐户支付),'9999999990.00')) as 个人帐户,"
               "   Ltrim(To_Char(Sum(C.发生费用金额),'99999990.00')) as 发生费用, "
               "   Ltrim(To_Char(Sum(C.全自付金额),'999990.00')) as 全自费, "
               "   Ltrim(To_Char(Sum(C.首先自付金额),'999990.00')) as 首先自付, "
               "   Ltrim(To_Char(Sum(C.进入统筹金额),'99999990.00')) as 进入统筹,"
               "   Ltrim(To_Char(Sum(C.起付线),'999990.00')) as 起付线,"
               "   Ltrim(To_Char(Sum(C.实际起付线),'999990.00')) as 实际起付线,"
               "   Ltrim(To_Char(Sum(C.统筹报销金额),'999990.00')) as 统筹报销,"
               "   Ltrim(To_Char(Sum(C.超限自付金额),'999990.00')) as 超限金额"
               " From 病人结帐记录 A,病人信息 B,保险结算记录 C,保险帐户 D,保险中心目录 E,保险人群 F "
               " Where A.病人ID=C.病人ID And A.ID=C.记录ID  And A.收费时间>=")
        + begin + QStringLiteral(" and A.收费时间<=") + end
        + QStringLiteral("       and C.性质=2  and C.病人ID=B.病人ID and B.病人ID=D.病人ID and D.险类=") + num(insure)
        + QStringLiteral(" And C.险类=") + num(insure) + cardClause(card)
        + QStringLiteral(
               " And D.险类=E.险类 and D.中心=E.序号 and D.险类=F.险类 and D.在职=F.序号 "
               " Group by A.ID,A.NO,E.名称,D.卡号,A.病人ID,B.住院号,B.姓名,B.性别,B.年龄,A.操作员姓名,To_Char(A.收费时间,'YYYY-MM-DD HH24:MI:SS'),A.记录状态,F.名称"
               " Order by To_Char(A.收费时间,'YYYY-MM-DD HH24:MI:SS') Desc,A.NO Desc");
}

QString depositSQL(const QString& begin, const QString& end, int insure, const QString& card) {
    // A refund (记录状态 2) is negated, so a refund of 100 shows as "-100.00". Settlement records are
    // not joined, so 个人帐户 is the only amount column.
    return QStringLiteral(
               "Select A.ID as 结帐ID,A.NO as 单据号,E.名称 as 中心,D.卡号,A.病人ID,B.住院号,B.姓名,F.名称 as 身份,B.性别,B.年龄,C.名称 as 科室,"
               "   A.操作员姓名 as 收款人,To_Char(A.收款时间,'YYYY-MM-DD HH24:MI:SS') as 收款时间,Decode(A.记录状态,2,'退','收') as 收退标志,"
               "   Ltrim(To_Char(decode(A.记录状态,2,-1,1)*Sum(A.金额),'9999999990.00')) as 个人帐户"
               "   From 病人预交记录 A,病人信息 B,部门表 C,保险帐户 D,保险中心目录 E,保险人群 F"
               " Where A.记录性质=1 And A.病人ID=B.病人ID And A.科室ID=C.ID(+) "
               "       and A.结算方式='个人帐户' and A.收款时间>=")
        + begin + QStringLiteral(" and A.收款时间<=") + end
        + QStringLiteral("       and B.病人ID=D.病人ID and D.险类=") + num(insure) + cardClause(card)
        + QStringLiteral(
               " And D.险类=E.险类 and D.中心=E.序号 and D.险类=F.险类 and D.在职=F.序号 "
               " Group by A.ID,A.NO,E.名称,D.卡号,A.病人ID,B.住院号,B.姓名,B.性别,B.年龄,C.名称,"
               "     A.操作员姓名,To_Char(A.收款时间,'YYYY-MM-DD HH24:MI:SS'),A.记录状态,F.名称"
               " Order by 收款时间 Desc,单据号 Desc");
}

}  // namespace

// Produces a to_date literal with a trailing space, e.g. 08:05:09 appears as '… 08:05:09'. The
// list queries use it for both bounds, and both bounds are inclusive.
QString RecordBound(const QDateTime& when) {
    return QStringLiteral("to_date('") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QStringLiteral("','YYYY-MM-DD HH24:MI:SS') ");
}

QString RecordSQL(int nature, const QString& begin, const QString& end, int insure, const QString& cardFilter) {
    // Any nature other than 1 or 2, including 3, selects the deposit query.
    switch (nature) {
    case 1: return outpatientSQL(begin, end, insure, cardFilter);
    case 2: return inpatientSQL(begin, end, insure, cardFilter);
    default: return depositSQL(begin, end, insure, cardFilter);
    }
}

QString FeeLinesSQL(int nature, long checkoutId) {
    QString s = QStringLiteral(
        " Select A.NO,Nvl(C.类别,'误差') as 类别,B.名称,B.规格,A.计算单位 as 单位,"
        " Ltrim(To_Char(Avg(Nvl(A.付数,1)*decode(A.记录状态,2,-1,1)*A.数次),'999990.000')) as 数次, "
        " Ltrim(To_Char(Sum(A.标准单价),'999990.000')) as 单价, "
        " Ltrim(To_Char(Sum(decode(A.记录状态,2,-1,1)*A.实收金额),'999990.00')) as 实收金额, "
        " Ltrim(To_Char(Sum(decode(A.记录状态,2,-1,1)*A.统筹金额),'999990.00')) as 统筹金额, ");
    // Only inpatient checkouts get the 结帐金额 column.
    if (nature == 2) s += QStringLiteral(" Ltrim(To_Char(Sum(A.结帐金额),'999990.00')) as 结帐金额, ");
    s += QStringLiteral(
        " E.名称 as 医保大类,B.费用类型 as 类型,"
        " Decode(A.记录状态,2,'退','收') as 收退"
        " From 病人费用记录 A,收费细目 B,收费类别 C,保险支付大类 E "
        " Where A.收费细目ID=B.ID(+) and A.收费类别=C.编码(+) "
        "       And A.保险大类ID=E.ID(+) And A.结帐ID=");
    s += num(checkoutId);
    // The group key is 价格父号 when it is set, otherwise 序号. Rows that also share the other keys
    // become one line, with 数次 averaged and prices and amounts summed. Lines with no matching
    // category show as '误差'.
    s += QStringLiteral(
        " Group by mod(A.记录性质,10),A.NO,Decode(A.价格父号,NULL,A.序号,A.价格父号),A.记录状态,A.收费类别,C.类别,B.名称,B.规格,A.计算单位,B.费用类型,E.名称"
        " Order by A.NO,Decode(A.价格父号,NULL,A.序号,A.价格父号)");
    return s;
}

QString GradeSQL(long checkoutId, int insure) {
    // Amounts are negated when the checkout's 记录状态 is 2. Only 档次 is outer-joined, so a grade with
    // no matching 保险费用档 row shows an empty name.
    return QStringLiteral(
               " Select D.名称,"
               "   Ltrim(To_Char(decode(E.记录状态,2,-1,1)*A.进入统筹金额,'999990.00')) as 进入统筹, "
               "   Ltrim(To_Char(decode(E.记录状态,2,-1,1)*A.统筹报销金额,'999990.00')) as 统筹报销, "
               "   Ltrim(To_Char(A.比例,'999990.00')) as 比例 "
               " From 保险结算计算 A,保险结算记录 B,保险帐户 C,保险费用档 D,病人结帐记录 E "
               " Where E.ID=B.记录ID And B.记录ID=")
        + num(checkoutId) + QStringLiteral(" and B.性质=2 And B.险类=") + num(insure)
        + QStringLiteral(
               "   And B.病人ID=C.病人ID and C.险类=B.险类 and D.险类=C.险类 and D.中心=C.中心 "
               "   And A.结帐ID=")
        + num(checkoutId) + QStringLiteral("and A.档次=D.档次(+) ");
}

QString MethodsSQL(long checkoutId) {
    // Rows whose 记录性质 mod 10 is 2 or 3 show their own method. Every other row shows '冲预交', with
    // the amount taken from 冲预交 and a null treated as 0.
    return QStringLiteral(
               " Select Decode(mod(记录性质,10),3,结算方式,2,结算方式,'冲预交') As 结算方式,Nvl(冲预交,0) AS 金额 "
               " From 病人预交记录 Where 结帐ID=")
        + num(checkoutId);
}

}  // namespace kv::settlements
