// The host's correction write-backs: an outpatient charge's payment lines
// and deposit offset (kv_门诊收费结算_Update) and an inpatient checkout's
// settlement lines and deposit offsets (kv_住院收费结算_Update).  Every body
// runs inside the caller's transaction and fails with an Oracle-like error.
//
// Several desks call them: a correction of a reversed settlement, or of one
// another caller has already corrected (校正 set, its check rows gone), is
// refused, and so is an offset the deposits cannot hold (a deposit tied to
// another checkout, a deposit offset beyond its 金额 less what other
// checkouts hold of it, a remainder below what is tied to it, offsets
// beyond what the deposit grid offers in all, a deposit balance or the
// deposits still free below the rise of the offset).  docs/corrections.md gives the
// contract.
//
// Money already paid stays as it was paid: a line the correction leaves as
// it stands keeps its time and cashier, and each change is written as a new
// line of the difference naming the correcting cashier (the database
// user's operator), dated with the correction's time; a deposit's line
// (a remainder's share, a charge's offset) with the deposit's 收款时间.
#include "procedure_args.h"

#include <QStringList>
#include <algorithm>
#include <map>

namespace kv::hostschema::procedure {

namespace {

struct Checkout {
    Variant id, patient, no, time, operatorName;
    Variant cashier;  // who corrects: the operator of the database user
};

// The operator the calling database user logs on as; the user's name when
// no operator is set up for it.
Variant correctingCashier(RowWriter& w) {
    const QString user = w.ctx().user();
    const Variant name = w.scalar(QStringLiteral("SELECT p.姓名 FROM 上机人员表 u, 人员表 p "
                                                 "WHERE p.ID=u.人员ID AND UPPER(u.用户名)=UPPER(?) LIMIT 1"),
                                  {Variant(user)});
    return name.isNothing() ? Variant(user) : name;
}

Checkout loadCheckout(RowWriter& w, const Variant& idArg) {
    const Variant id = toNumber(idArg);
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT 病人ID, NO, 收费时间, 操作员姓名 FROM 病人结帐记录 WHERE ID=?"), {id});
    if (id.isNothing() || !rs || rs->recordCount() == 0)
        notFound(QStringLiteral("结帐记录[%1]不存在").arg(shown(idArg)));
    rs->moveFirst();
    return {id, rs->value(0), rs->value(1), rs->value(2), rs->value(3), correctingCashier(w)};
}

// The patient as the balance messages name him: by name, the ID when the
// patient is not found.
QString patientName(RowWriter& w, const Checkout& co) {
    const Variant name = w.scalar(QStringLiteral("SELECT 姓名 FROM 病人信息 WHERE 病人ID=?"), {co.patient});
    return name.isNothing() || name.toText().isEmpty() ? shown(co.patient) : name.toText();
}

// What the correction's deposit grid offers in all (its 预交余额): the
// deposits free or tied to the checkout, listed by ID as the grid lists
// them, and what other checkouts and charges left of the patient's
// deposits (a share below nothing included).
Currency depositBalance(RowWriter& w, const Checkout& co) {
    const Variant listed = w.scalar(
        QStringLiteral("SELECT ROUND(TOTAL(a.金额),5) FROM 病人预交记录 a WHERE (a.结帐ID IS NULL OR a.结帐ID=?) "
                       "AND IFNULL(a.金额,0)<>0 AND a.病人ID=? AND a.结算方式 NOT IN (SELECT 名称 FROM 结算方式 WHERE 性质=5) "
                       "AND a.NO IN (SELECT b.NO FROM 病人预交记录 b WHERE (b.结帐ID IS NULL OR b.结帐ID=?) "
                       "AND IFNULL(b.金额,0)<>0 AND b.病人ID=? GROUP BY b.NO HAVING ROUND(TOTAL(b.金额),5)<>0)"),
        {co.id, co.patient, co.id, co.patient});
    const Variant left = w.scalar(
        QStringLiteral("SELECT ROUND(TOTAL(IFNULL(金额,0)-IFNULL(冲预交,0)),5) FROM 病人预交记录 WHERE 记录性质 IN (1,11) "
                       "AND 结帐ID IS NOT NULL AND 结帐ID<>? AND IFNULL(金额,0)<>IFNULL(冲预交,0) AND 病人ID=?"),
        {co.id, co.patient});
    return (listed.isNothing() ? Currency() : toNumber(listed).toCurrency()) +
           (left.isNothing() ? Currency() : toNumber(left).toCurrency());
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

Currency currencyOf(const Variant& v) {
    return v.isNothing() ? Currency() : toNumber(v).toCurrency();
}

// The checkout's rounding error (附加标志 9 lines of a fee table) brought to
// the given amount: the lines written before stay, and a change is a new
// line of the difference, dated now and naming the correcting cashier.  The
// line takes the checkout's patient and departments from its first fee line
// but names no charge item: it is the error, not a charge.
void settleRoundingLine(RowWriter& w, const QString& table, const Checkout& co, const Variant& amountArg,
                        const Variant& billNo) {
    const Currency held = currencyOf(w.scalar(
        QStringLiteral("SELECT ROUND(TOTAL(实收金额),5) FROM %1 WHERE 结帐ID=? AND 附加标志=9").arg(table), {co.id}));
    const Currency difference = currencyOf(amountArg) - held;
    if (difference.isZero()) return;
    const Variant money(difference);
    const long long id = w.nextFeeLineId();
    const long n = w.ctx().exec(
        QStringLiteral(
            "INSERT INTO %1 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID, 标识号, 姓名, 性别, "
            "年龄, 费别, 收费类别, 收据费目, 收费细目ID, 计算单位, 付数, 数次, 标准单价, 实收金额, 结帐金额, "
            "记帐费用, 开单部门ID, 开单人, 执行部门ID, 发生时间, 登记时间, 操作员姓名, 结帐ID, 附加标志, 摘要) "
            "SELECT ?, COALESCE(?, t.NO), (SELECT COALESCE(MAX(x.序号),0)+1 FROM %1 x WHERE x.NO IS COALESCE(?, t.NO)), "
            "t.记录性质, 1, t.门诊标志, t.病人ID, t.主页ID, t.标识号, t.姓名, t.性别, t.年龄, t.费别, NULL, "
            "NULL, NULL, NULL, 1, 1, ?, ?, ?, t.记帐费用, t.开单部门ID, t.开单人, "
            "t.执行部门ID, ?, ?, ?, t.结帐ID, 9, '误差' "
            "FROM %1 t WHERE t.结帐ID=? AND t.附加标志 IS NOT 9 ORDER BY t.ID LIMIT 1")
            .arg(table),
        {Variant(id), billNo, billNo, money, money, money, Variant(w.nowText()), Variant(w.nowText()), co.cashier,
         co.id});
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
                         {q("操作员姓名"), co.cashier},
                         {q("结帐ID"), co.id},
                         {q("附加标志"), Variant(9)},
                         {q("摘要"), Variant(q("误差"))}});
    }
}

// The cash tendered for this correction and its change; a correction
// without cash leaves both empty (an earlier correction's are not this
// one's).
void storeTendered(RowWriter& w, const Checkout& co, const Args& a) {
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
            {q("收款时间"), Variant(w.nowText())},
            {q("操作员姓名"), co.cashier}};
}

// A settlement line the correction asks for: its method, amount and the
// fields of its third part (a number, or a paying unit's three parts).
struct WantedLine {
    Variant method;
    Currency amount;
    Row extra;  // 结算号码, or 缴款单位, 单位开户行, 单位帐号
};

// The number and paying unit of the latest line of a method: a line that
// takes a method's lines back to nothing carries them too.
Row lastLineFields(RowWriter& w, const Checkout& co, int nature, const Variant& method) {
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT 结算号码, 缴款单位, 单位开户行, 单位帐号 FROM 病人预交记录 WHERE 结帐ID=? AND 记录性质=? "
                       "AND 结算方式=? ORDER BY ID DESC LIMIT 1"),
        {co.id, Variant(nature), method});
    if (!rs || rs->recordCount() == 0) return {};
    rs->moveFirst();
    Row fields;
    const char* names[] = {"结算号码", "缴款单位", "单位开户行", "单位帐号"};
    for (int i = 0; i < 4; ++i)
        if (!rs->value(i).isNothing()) fields.emplace_back(q(names[i]), rs->value(i));
    return fields;
}

// The checkout's payment lines of one 记录性质 brought to what the
// correction asks for, method by method: a method whose lines already sum
// to its amount keeps them as they are (a number given anew goes onto
// them); any other gets a new line of the difference, and a method the
// correction no longer names a line that takes its lines back to nothing.
void settlePaymentLines(RowWriter& w, const Checkout& co, int nature, const std::vector<WantedLine>& wanted) {
    std::vector<WantedLine> methods;
    for (const WantedLine& l : wanted) {
        auto it = std::find_if(methods.begin(), methods.end(),
                               [&](const WantedLine& m) { return m.method.toText() == l.method.toText(); });
        if (it == methods.end()) {
            methods.push_back(l);
        } else {
            it->amount += l.amount;
            if (!l.extra.empty()) it->extra = l.extra;
        }
    }
    RecordsetPtr held = w.ctx().query(
        QStringLiteral("SELECT 结算方式, ROUND(TOTAL(冲预交),5) FROM 病人预交记录 WHERE 结帐ID=? AND 记录性质=? "
                       "AND 结算方式 IS NOT NULL GROUP BY 结算方式 ORDER BY MIN(ID)"),
        {co.id, Variant(nature)});
    std::map<QString, Currency> heldSums;
    if (held && held->recordCount() > 0) {
        for (held->moveFirst(); !held->eof(); held->moveNext()) {
            const QString method = held->value(0).toText();
            heldSums[method] = currencyOf(held->value(1));
            if (std::none_of(methods.begin(), methods.end(),
                             [&](const WantedLine& m) { return m.method.toText() == method; }))
                methods.push_back({held->value(0), Currency(), lastLineFields(w, co, nature, held->value(0))});
        }
    }
    for (const WantedLine& m : methods) {
        const auto h = heldSums.find(m.method.toText());
        const Currency difference = m.amount - (h == heldSums.end() ? Currency() : h->second);
        if (difference.isZero()) {
            // The lines stand; a number the cashier gave that none of them
            // carries (as the strings carry it: "|" full width) goes onto them.
            for (const auto& [column, value] : m.extra) {
                if (column != q("结算号码") || value.isNothing()) continue;
                const Row keys{{q("结帐ID"), co.id}, {q("记录性质"), Variant(nature)}, {q("结算方式"), m.method}};
                if (w.scalar(QStringLiteral("SELECT 1 FROM 病人预交记录 WHERE 结帐ID=? AND 记录性质=? AND 结算方式=? "
                                            "AND REPLACE(结算号码,'|','｜')=? LIMIT 1"),
                             {co.id, Variant(nature), m.method, value})
                        .isNothing())
                    w.update(q("病人预交记录"), {{column, value}}, keys);
            }
            continue;
        }
        Row row = paymentLine(w, co, nature, m.method, Variant(difference));
        for (const auto& field : m.extra) row.push_back(field);
        w.insert(q("病人预交记录"), row);
    }
}

// The paying unit of an insurance line, as the checkout's lines hold it:
// the dialog sends the stored parts joined by ",", so a part holding ","
// is taken from the line it came from; otherwise the text is split.
Row payingUnit(RowWriter& w, const Checkout& co, const QString& text) {
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT DISTINCT 缴款单位, 单位开户行, 单位帐号 FROM 病人预交记录 WHERE 结帐ID=? AND 记录性质=2 "
                       "AND (缴款单位 IS NOT NULL OR 单位开户行 IS NOT NULL OR 单位帐号 IS NOT NULL)"),
        {co.id});
    auto shownPart = [](const Variant& v) { return v.isNothing() ? QStringLiteral(" ") : v.toText(); };
    if (rs && rs->recordCount() > 0)
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            if (shownPart(rs->value(0)) + u',' + shownPart(rs->value(1)) + u',' + shownPart(rs->value(2)) == text)
                return {{q("缴款单位"), rs->value(0)}, {q("单位开户行"), rs->value(1)}, {q("单位帐号"), rs->value(2)}};
    const QStringList parts = text.split(u',');
    return {{q("缴款单位"), field(parts, 0)}, {q("单位开户行"), field(parts, 1)}, {q("单位帐号"), field(parts, 2)}};
}

// The method and time of a charge's deposit offset line.  The line names a
// method as every payment line does (a correction reads a charge's lines
// through their method): the method of the patient's latest deposit, with
// that deposit's 收款时间; the cash method and the correction's time when
// the patient has none.
struct OffsetDeposit {
    Variant method, time;
};

OffsetDeposit offsetDeposit(RowWriter& w, const Checkout& co) {
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT a.结算方式, a.收款时间 FROM 病人预交记录 a, 结算方式 b WHERE b.名称=a.结算方式 AND a.病人ID=? "
                       "AND a.记录性质=1 ORDER BY a.收款时间 DESC, a.ID DESC LIMIT 1"),
        {co.patient});
    if (rs && rs->recordCount() > 0) {
        rs->moveFirst();
        return {rs->value(0), rs->value(1).isNothing() ? Variant(w.nowText()) : toDateText(rs->value(1), w.now())};
    }
    return {w.scalar(QStringLiteral("SELECT 名称 FROM 结算方式 WHERE 性质=1 ORDER BY 编码 LIMIT 1")), Variant(w.nowText())};
}

// What other checkouts hold of a deposit line beyond what the other lines
// of its bill (its NO, 记录状态 and 结算方式) left them: their shares of the
// bill net below nothing come off this deposit.
struct DepositUse {
    Variant no;
    Currency amount;        // the deposit's 金额
    Currency heldElsewhere; // taken off it by other checkouts
};

DepositUse depositUse(RowWriter& w, const Checkout& co, const Variant& depositId) {
    RecordsetPtr rs = w.ctx().query(
        QStringLiteral("SELECT NO, 记录状态, 结算方式, IFNULL(金额,0) FROM 病人预交记录 WHERE ID=?"), {depositId});
    if (!rs || rs->recordCount() == 0) notFound(QStringLiteral("预交记录[%1]不存在").arg(shown(depositId)));
    rs->moveFirst();
    DepositUse use{rs->value(0), currencyOf(rs->value(3)), Currency()};
    const Currency net = currencyOf(w.scalar(
        QStringLiteral("SELECT ROUND(TOTAL(IFNULL(金额,0)-IFNULL(冲预交,0)),5) FROM 病人预交记录 WHERE 记录性质 IN (1,11) "
                       "AND 结帐ID IS NOT NULL AND 结帐ID<>? AND 病人ID=? AND NO IS ? AND 记录状态 IS ? AND 结算方式 IS ?"),
        {co.id, co.patient, rs->value(0), rs->value(1), rs->value(2)}));
    if (net < Currency()) use.heldElsewhere = Currency() - net;
    return use;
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
        refuse(QStringLiteral("病人[%1]的预交余额不足").arg(patientName(w, co)));
    // And what the patient's deposits still hold free: their 金额 less what
    // checkouts tie of them (an inpatient checkout may have taken a deposit
    // the balance still counts).
    if (w.scalar(QStringLiteral("SELECT ROUND(?-?,5)>0 AND ROUND(?-?,5)>(SELECT ROUND(TOTAL(IFNULL(a.金额,0)-CASE WHEN "
                                "a.结帐ID IS NULL THEN 0 ELSE IFNULL(a.冲预交,0) END),5) FROM 病人预交记录 a WHERE "
                                "a.病人ID=? AND a.记录性质 IN (1,11) AND (a.结帐ID IS NOT NULL OR a.结算方式 NOT IN "
                                "(SELECT 名称 FROM 结算方式 WHERE 性质=5)))"),
                 {offset, before, offset, before, co.patient})
            .toLong() == 1)
        refuse(QStringLiteral("病人[%1]的预交余额不足").arg(patientName(w, co)));
    // Payment lines of the charge.
    std::vector<WantedLine> wanted;
    for (const QStringList& f : items(at(a, 2)))
        wanted.push_back({field(f, 0), currencyOf(amount(f, 1)), {{q("结算号码"), field(f, 2)}}});
    for (const QStringList& f : items(at(a, 4))) wanted.push_back({field(f, 0), currencyOf(amount(f, 1)), {}});
    settlePaymentLines(w, co, 3, wanted);
    // Deposit offset of the charge: the deposits tied to it (记录性质 1, as
    // the inpatient checkout ties them) and its offset lines (记录性质 11).
    // They stay as they are, with their time and cashier; a changed offset
    // is a new offset line of the difference, dated with the deposit's
    // 收款时间 as a remainder's share is, and the patient's deposit balance
    // moves by the difference.
    const Currency offsetChange = currencyOf(offset) - currencyOf(before);
    if (!offsetChange.isZero()) {
        const OffsetDeposit deposit = offsetDeposit(w, co);
        Row line = paymentLine(w, co, 11, deposit.method, Variant(offsetChange));
        for (auto& [column, value] : line)
            if (column == q("收款时间")) value = deposit.time;
        w.insert(q("病人预交记录"), line);
        ctx.exec(
            QStringLiteral("UPDATE 病人余额 SET 预交余额=ROUND(COALESCE(预交余额,0)+?-?,5) WHERE 病人ID=? AND 性质=1"),
            {before, offset, co.patient});
    }
    settleRoundingLine(w, q("门诊费用记录"), co, at(a, 5), Variant::null());
    storeTendered(w, co, a);
    w.remove(q("医保核对表"), {{q("结帐ID"), co.id}});
}

void inpatientCorrection(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Checkout co = loadCheckout(w, at(a, 1));
    refuseSettled(w, co);
    // A deposit tied by its ID is free or tied to this checkout already, and
    // is never used beyond what was paid in: its offset stays within its
    // 金额 less what other checkouts hold of it.
    std::map<QString, Currency> heldElsewhere;  // by deposit ID
    for (const QStringList& f : items(at(a, 3))) {
        const Variant depositId = toNumber(field(f, 0));
        if (depositId.isNothing() || !(depositId.toDouble() > 0)) continue;
        const Variant tied = w.scalar(QStringLiteral("SELECT 结帐ID FROM 病人预交记录 WHERE ID=?"), {depositId});
        if (!tied.isNothing() && tied.toDouble() != co.id.toDouble())
            refuse(QStringLiteral("预交记录[%1]已由结帐单[%2]冲预交").arg(shown(depositId), shown(tied)));
        const DepositUse use = depositUse(w, co, depositId);
        const Currency left = use.amount - use.heldElsewhere;
        if (currencyOf(amount(f, 2)) > left)
            refuse(QStringLiteral("预交单[%1]已有%2被其他结帐单使用，本次最多冲预交%3")
                       .arg(shown(use.no), use.heldElsewhere.format(2), (left < Currency() ? Currency() : left).format(2)));
        heldElsewhere[depositId.toText()] = use.heldElsewhere;
    }
    // Settlement lines of the checkout.
    std::vector<WantedLine> wanted;
    for (const QStringList& f : items(at(a, 2))) {
        const Variant method = field(f, 0);
        const Variant nature = methodNature(w, method);
        const long long n = nature.isNothing() ? 1 : nature.toLong();
        Row extra = n == 3 || n == 4 ? payingUnit(w, co, f.size() > 2 ? f[2] : QString())
                                     : Row{{q("结算号码"), field(f, 2)}};
        wanted.push_back({method, currencyOf(amount(f, 1)), extra});
    }
    settlePaymentLines(w, co, 2, wanted);
    // Deposit offsets.  Only the deposits the call lists move: a deposit
    // tied by its ID takes its offset (an offset of 0 unties it, unless other
    // checkouts hold a share of it: it stays tied, nothing they hold is
    // freed; nothing else unties it), and the checkout's
    // share of a remainder (its 记录性质 11 lines of that bill, state and
    // method) is brought to the listed offset by a line of the difference.
    // A deposit the call does not list stays as it is.
    Remainders remainders(ctx, co);
    struct Share {
        Variant no, state, method, time, dept, stay;
        Currency offset;
    };
    std::vector<Share> shares;
    for (const QStringList& f : items(at(a, 3))) {
        const Variant depositId = toNumber(field(f, 0));
        const Variant offset = amount(f, 2);
        if (!depositId.isNothing() && depositId.toDouble() > 0) {
            const bool untie = isZero(offset) && heldElsewhere[depositId.toText()].isZero();
            if (w.update(q("病人预交记录"),
                         {{q("结帐ID"), untie ? Variant::null() : co.id}, {q("冲预交"), untie ? Variant::null() : offset}},
                         {{q("ID"), depositId}}) == 0)
                notFound(QStringLiteral("预交记录[%1]不存在").arg(shown(depositId)));
            continue;
        }
        const Variant no = field(f, 1);
        const Variant state = toNumber(field(f, 3));
        const Remainder* r = remainders.take(no, state, field(f, 4), offset);
        if (!r) refuse(QStringLiteral("预交单[%1]的余额不足%2").arg(shown(no), shown(offset)));
        auto it = std::find_if(shares.begin(), shares.end(), [&](const Share& s) {
            return s.no.toText() == no.toText() && s.state.toText() == state.toText() &&
                   s.method.toText() == r->method.toText();
        });
        if (it != shares.end()) {
            it->offset += currencyOf(offset);
            continue;
        }
        RecordsetPtr group = ctx.query(
            QStringLiteral("SELECT 收款时间, 科室ID, 主页ID FROM 病人预交记录 WHERE NO IS ? "
                           "ORDER BY 记录性质, ID LIMIT 1"),
            {no});
        Share share{no, state, r->method, Variant(w.nowText()), Variant::null(), Variant::null(), currencyOf(offset)};
        if (group && group->recordCount() > 0) {
            group->moveFirst();
            if (!group->value(0).isNothing()) share.time = toDateText(group->value(0), w.now());
            share.dept = group->value(1);
            share.stay = group->value(2);
        }
        if (!r->time.isNothing()) share.time = toDateText(r->time, w.now());
        shares.push_back(share);
    }
    // Together the offsets never exceed what the grid offers in all.
    {
        Currency total, last;
        for (const QStringList& f : items(at(a, 3))) {
            const Currency o = currencyOf(amount(f, 2));
            total += o;
            if (!o.isZero()) last = o;
        }
        const Currency balance = depositBalance(w, co);
        if (total > Currency() && total > balance) {
            const Currency most = balance - (total - last);
            refuse(QStringLiteral("预交余额只有%1，本次最多冲预交%2，请刷新后重新输入。")
                       .arg(balance.format(2), (most < Currency() ? Currency() : most).format(2)));
        }
    }
    for (const Share& share : shares) {
        const Currency held = currencyOf(w.scalar(
            QStringLiteral("SELECT ROUND(TOTAL(冲预交),5) FROM 病人预交记录 WHERE 结帐ID=? AND 记录性质=11 "
                           "AND NO IS ? AND 记录状态 IS ? AND 结算方式 IS ?"),
            {co.id, share.no, share.state, share.method}));
        const Currency difference = share.offset - held;
        if (difference.isZero()) continue;
        w.insert(q("病人预交记录"), {{q("ID"), Variant(w.nextId(q("病人预交记录")))},
                                     {q("NO"), share.no},
                                     {q("病人ID"), co.patient},
                                     {q("主页ID"), share.stay},
                                     {q("科室ID"), share.dept},
                                     {q("记录性质"), Variant(11)},
                                     {q("记录状态"), share.state},
                                     {q("结算方式"), share.method},
                                     {q("冲预交"), Variant(difference)},
                                     {q("结帐ID"), co.id},
                                     {q("收款时间"), share.time},
                                     {q("操作员姓名"), co.cashier}});
    }
    settleRoundingLine(w, q("住院费用记录"), co, at(a, 4), txt(a, 5));
    storeTendered(w, co, a);
    w.remove(q("医保核对表"), {{q("结帐ID"), co.id}});
}

}  // namespace kv::hostschema::procedure
