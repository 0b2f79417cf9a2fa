// The host's correction write-backs: an outpatient charge's payment lines
// and deposit offset (kv_门诊收费结算_Update) and an inpatient checkout's
// settlement lines and deposit offsets (kv_住院收费结算_Update).  Every body
// runs inside the caller's transaction and fails with an Oracle-like error.
//
// Several desks call them: a correction of a reversed settlement, or of one
// another caller has already corrected (校正 set, its check rows gone), is
// refused, and so is an offset the deposits cannot hold (a deposit tied to
// another checkout, a remainder below what is tied to it, a deposit balance
// below the rise of the offset).  docs/corrections.md gives the contract.
#include "procedure_args.h"

#include <QStringList>
#include <map>

namespace kv::hostschema::procedure {

namespace {

struct Checkout {
    Variant id, patient, no, time, operatorName;
};

Checkout loadCheckout(RowWriter& w, const Variant& idArg) {
    const Variant id = toNumber(idArg);
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT 病人ID, NO, 收费时间, 操作员姓名 FROM 病人结帐记录 WHERE ID=?"), {id});
    if (id.isNothing() || !rs || rs->recordCount() == 0)
        notFound(QStringLiteral("结帐记录[%1]不存在").arg(shown(idArg)));
    rs->moveFirst();
    return {id, rs->value(0), rs->value(1), rs->value(2), rs->value(3)};
}

[[noreturn]] void refuse(const QString& why) {
    raiseOra(QStringLiteral("ORA-20002: ") + why);
}

// A settlement taken back by the centre is not corrected, nor one that
// another caller corrected already (the write-back removes the check rows
// it corrected).
void refuseSettled(RowWriter& w, const Checkout& co) {
    if (!w.scalar(QStringLiteral("SELECT 1 FROM 保险结算记录 WHERE 记录ID=? AND (冲销ID IS NOT NULL OR 发生费用金额<0)"),
                  {co.id})
             .isNothing())
        refuse(QStringLiteral("结帐单[%1]的结算已经冲销，不能校正").arg(shown(co.id)));
    if (!w.scalar(QStringLiteral("SELECT 1 FROM 保险结算记录 WHERE 记录ID=? AND IFNULL(校正,0)<>0 "
                                 "AND NOT EXISTS (SELECT 1 FROM 医保核对表 WHERE 结帐ID=?)"),
                  {co.id, co.id})
             .isNothing())
        refuse(QStringLiteral("结帐单[%1]的结算结果已经校正").arg(shown(co.id)));
}

Variant methodNature(RowWriter& w, const Variant& method) {
    return w.scalar(QStringLiteral("SELECT 性质 FROM 结算方式 WHERE 名称=?"), {method});
}

// Replaces the checkout's rounding-error line (附加标志 9) of a fee table.
// The line takes the checkout's patient and departments from its first fee
// line but names no charge item: it is the error, not a charge.
void replaceRoundingLine(RowWriter& w, const QString& table, const Checkout& co, const Variant& amountArg,
                         const Variant& billNo) {
    w.remove(table, {{q("结帐ID"), co.id}, {q("附加标志"), Variant(9)}});
    const Variant money = toNumber(amountArg);
    if (isZero(money)) return;
    const long long id = w.nextFeeLineId();
    const long n = w.ctx().exec(
        QStringLiteral(
            "INSERT INTO %1 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID, 标识号, 姓名, 性别, "
            "年龄, 费别, 收费类别, 收据费目, 收费细目ID, 计算单位, 付数, 数次, 标准单价, 实收金额, 结帐金额, "
            "记帐费用, 开单部门ID, 开单人, 执行部门ID, 发生时间, 登记时间, 操作员姓名, 结帐ID, 附加标志, 摘要) "
            "SELECT ?, COALESCE(?, t.NO), (SELECT COALESCE(MAX(x.序号),0)+1 FROM %1 x WHERE x.NO IS COALESCE(?, t.NO)), "
            "t.记录性质, 1, t.门诊标志, t.病人ID, t.主页ID, t.标识号, t.姓名, t.性别, t.年龄, t.费别, NULL, "
            "NULL, NULL, NULL, 1, 1, ?, ?, ?, t.记帐费用, t.开单部门ID, t.开单人, "
            "t.执行部门ID, ?, ?, t.操作员姓名, t.结帐ID, 9, '误差' "
            "FROM %1 t WHERE t.结帐ID=? AND t.附加标志 IS NOT 9 ORDER BY t.ID LIMIT 1")
            .arg(table),
        {Variant(id), billNo, billNo, money, money, money, Variant(w.nowText()), Variant(w.nowText()), co.id});
    if (n == 0) {
        w.insert(table, {{q("ID"), Variant(id)},
                         {q("NO"), billNo.isNothing() ? co.no : billNo},
                         {q("序号"), Variant(1)},
                         {q("记录状态"), Variant(1)},
                         {q("病人ID"), co.patient},
                         {q("数次"), Variant(1)},
                         {q("标准单价"), money},
                         {q("实收金额"), money},
                         {q("结帐金额"), money},
                         {q("发生时间"), Variant(w.nowText())},
                         {q("登记时间"), Variant(w.nowText())},
                         {q("操作员姓名"), co.operatorName},
                         {q("结帐ID"), co.id},
                         {q("附加标志"), Variant(9)},
                         {q("摘要"), Variant(q("误差"))}});
    }
}

void storeTendered(RowWriter& w, const Checkout& co, const Args& a) {
    if (a.size() >= 7 && !(at(a, 6).isNothing() && at(a, 7).isNothing()))
        w.update(q("病人结帐记录"), {{q("缴款"), num(a, 6)}, {q("找补"), num(a, 7)}}, {{q("ID"), co.id}});
}

Row paymentLine(RowWriter& w, const Checkout& co, int nature, const Variant& method, const Variant& money) {
    return {{q("ID"), Variant(w.nextId(q("病人预交记录")))},
            {q("NO"), co.no},
            {q("病人ID"), co.patient},
            {q("记录性质"), Variant(nature)},
            {q("记录状态"), Variant(1)},
            {q("结算方式"), method},
            {q("冲预交"), money},
            {q("结帐ID"), co.id},
            {q("收款时间"), co.time.isNothing() ? Variant(w.nowText()) : toDateText(co.time, w.now())},
            {q("操作员姓名"), co.operatorName}};
}

// The method of a charge's deposit offset line.  The line names a method as
// every payment line does (a correction reads a charge's lines through their
// method): the method of the patient's latest deposit, the cash method when
// the patient has none.
Variant offsetMethod(RowWriter& w, const Checkout& co) {
    const Variant deposit = w.scalar(
        QStringLiteral("SELECT a.结算方式 FROM 病人预交记录 a, 结算方式 b WHERE b.名称=a.结算方式 AND a.病人ID=? "
                       "AND a.记录性质=1 ORDER BY a.收款时间 DESC, a.ID DESC LIMIT 1"),
        {co.patient});
    if (!deposit.isNothing()) return deposit;
    return w.scalar(QStringLiteral("SELECT 名称 FROM 结算方式 WHERE 性质=1 ORDER BY 编码 LIMIT 1"));
}

// What other checkouts left of the patient's deposits: one remainder per
// 记录状态, NO, 收款时间 and 结算方式, in the order the correction's deposit
// grid lists them (its rows of ID 0).
struct Remainder {
    Variant state, no, time, method;
    Currency left;
};

class Remainders {
public:
    Remainders(ProcedureContext& ctx, const Checkout& co) {
        RecordsetPtr rs = ctx.query(
            QStringLiteral(
                "SELECT 记录状态, NO, 收款时间, 结算方式, ROUND(TOTAL(IFNULL(金额,0)-IFNULL(冲预交,0)),5) "
                "FROM 病人预交记录 WHERE 记录性质 IN (1,11) AND 结帐ID IS NOT NULL AND 结帐ID<>? "
                "AND IFNULL(金额,0)<>IFNULL(冲预交,0) AND 病人ID=? "
                "GROUP BY 记录状态, NO, 收款时间, 结算方式 HAVING ROUND(TOTAL(IFNULL(金额,0)-IFNULL(冲预交,0)),5)<>0 "
                "ORDER BY 收款时间 NULLS LAST, NO COLLATE kv_gbk NULLS LAST, 结算方式 COLLATE kv_gbk NULLS LAST"),
            {co.id, co.patient});
        if (!rs || rs->recordCount() == 0) return;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            all_.push_back({rs->value(0), rs->value(1), rs->value(2), rs->value(3), rs->value(4).toCurrency()});
    }

    // The remainder an offset item of `no` and `state` is tied to, what it
    // holds taken off.  An item that names its method (the fifth field)
    // takes the first remainder of its NO, state and method that still holds
    // its offset.  An item of four fields takes the next remainder of its NO
    // and state that holds it: the items of one NO come in the grid's order,
    // a row offset by nothing giving no item.  Null when no remainder holds
    // the offset: a remainder never ends below nothing.
    Remainder* take(const Variant& no, const Variant& state, const Variant& method, const Variant& offset) {
        const QString key = no.isNothing() ? QString() : no.toText();
        std::size_t& from = next_[key];
        const Currency wanted = offset.isNothing() ? Currency() : offset.toCurrency();
        const bool named = !method.isNothing();
        for (std::size_t i = named ? 0 : from; i < all_.size(); ++i) {
            Remainder& r = all_[i];
            if ((r.no.isNothing() ? QString() : r.no.toText()) != key) continue;
            if (!state.isNothing() && !r.state.isNothing() && r.state.toLong() != state.toLong()) continue;
            if (named && (r.method.isNothing() || r.method.toText() != method.toText())) continue;
            if (wanted <= r.left) {
                if (!named) from = i + 1;
                r.left -= wanted;
                return &r;
            }
        }
        return nullptr;
    }

private:
    std::vector<Remainder> all_;
    std::map<QString, std::size_t> next_;
};

}  // namespace

void outpatientCorrection(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Checkout co = loadCheckout(w, at(a, 1));
    refuseSettled(w, co);
    // The patient's deposit balance covers the rise of the offset.
    const Variant offset = isZero(num(a, 3)) ? Variant(0) : num(a, 3);
    const Variant before = w.scalar(
        QStringLiteral("SELECT TOTAL(冲预交) FROM 病人预交记录 WHERE 结帐ID=? AND 记录性质 IN (1,11)"), {co.id});
    if (w.scalar(QStringLiteral("SELECT ROUND(?-?,5)>0 AND ROUND(?-?,5)>IFNULL((SELECT ROUND(IFNULL(预交余额,0)-"
                                "IFNULL(费用余额,0),5) FROM 病人余额 WHERE 病人ID=? AND 性质=1),0)"),
                 {offset, before, offset, before, co.patient})
            .toLong() == 1)
        refuse(QStringLiteral("病人[%1]的预交余额不足").arg(shown(co.patient)));
    // Payment lines of the charge.
    w.remove(q("病人预交记录"), {{q("结帐ID"), co.id}, {q("记录性质"), Variant(3)}});
    for (const QStringList& f : items(at(a, 2))) {
        Row row = paymentLine(w, co, 3, field(f, 0), amount(f, 1));
        row.emplace_back(q("结算号码"), field(f, 2));
        w.insert(q("病人预交记录"), row);
    }
    for (const QStringList& f : items(at(a, 4)))
        w.insert(q("病人预交记录"), paymentLine(w, co, 3, field(f, 0), amount(f, 1)));
    // Deposit offset of the charge: the deposits tied to it (记录性质 1, as
    // the inpatient checkout ties them) and its offset lines (记录性质 11).
    // An offset left as it was leaves them as they are; a changed one unties
    // the deposits and replaces the lines by one line of the new offset, and
    // the patient's deposit balance moves by the difference.
    if (w.scalar(QStringLiteral("SELECT ROUND(?,5)=ROUND(?,5)"), {before, offset}).toLong() != 1) {
        w.update(q("病人预交记录"), {{q("结帐ID"), Variant::null()}, {q("冲预交"), Variant::null()}},
                 {{q("结帐ID"), co.id}, {q("记录性质"), Variant(1)}});
        w.remove(q("病人预交记录"), {{q("结帐ID"), co.id}, {q("记录性质"), Variant(11)}});
        if (!isZero(offset)) w.insert(q("病人预交记录"), paymentLine(w, co, 11, offsetMethod(w, co), offset));
        ctx.exec(
            QStringLiteral("UPDATE 病人余额 SET 预交余额=ROUND(COALESCE(预交余额,0)+?-?,5) WHERE 病人ID=? AND 性质=1"),
            {before, offset, co.patient});
    }
    replaceRoundingLine(w, q("门诊费用记录"), co, at(a, 5), Variant::null());
    storeTendered(w, co, a);
    w.remove(q("医保核对表"), {{q("结帐ID"), co.id}});
}

void inpatientCorrection(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Checkout co = loadCheckout(w, at(a, 1));
    refuseSettled(w, co);
    // A deposit tied by its ID is free or tied to this checkout already.
    for (const QStringList& f : items(at(a, 3))) {
        const Variant depositId = toNumber(field(f, 0));
        if (depositId.isNothing() || !(depositId.toDouble() > 0)) continue;
        const Variant tied = w.scalar(QStringLiteral("SELECT 结帐ID FROM 病人预交记录 WHERE ID=?"), {depositId});
        if (!tied.isNothing() && tied.toDouble() != co.id.toDouble())
            refuse(QStringLiteral("预交记录[%1]已由结帐单[%2]冲预交").arg(shown(depositId), shown(tied)));
    }
    // Settlement lines of the checkout.
    w.remove(q("病人预交记录"), {{q("结帐ID"), co.id}, {q("记录性质"), Variant(2)}});
    for (const QStringList& f : items(at(a, 2))) {
        const Variant method = field(f, 0);
        Row row = paymentLine(w, co, 2, method, amount(f, 1));
        const Variant nature = methodNature(w, method);
        const long long n = nature.isNothing() ? 1 : nature.toLong();
        if (n == 3 || n == 4) {
            const QStringList parts = f.size() > 2 ? f[2].split(u',') : QStringList();
            row.emplace_back(q("缴款单位"), field(parts, 0));
            row.emplace_back(q("单位开户行"), field(parts, 1));
            row.emplace_back(q("单位帐号"), field(parts, 2));
        } else {
            row.emplace_back(q("结算号码"), field(f, 2));
        }
        w.insert(q("病人预交记录"), row);
    }
    // Deposit offsets: untie the old ones, then tie the listed ones.
    Remainders remainders(ctx, co);
    w.update(q("病人预交记录"), {{q("结帐ID"), Variant::null()}, {q("冲预交"), Variant::null()}},
             {{q("结帐ID"), co.id}, {q("记录性质"), Variant(1)}});
    w.remove(q("病人预交记录"), {{q("结帐ID"), co.id}, {q("记录性质"), Variant(11)}});
    for (const QStringList& f : items(at(a, 3))) {
        const Variant depositId = toNumber(field(f, 0));
        const Variant offset = amount(f, 2);
        if (!depositId.isNothing() && depositId.toDouble() > 0) {
            if (w.update(q("病人预交记录"), {{q("结帐ID"), co.id}, {q("冲预交"), offset}},
                         {{q("ID"), depositId}}) == 0)
                notFound(QStringLiteral("预交记录[%1]不存在").arg(shown(depositId)));
            continue;
        }
        const Variant no = field(f, 1);
        RecordsetPtr group = ctx.query(
            QStringLiteral("SELECT 收款时间, 科室ID, 主页ID FROM 病人预交记录 WHERE NO IS ? "
                           "ORDER BY 记录性质, ID LIMIT 1"),
            {no});
        Variant time = Variant(w.nowText()), dept = Variant::null(), stay = Variant::null();
        if (group && group->recordCount() > 0) {
            group->moveFirst();
            if (!group->value(0).isNothing()) time = toDateText(group->value(0), w.now());
            dept = group->value(1);
            stay = group->value(2);
        }
        const Remainder* r = remainders.take(no, toNumber(field(f, 3)), field(f, 4), offset);
        if (!r) refuse(QStringLiteral("预交单[%1]的余额不足%2").arg(shown(no), shown(offset)));
        const Variant method = r->method;
        if (!r->time.isNothing()) time = toDateText(r->time, w.now());
        w.insert(q("病人预交记录"), {{q("ID"), Variant(w.nextId(q("病人预交记录")))},
                                     {q("NO"), no},
                                     {q("病人ID"), co.patient},
                                     {q("主页ID"), stay},
                                     {q("科室ID"), dept},
                                     {q("记录性质"), Variant(11)},
                                     {q("记录状态"), toNumber(field(f, 3))},
                                     {q("结算方式"), method},
                                     {q("冲预交"), offset},
                                     {q("结帐ID"), co.id},
                                     {q("收款时间"), time},
                                     {q("操作员姓名"), co.operatorName}});
    }
    replaceRoundingLine(w, q("住院费用记录"), co, at(a, 4), txt(a, 5));
    storeTendered(w, co, a);
    w.remove(q("医保核对表"), {{q("结帐ID"), co.id}});
}

}  // namespace kv::hostschema::procedure
