/*
 * Writes the host's own billing and stay rows through a RowWriter over a ConnectionContext that
 * each public function opens for that call alone. The rows covered are the fee lines of outpatient
 * bills and inpatient stays, checkouts that tie lines and deposits to a new 病人结帐记录 row, refunds
 * that append negated copies of lines and payment rows, admissions, deposits and discharges. Every
 * public writer runs its reads and inserts inside one inTransaction call. writeLines serves both
 * bill kinds, and newCheckout and writePayments serve both checkout kinds. Numbers come from
 * nextNumber, which reads the highest number already stored, so it belongs in the same transaction
 * as the insert that uses it.
 */
#include "host_writes.h"

#include "connection_context.h"
#include "row_writer.h"

#include <algorithm>

namespace kv::hostschema {

namespace {

// Turns a UTF-8 literal into a QString; every Chinese table and column name below passes through
// it.
QString q(const char* s) { return QString::fromUtf8(s); }

// Every amount column here is written as a number Variant made by toNumber from the Currency.
Variant money(Currency c) { return toNumber(Variant(c)); }

QString methodName(const QString& m) {
    // Trimming makes " 现金 " and "现金" the same stored method name.
    return m.trimmed();
}

// Next 8-character number with the given letter: letter + 7 digits.
QString nextNumber(RowWriter& w, const QString& table, const QString& letter) {
    // substr(NO,2) drops the letter and CAST makes the remaining digits compare as integers, so
    // the maximum is numeric and not textual.
    const Variant v = w.scalar(
        QStringLiteral("SELECT MAX(CAST(substr(NO,2) AS INTEGER)) FROM %1 WHERE substr(NO,1,1)=?").arg(table),
        {Variant(letter)});
    // With no row for the letter yet, MAX gives NULL and numbering starts at 1; a stored maximum
    // M0000041 gives 42, which becomes M0000042.
    const long long n = v.isNothing() ? 1 : v.toLong() + 1;
    return letter + QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0'));
}

// The 病人信息 values copied onto each fee line of a bill.
struct Patient {
    Variant name, sex, age, feeClass, outpatientNo, inpatientNo;
};

// Raises ORA-20001 when the patient is absent; writeLines calls it first, so this happens before
// any line is inserted.
Patient loadPatient(RowWriter& w, long long patientId) {
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT 姓名, 性别, 年龄, 费别, 门诊号, 住院号 FROM 病人信息 WHERE 病人ID=?"),
        {Variant(patientId)});
    if (!rs || rs->recordCount() == 0) raiseOra(QStringLiteral("ORA-20001: 病人[%1]不存在").arg(patientId));
    rs->moveFirst();
    // Value order follows the SELECT column order.
    return {rs->value(0), rs->value(1), rs->value(2), rs->value(3), rs->value(4), rs->value(5)};
}

// category and unit come from the item, categoryName from 收费类别 through a LEFT JOIN (NULL when no
// category row matches), and price from the item's open price row.
struct Item {
    Variant category, unit, categoryName;
    Currency price;
};

Item loadItem(RowWriter& w, long long itemId) {
    // The subquery takes the price row with no 终止日期 and the latest 执行日期.
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT i.类别, i.计算单位, c.类别, "
                       "(SELECT p.现价 FROM 收费价目 p WHERE p.收费细目ID=i.ID AND p.终止日期 IS NULL "
                       " ORDER BY p.执行日期 DESC LIMIT 1) "
                       "FROM 收费项目目录 i LEFT JOIN 收费类别 c ON c.编码=i.类别 WHERE i.ID=?"),
        {Variant(itemId)});
    if (!rs || rs->recordCount() == 0)
        raiseOra(QStringLiteral("ORA-20001: 收费项目[%1]不存在").arg(itemId));
    rs->moveFirst();
    const Variant p = rs->value(3);
    // An item with no open price row gets a zero Currency, so a FeeItem that also leaves its price
    // at zero writes a zero line.
    return {rs->value(0), rs->value(1), rs->value(2), p.isNothing() ? Currency() : p.toCurrency()};
}

// Writes one bill: each FeeItem becomes one row of table, all under one new number. inpatient
// picks the letter Z and the codes 2 for 记录性质 and 门诊标志 and 1 for 记帐费用; outpatient uses M, 1, 1 and
// 0.
Bill writeLines(SqliteConnection& db, const QString& table, long long patientId, const Variant& stayId,
                const std::vector<FeeItem>& items, const QString& operatorName, bool inpatient) {
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    Bill bill;
    // The patient read, the number and all lines happen in one transaction; bill is filled through
    // the captured reference as each line goes in.
    inTransaction(db, [&] {
        const Patient p = loadPatient(w, patientId);
        bill.no = nextNumber(w, table, inpatient ? QStringLiteral("Z") : QStringLiteral("M"));
        // 序号 counts 1, 2, 3… in the order of items.
        int seq = 0;
        for (const FeeItem& fi : items) {
            const Item item = loadItem(w, fi.itemId);
            // A zero price in the FeeItem means the item's current price.
            const Currency price = fi.price.isZero() ? item.price : fi.price;
            // The amount is price × quantity × doses rounded to two decimals away from zero: 0.125
            // × 1 × 1 gives 0.13 and −0.125 gives −0.13.
            const Currency amount = (price.mul(fi.quantity) * fi.doses).roundedAwayFromZero(2);
            // Line IDs come from the writer's fee-line sequence and not from this table.
            const long long id = w.nextFeeLineId();
            // 标识号 takes the 住院号 or the 门诊号 by bill kind; 开单部门ID and 执行部门ID both take the item's
            // department, and both time columns take nowText.
            w.insert(table, {{q("ID"), Variant(id)},
                             {q("NO"), Variant(bill.no)},
                             {q("序号"), Variant(++seq)},
                             {q("记录性质"), Variant(inpatient ? 2 : 1)},
                             {q("记录状态"), Variant(1)},
                             {q("门诊标志"), Variant(inpatient ? 2 : 1)},
                             {q("病人ID"), Variant(patientId)},
                             {q("主页ID"), stayId},
                             {q("标识号"), inpatient ? p.inpatientNo : p.outpatientNo},
                             {q("姓名"), p.name},
                             {q("性别"), p.sex},
                             {q("年龄"), p.age},
                             {q("费别"), p.feeClass},
                             {q("收费类别"), item.category},
                             {q("收据费目"), item.categoryName},
                             {q("收费细目ID"), Variant(fi.itemId)},
                             {q("计算单位"), item.unit},
                             {q("付数"), Variant(fi.doses)},
                             {q("数次"), money(fi.quantity)},
                             {q("标准单价"), money(price)},
                             {q("实收金额"), money(amount)},
                             {q("记帐费用"), Variant(inpatient ? 1 : 0)},
                             {q("是否急诊"), Variant(0)},
                             {q("开单部门ID"), Variant(fi.deptId)},
                             {q("开单人"), Variant(fi.doctor)},
                             {q("执行部门ID"), Variant(fi.deptId)},
                             {q("发生时间"), Variant(w.nowText())},
                             {q("登记时间"), Variant(w.nowText())},
                             {q("操作员姓名"), Variant(operatorName)},
                             {q("附加标志"), Variant(0)}});
            // lineIds keep insert order, which is 序号 order.
            bill.lineIds.push_back(id);
            // The total sums the rounded amounts, so it equals the sum of the stored 实收金额.
            bill.total += amount;
        }
    });
    return bill;
}

// Writes one 病人预交记录 row per payment, all under one NO and checkout. The caller's nature is 3 for
// an outpatient checkout and 2 for a stay checkout. The amount goes into 冲预交, with 金额 left unset.
// A negative sign stores the negated amount; every call in this file leaves it at 1.
void writePayments(RowWriter& w, const std::vector<Payment>& payments, int nature, int state, long long checkoutId,
                   const QString& no, long long patientId, const Variant& stayId, const QString& operatorName,
                   int sign = 1) {
    for (const Payment& pay : payments) {
        // Each row's ID is fetched from nextId separately, one per payment.
        w.insert(q("病人预交记录"), {{q("ID"), Variant(w.nextId(q("病人预交记录")))},
                                     {q("NO"), Variant(no)},
                                     {q("病人ID"), Variant(patientId)},
                                     {q("主页ID"), stayId},
                                     {q("记录性质"), Variant(nature)},
                                     {q("记录状态"), Variant(state)},
                                     {q("结算方式"), Variant(methodName(pay.method))},
                                     {q("结算号码"), toText(Variant(pay.number))},
                                     {q("冲预交"), money(sign > 0 ? pay.amount : -pay.amount)},
                                     {q("结帐ID"), Variant(checkoutId)},
                                     {q("收款时间"), Variant(w.nowText())},
                                     {q("操作员姓名"), Variant(operatorName)}});
    }
}

// Inserts the 病人结帐记录 row and returns its ID. State 1 is a checkout and 2 a refund; refundOf finds
// a refund by state 2 under the checkout's NO and patient.
long long newCheckout(RowWriter& w, const QString& no, long long patientId, const Variant& stayId, int state,
                      const QString& operatorName) {
    const long long id = w.nextId(q("病人结帐记录"));
    w.insert(q("病人结帐记录"), {{q("ID"), Variant(id)},
                                 {q("NO"), Variant(no)},
                                 {q("病人ID"), Variant(patientId)},
                                 {q("主页ID"), stayId},
                                 {q("操作员姓名"), Variant(operatorName)},
                                 {q("收费时间"), Variant(w.nowText())},
                                 {q("记录状态"), Variant(state)}});
    return id;
}

}  // namespace

Bill writeOutpatientBill(SqliteConnection& db, long long patientId, const std::vector<FeeItem>& items,
                         const QString& operatorName) {
    // An outpatient bill has no stay, so 主页ID is NULL.
    return writeLines(db, q("门诊费用记录"), patientId, Variant::null(), items, operatorName, false);
}

long long checkOutOutpatientBills(SqliteConnection& db, const QStringList& billNos,
                                  const std::vector<Payment>& payments, const QString& operatorName) {
    // An empty list is refused before any transaction is opened.
    if (billNos.isEmpty()) raiseOra(QStringLiteral("ORA-20001: 没有要结帐的单据"));
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    long long checkoutId = 0;
    inTransaction(db, [&] {
        // The patient comes from the first bill's first line, and the checkout row and its payment
        // rows carry the first bill's NO.
        const Variant patient = w.scalar(QStringLiteral("SELECT 病人ID FROM 门诊费用记录 WHERE NO=? LIMIT 1"),
                                         {Variant(billNos.first())});
        if (patient.isNothing()) raiseOra(QStringLiteral("ORA-20001: 单据[%1]不存在").arg(billNos.first()));
        checkoutId = newCheckout(w, billNos.first(), patient.toLong(), Variant::null(), 1, operatorName);
        // Only lines still at 记录状态 1 and not yet checked out are tied, with 结帐金额 copied from 实收金额.
        // A bill number that is unknown or already tied updates nothing and raises nothing.
        for (const QString& no : billNos)
            ctx.exec(QStringLiteral("UPDATE 门诊费用记录 SET 结帐ID=?, 结帐金额=实收金额 "
                                    "WHERE NO=? AND 记录状态=1 AND 结帐ID IS NULL"),
                     {Variant(checkoutId), Variant(no)});
        // Payments are written as 记录性质 3 at state 1 under the new checkout.
        writePayments(w, payments, 3, 1, checkoutId, billNos.first(), patient.toLong(), Variant::null(),
                      operatorName);
    });
    return checkoutId;
}

namespace {

// The refund standing for an outpatient checkout: the checkout row of
// 记录状态 2 a refund writes under the checkout's NO for its patient; 0 when
// there is none.
long long refundOf(ConnectionContext& ctx, long long checkoutId) {
    // c must be a state-1 checkout and r a state-2 row with c's NO and patient; the lowest such
    // r.ID is returned. An unknown ID, or the ID of a refund row itself, also gives 0.
    RecordsetPtr rs = ctx.query(QStringLiteral("SELECT r.ID FROM 病人结帐记录 c, 病人结帐记录 r "
                                               "WHERE c.ID=? AND c.记录状态=1 AND r.NO=c.NO AND r.病人ID=c.病人ID "
                                               "AND r.记录状态=2 ORDER BY r.ID LIMIT 1"),
                                {Variant(checkoutId)});
    // No matching row means no standing refund.
    if (!rs || rs->recordCount() == 0) return 0;
    rs->moveFirst();
    return rs->value(0).toLong();
}

}  // namespace

long long standingRefund(SqliteConnection& db, long long checkoutId) {
    // A read on its own context, outside any transaction.
    ConnectionContext ctx(db);
    return refundOf(ctx, checkoutId);
}

long long refundOutpatientCheckout(SqliteConnection& db, long long checkoutId, const QString& operatorName) {
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    long long refundId = 0;
    inTransaction(db, [&] {
        // Only a state-1 checkout can be refunded; passing a refund's own ID raises as not
        // existing.
        RecordsetPtr co = ctx.query(QStringLiteral("SELECT NO, 病人ID FROM 病人结帐记录 WHERE ID=? AND 记录状态=1"),
                                    {Variant(checkoutId)});
        if (!co || co->recordCount() == 0)
            raiseOra(QStringLiteral("ORA-20001: 结帐记录[%1]不存在").arg(checkoutId));
        co->moveFirst();
        const QString no = co->value(0).toText();
        const long long patient = co->value(1).toLong();
        // A checkout is refunded once: the check and the refund are one unit.
        if (const long long standing = refundOf(ctx, checkoutId))
            raiseOra(QStringLiteral("ORA-20002: 结帐单[%1]已经退费（退费结帐ID %2），不能再次退费")
                         .arg(QString::number(checkoutId), QString::number(standing)));
        // The reversal checkout takes the original NO and patient, which is exactly what refundOf
        // matches, so a second call on the same checkout finds this row and raises ORA-20002.
        refundId = newCheckout(w, no, patient, Variant::null(), 2, operatorName);
        // Lines come in ID order, so their copies go in with new IDs in the same order.
        RecordsetPtr lines =
            ctx.query(QStringLiteral("SELECT ID FROM 门诊费用记录 WHERE 结帐ID=? AND 记录状态=1 ORDER BY ID"),
                      {Variant(checkoutId)});
        std::vector<long long> ids;
        if (lines && lines->recordCount() > 0)
            for (lines->moveFirst(); !lines->eof(); lines->moveNext()) ids.push_back(lines->value(0).toLong());
        for (long long id : ids) {
            // Each copy keeps NO, 序号 and most columns, and sets 记录状态 2. It negates 数次, 实收金额, 统筹金额
            // and 结帐金额, but not 标准单价, so price × the negated quantity still matches the negative
            // amount. 发生时间 stays the original's; 登记时间, operator and 结帐ID take now, the caller and
            // the refund.
            ctx.exec(QStringLiteral(
                         "INSERT INTO 门诊费用记录 (ID, NO, 序号, 价格父号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID, "
                         "标识号, 姓名, 性别, 年龄, 费别, 收费类别, 收据费目, 收费细目ID, 计算单位, 付数, 数次, 标准单价, "
                         "实收金额, 统筹金额, 结帐金额, 记帐费用, 保险大类ID, 保险编码, 摘要, 是否急诊, 开单部门ID, 开单人, "
                         "执行部门ID, 发生时间, 登记时间, 操作员姓名, 实际票号, 结帐ID, 附加标志, 是否上传) "
                         "SELECT ?, NO, 序号, 价格父号, 记录性质, 2, 门诊标志, 病人ID, 主页ID, 标识号, 姓名, 性别, 年龄, 费别, "
                         "收费类别, 收据费目, 收费细目ID, 计算单位, 付数, -数次, 标准单价, -实收金额, -统筹金额, -结帐金额, "
                         "记帐费用, 保险大类ID, 保险编码, 摘要, 是否急诊, 开单部门ID, 开单人, 执行部门ID, 发生时间, ?, ?, "
                         "实际票号, ?, 附加标志, 是否上传 FROM 门诊费用记录 WHERE ID=?"),
                     {Variant(w.nextFeeLineId()), Variant(w.nowText()), Variant(operatorName), Variant(refundId),
                      Variant(id)});
        }
        // Every payment line of the checkout is negated: its payments
        // (记录性质 3) as reversal lines, and the deposit offsets a correction
        // wrote (记录性质 11) as offset lines of the difference, under the
        // offset's NO, 记录状态, method and 收款时间 as a correction writes
        // one, so that the deposit's share nets to nothing.  What the offsets
        // took of the patient's deposit balance goes back to it.
        const Currency offsets = w.scalar(QStringLiteral("SELECT ROUND(TOTAL(冲预交),5) FROM 病人预交记录 "
                                                         "WHERE 结帐ID=? AND 记录性质=11"),
                                          {Variant(checkoutId)})
                                     .toCurrency();
        // New IDs are the table's current MAX(ID) plus the row number in ID order, so n copied
        // rows get MAX+1…MAX+n in one statement. Both 金额 and 冲预交 are negated, and every copy
        // carries the refund's 结帐ID.
        ctx.exec(QStringLiteral(
                     "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 科室ID, 记录性质, 记录状态, 结算方式, 结算号码, "
                     "金额, 冲预交, 结帐ID, 收款时间, 操作员姓名) "
                     "SELECT (SELECT MAX(ID) FROM 病人预交记录) + ROW_NUMBER() OVER (ORDER BY ID), NO, 病人ID, 主页ID, "
                     "科室ID, 记录性质, CASE WHEN 记录性质=11 THEN 记录状态 ELSE 2 END, 结算方式, 结算号码, -金额, -冲预交, ?, "
                     "CASE WHEN 记录性质=11 THEN 收款时间 ELSE ? END, ? "
                     "FROM 病人预交记录 WHERE 结帐ID=? AND 记录性质 IN (3,11) ORDER BY ID"),
                 {Variant(refundId), Variant(w.nowText()), Variant(operatorName), Variant(checkoutId)});
        // The offsets total is read first, under the original checkout ID; the copies just written
        // carry refundId and do not enter it. A zero total touches no balance. When the UPDATE
        // changes no row (no 性质 1 balance row), one is inserted holding the total. For example,
        // offsets of 30 on a balance of 100 give 130.
        if (!offsets.isZero() &&
            ctx.exec(QStringLiteral("UPDATE 病人余额 SET 预交余额=ROUND(COALESCE(预交余额,0)+?,5) WHERE 病人ID=? AND 性质=1"),
                     {money(offsets), Variant(patient)}) == 0)
            w.insert(q("病人余额"), {{q("病人ID"), Variant(patient)},
                                     {q("性质"), Variant(1)},
                                     {q("预交余额"), money(offsets)},
                                     {q("费用余额"), Variant(0)}});
    });
    return refundId;
}

int admitPatient(SqliteConnection& db, long long patientId, long long deptId, const QString& bed,
                 const QString& doctor) {
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    int stay = 0;
    inTransaction(db, [&] {
        // Called only to raise when the patient does not exist; its result is not used.
        loadPatient(w, patientId);
        const Variant last = w.scalar(QStringLiteral("SELECT MAX(主页ID) FROM 病案主页 WHERE 病人ID=?"),
                                      {Variant(patientId)});
        // The next 主页ID is one past the patient's highest, and 1 for a first stay.
        stay = last.isNothing() ? 1 : int(last.toLong()) + 1;
        // 当前病区id is set to the admitting department, which writeDeposit later reads as the
        // deposit's 科室ID.
        w.insert(q("病案主页"), {{q("病人ID"), Variant(patientId)},
                                 {q("主页ID"), Variant(stay)},
                                 {q("病人类型"), Variant(q("普通病人"))},
                                 {q("入院日期"), Variant(w.nowText())},
                                 {q("入院科室ID"), Variant(deptId)},
                                 {q("当前病区id"), Variant(deptId)},
                                 {q("门诊医师"), Variant(doctor)},
                                 {q("住院医师"), Variant(doctor)},
                                 {q("入院病床"), toText(Variant(bed))},
                                 {q("护理等级ID"), Variant(2)},
                                 {q("登记人"), Variant(q("操作员"))}});
        // 住院次数 is set to the new stay number. A stored 住院号 is kept; without one, the patient gets
        // the highest 住院号 over all patients plus 1, or 1 when none has one.
        ctx.exec(QStringLiteral("UPDATE 病人信息 SET 住院次数=?, 当前科室ID=?, 当前床号=?, "
                                "住院号=COALESCE(住院号, (SELECT COALESCE(MAX(住院号),0)+1 FROM 病人信息)) "
                                "WHERE 病人ID=?"),
                 {Variant(stay), Variant(deptId), toText(Variant(bed)), Variant(patientId)});
    });
    return stay;
}

Bill writeInpatientFees(SqliteConnection& db, long long patientId, int stayId, const std::vector<FeeItem>& items,
                        const QString& operatorName) {
    // stayId goes straight into 主页ID; it is not checked against 病案主页.
    return writeLines(db, q("住院费用记录"), patientId, Variant(stayId), items, operatorName, true);
}

long long writeDeposit(SqliteConnection& db, long long patientId, int stayId, const QString& method, Currency amount,
                       const QString& operatorName) {
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    long long id = 0;
    inTransaction(db, [&] {
        // The row ID is taken before the Y-series NO is read.
        id = w.nextId(q("病人预交记录"));
        // The department comes from the stay's 当前病区id and is NULL when the stay is not found.
        const Variant dept = w.scalar(QStringLiteral("SELECT 当前病区id FROM 病案主页 WHERE 病人ID=? AND 主页ID=?"),
                                      {Variant(patientId), Variant(stayId)});
        // 金额 holds the amount; 冲预交 and 结帐ID stay unset until checkOutStay ties the deposit. A
        // stayId of 0 or less stores a NULL 主页ID.
        w.insert(q("病人预交记录"), {{q("ID"), Variant(id)},
                                     {q("NO"), Variant(nextNumber(w, q("病人预交记录"), QStringLiteral("Y")))},
                                     {q("病人ID"), Variant(patientId)},
                                     {q("主页ID"), stayId > 0 ? Variant(stayId) : Variant::null()},
                                     {q("科室ID"), dept},
                                     {q("记录性质"), Variant(1)},
                                     {q("记录状态"), Variant(1)},
                                     {q("结算方式"), Variant(methodName(method))},
                                     {q("金额"), money(amount)},
                                     {q("收款时间"), Variant(w.nowText())},
                                     {q("操作员姓名"), Variant(operatorName)}});
    });
    return id;
}

void dischargePatient(SqliteConnection& db, long long patientId, int stayId, long long deptId) {
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    inTransaction(db, [&] {
        // 出院病床 is read from the patient's current bed inside this same statement, before the next
        // update clears it, so the order of the two updates matters. A missing stay raises, and
        // the bed is then left as it is.
        if (w.update(q("病案主页"),
                     {{q("出院日期"), Variant(w.nowText())},
                      {q("出院科室ID"), Variant(deptId)},
                      {q("出院病床"), w.scalar(QStringLiteral("SELECT 当前床号 FROM 病人信息 WHERE 病人ID=?"),
                                               {Variant(patientId)})}},
                     {{q("病人ID"), Variant(patientId)}, {q("主页ID"), Variant(stayId)}}) == 0)
            raiseOra(QStringLiteral("ORA-20001: 病人[%1]没有第%2次住院")
                         .arg(QString::number(patientId), QString::number(stayId)));
        // The patient leaves the ward: department and bed become NULL.
        w.update(q("病人信息"), {{q("当前科室ID"), Variant::null()}, {q("当前床号"), Variant::null()}},
                 {{q("病人ID"), Variant(patientId)}});
    });
}

// Splits at '|' into items and each item at ';', with fields past the second ignored. Items with
// fewer than two fields, an unparsable or zero amount, or a blank method are dropped.
// "统筹支付;12.5;0|医保帐户;0;0" gives one payment, 统筹支付 12.5, with an empty number.
std::vector<Payment> paymentsOfMethods(const QString& methods) {
    std::vector<Payment> out;
    for (const QString& item : methods.split(u'|', Qt::SkipEmptyParts)) {
        const QStringList f = item.split(u';');
        if (f.size() < 2) continue;
        const auto amount = Currency::parse(f[1]);
        if (!amount || amount->isZero() || f[0].trimmed().isEmpty()) continue;
        out.push_back({f[0].trimmed(), *amount, QString()});
    }
    return out;
}

// Uncapped, each nonzero item is taken whole and cash gets what remains, even when negative: items
// A 30 and B 50 against 60 give A 30, B 50 and cash −20. Capped, items are taken up to what is
// left and reduced in place. Against 60, A 30 and B 30 leave B at 20 and no cash; a next call for
// 40 then skips A, takes B 20 and adds cash 20.
std::vector<Payment> chargePayments(std::vector<Payment>& insurance, Currency due, bool capped) {
    std::vector<Payment> out;
    Currency left = due;
    for (Payment& p : insurance) {
        Currency take = p.amount;
        if (capped) {
            // A capped call skips items once nothing is left to pay, and skips items already used
            // up or negative.
            if (left <= Currency() || p.amount <= Currency()) continue;
            take = std::min(p.amount, left);
            p.amount -= take;
        }
        if (take.isZero()) continue;
        out.push_back({p.method, take, QString()});
        left -= take;
    }
    if (!left.isZero()) out.push_back({q("现金"), left, QString()});
    return out;
}

// Open fee lines are those at state 1 with no 结帐ID, and open deposits are 记录性质 1 with no 结帐ID.
// TOTAL gives 0.0 for no rows, so an empty stay yields 0; fees of 500 against deposits of 800
// yield −300.
Currency stayAmountDue(SqliteConnection& db, long long patientId, int stayId) {
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    const Variant fees = w.scalar(QStringLiteral("SELECT TOTAL(实收金额) FROM 住院费用记录 "
                                                 "WHERE 病人ID=? AND 主页ID=? AND 记录状态=1 AND 结帐ID IS NULL"),
                                  {Variant(patientId), Variant(stayId)});
    const Variant deposits = w.scalar(QStringLiteral("SELECT TOTAL(金额) FROM 病人预交记录 "
                                                     "WHERE 病人ID=? AND 主页ID=? AND 记录性质=1 AND 结帐ID IS NULL"),
                                      {Variant(patientId), Variant(stayId)});
    return Currency::fromDouble(fees.toDouble()) - Currency::fromDouble(deposits.toDouble());
}

long long checkOutStay(SqliteConnection& db, long long patientId, int stayId, const std::vector<Payment>& payments,
                       const QString& operatorName) {
    ConnectionContext ctx(db);
    RowWriter w(ctx);
    long long checkoutId = 0;
    inTransaction(db, [&] {
        // Stay checkouts take a J-series number of their own, unlike outpatient checkouts, which
        // reuse the first bill's NO.
        const QString no = nextNumber(w, q("病人结帐记录"), QStringLiteral("J"));
        // The checkout row goes in first because both updates and the payment rows need its ID.
        checkoutId = newCheckout(w, no, patientId, Variant(stayId), 1, operatorName);
        ctx.exec(QStringLiteral("UPDATE 住院费用记录 SET 结帐ID=?, 结帐金额=实收金额 "
                                "WHERE 病人ID=? AND 主页ID=? AND 记录状态=1 AND 结帐ID IS NULL"),
                 {Variant(checkoutId), Variant(patientId), Variant(stayId)});
        // Each open deposit of the stay is tied in full, with 冲预交 set to its 金额.
        ctx.exec(QStringLiteral("UPDATE 病人预交记录 SET 结帐ID=?, 冲预交=金额 "
                                "WHERE 病人ID=? AND 主页ID=? AND 记录性质=1 AND 结帐ID IS NULL"),
                 {Variant(checkoutId), Variant(patientId), Variant(stayId)});
        // The payments are written as 记录性质 2 exactly as passed; they are not checked against
        // stayAmountDue.
        writePayments(w, payments, 2, 1, checkoutId, no, patientId, Variant(stayId), operatorName);
    });
    return checkoutId;
}

}  // namespace kv::hostschema
