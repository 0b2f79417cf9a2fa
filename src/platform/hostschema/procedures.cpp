// The host database's stored procedures.  Every body runs inside the
// caller's transaction, never commits, and fails with an Oracle-like error.
#include "procedure_args.h"
#include "schema.h"

#include <QStringList>
#include <string_view>

namespace kv::hostschema {

using namespace procedure;

namespace {

using N = Kind;

// ------------------------------------------------------------- patients

constexpr Col kPatientTail[] = {
    {"姓名", N::Text},     {"性别", N::Text},       {"年龄", N::Text},       {"出生日期", N::Date},
    {"出生地点", N::Text}, {"身份证号", N::Text},   {"身份", N::Text},       {"职业", N::Text},
    {"民族", N::Text},     {"国籍", N::Text},       {"学历", N::Text},       {"婚姻状况", N::Text},
    {"家庭地址", N::Text}, {"家庭电话", N::Text},   {"户口邮编", N::Text},   {"联系人姓名", N::Text},
    {"联系人关系", N::Text}, {"联系人地址", N::Text}, {"联系人电话", N::Text}, {"合同单位ID", N::Number},
    {"工作单位", N::Text}, {"单位电话", N::Text},   {"单位邮编", N::Text},   {"单位开户行", N::Text},
    {"单位帐号", N::Text}, {"担保人", N::Text},     {"担保额", N::Number},   {"险类", N::Number},
};

// Reads the arguments from position 2 in order: 门诊号, 住院号, 费别 when withFeeClass, 医疗付款方式, then the
// 28 columns of kPatientTail. Without 费别 the row ends at position 32, which leaves 33 for
// patientInsert's 登记时间. With 费别 the row ends at 33.
Row patientRow(RowWriter& w, const Args& a, bool withFeeClass) {
    Row row;
    int pos = 2;
    // pos is captured by reference, so each put consumes the next argument position.
    auto put = [&](const char* name, Kind k) {
        row.emplace_back(q(name), convert(k, at(a, pos++), w.now()));
    };
    put("门诊号", N::Number);
    put("住院号", N::Number);
    if (withFeeClass) put("费别", N::Text);
    put("医疗付款方式", N::Text);
    for (const Col& c : kPatientTail) put(c.name, c.kind);
    return row;
}

void patientInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // A NULL ID raises ORA-01400, and an ID already on file raises ORA-00001 before anything is
    // written.
    const Variant id = requiredNumber(a, 1, "病人信息.病人ID");
    if (w.exists(q("病人信息"), {{q("病人ID"), id}}))
        duplicate(QStringLiteral("病人信息.病人ID=%1").arg(shown(id)));
    Row row{{q("病人ID"), id}};
    Row rest = patientRow(w, a, false);
    row.insert(row.end(), rest.begin(), rest.end());
    // Argument 33 is converted to date text against the writer's clock.
    row.emplace_back(q("登记时间"), toDateText(at(a, 33), w.now()));
    w.insert(q("病人信息"), row);
}

void patientUpdate(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant id = requiredNumber(a, 1, "病人信息.病人ID");
    // The row from position 2 on, 费别 included, replaces the stored columns; no matching patient
    // raises ORA-20001.
    if (w.update(q("病人信息"), patientRow(w, a, true), {{q("病人ID"), id}}) == 0)
        notFound(QStringLiteral("病人信息中没有病人ID为%1的病人").arg(shown(id)));
}

// ------------------------------------------------------------- accounts

// Argument 11 is card field 11 read as a number, which the card dialog
// fills with the person category (a text: it reads as 0); this table has
// no column for it.  The account balance is the centre's and is never
// filed: a filing leaves the stored 帐户余额 as it is.
void accountInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant patient = requiredNumber(a, 1, "保险帐户.病人ID");
    const Variant cls = requiredNumber(a, 2, "保险帐户.险类");
    const Row keys{{q("病人ID"), patient}, {q("险类"), cls}};
    // Positions 3 to 17 feed one column each; position 11 has no column and is skipped.
    const Row sets = byPosition(w, a, 3,
                                {{"中心", N::Number},
                                 {"卡号", N::Text},
                                 {"医保号", N::Text},
                                 {"密码", N::Text},
                                 {"顺序号", N::Text},
                                 {"退休证号", N::Text},
                                 {"人员身份", N::Text},
                                 {"单位编码", N::Text},
                                 {nullptr, N::Number},
                                 {"扩展12", N::Number},
                                 {"病种ID", N::Number},
                                 {"在职", N::Number},
                                 {"年龄", N::Number},
                                 {"扩展16", N::Text},
                                 {"就诊时间", N::Date}});
    // A filing updates the existing account first; only when none exists is it inserted with its
    // keys and 当前状态 0. A refiling therefore keeps the stored 当前状态 as well as 帐户余额.
    if (w.update(q("保险帐户"), sets, keys) == 0) {
        Row all = keys;
        all.insert(all.end(), sets.begin(), sets.end());
        all.emplace_back(q("当前状态"), Variant(0));
        w.insert(q("保险帐户"), all);
    }
    // The patient's 医保号 follows argument 5, the account's 医保号, whether the account was updated or
    // inserted.
    w.update(q("病人信息"), {{q("医保号"), txt(a, 5)}}, {{q("病人ID"), patient}});
}

void yearInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Row keys{{q("病人ID"), requiredNumber(a, 1, "帐户年度信息.病人ID")},
                   {q("险类"), requiredNumber(a, 2, "帐户年度信息.险类")},
                   {q("年度"), requiredNumber(a, 3, "帐户年度信息.年度")}};
    // The three required keys pick the year row, and the eight totals from position 4 are written
    // over it or into a new row.
    w.upsert(q("帐户年度信息"), keys,
             byPosition(w, a, 4,
                        {{"住院次数累计", N::Number},
                         {"帐户增加累计", N::Number},
                         {"帐户支出累计", N::Number},
                         {"本次起付线", N::Number},
                         {"起付线累计", N::Number},
                         {"基本统筹限额", N::Number},
                         {"进入统筹累计", N::Number},
                         {"统筹报销累计", N::Number}}));
}

void accountComeIn(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Row keys{{q("病人ID"), num(a, 1)}, {q("险类"), num(a, 2)}};
    // Entering care sets 当前状态 1 and 就诊时间 to now; a missing account raises ORA-20001.
    if (w.update(q("保险帐户"), {{q("当前状态"), Variant(1)}, {q("就诊时间"), Variant(w.nowText())}}, keys) == 0)
        notFound(QStringLiteral("病人[%1]没有险类[%2]的保险帐户").arg(shown(at(a, 1)), shown(at(a, 2))));
}

void accountLeave(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Leaving care only resets 当前状态; an account that does not exist raises nothing.
    w.update(q("保险帐户"), {{q("当前状态"), Variant(0)}}, {{q("病人ID"), num(a, 1)}, {q("险类"), num(a, 2)}});
}

// The account columns kv_保险帐户_更新信息 may set.
constexpr Col kAccountColumns[] = {
    {"病种ID", N::Number},  {"中心", N::Number},     {"卡号", N::Text},       {"医保号", N::Text},
    {"密码", N::Text},      {"顺序号", N::Text},     {"人员身份", N::Text},   {"单位编码", N::Text},
    {"退休证号", N::Text},  {"帐户余额", N::Number}, {"当前状态", N::Number}, {"在职", N::Number},
    {"就诊时间", N::Date},  {"年龄", N::Number},     {"扩展12", N::Number},   {"扩展16", N::Text},
};

void accountSetInfo(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Argument 3 names the column. It is trimmed and matched case-insensitively against
    // kAccountColumns, which unlike accountInsert includes 帐户余额 and 当前状态.
    const QString column = at(a, 3).isNothing() ? QString() : at(a, 3).toText().trimmed();
    const Col* found = nullptr;
    for (const Col& c : kAccountColumns)
        if (column.compare(q(c.name), Qt::CaseInsensitive) == 0) found = &c;
    // A name outside the list raises ORA-00904, so no arbitrary column can be set.
    if (!found) raiseOra(QStringLiteral("ORA-00904: \"%1\": 标识符无效").arg(column));
    const Row keys{{q("病人ID"), num(a, 1)}, {q("险类"), num(a, 2)}};
    // Argument 4 is converted to the matched column's kind.
    if (w.update(q("保险帐户"), {{q(found->name), convert(found->kind, at(a, 4), w.now())}}, keys) == 0)
        notFound(QStringLiteral("病人[%1]没有险类[%2]的保险帐户").arg(shown(at(a, 1)), shown(at(a, 2))));
}

// --------------------------------------------------------- registrations

void visitUpdate(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Row keys{{q("险类"), requiredNumber(a, 1, "就诊登记记录.险类")},
                   {q("病人ID"), requiredNumber(a, 2, "就诊登记记录.病人ID")},
                   {q("主页ID"), requiredNumber(a, 3, "就诊登记记录.主页ID")}};
    // The three required keys pick the registration, and the nine columns from position 4 are
    // written over it or into a new one.
    w.upsert(q("就诊登记记录"), keys,
             byPosition(w, a, 4,
                        {{"登记时间", N::Date},
                         {"扩展5", N::Number},
                         {"扩展6", N::Number},
                         {"扩展7", N::Number},
                         {"病种ID", N::Number},
                         {"慢病病种", N::Text},
                         {"扩展10", N::Text},
                         {"IC卡信息", N::Text},
                         {"HIS流水号", N::Text}}));
}

void visitDelete(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Rows matching no registration are simply not removed; no error is raised.
    w.remove(q("就诊登记记录"), {{q("险类"), num(a, 1)}, {q("病人ID"), num(a, 2)}, {q("主页ID"), num(a, 3)}});
}

// ----------------------------------------------------------- settlements

// Argument position → column of 保险结算记录 (position 28 repeats 备注).
constexpr Col kSettlementColumns[32] = {
    {"性质", N::Number},         {"记录ID", N::Number},       {"险类", N::Number},
    {"病人ID", N::Number},       {"年度", N::Number},         {"扩展6", N::Number},
    {"扩展7", N::Number},        {"扩展8", N::Number},        {"扩展9", N::Number},
    {"扩展10", N::Number},       {"外伤", N::Number},         {"起付线", N::Number},
    {"实际起付线", N::Number},   {"发生费用金额", N::Number}, {"全自付金额", N::Number},
    {"首先自付金额", N::Number}, {"进入统筹金额", N::Number}, {"统筹报销金额", N::Number},
    {"大病自付金额", N::Number}, {"超限自付金额", N::Number}, {"个人帐户支付", N::Number},
    {"支付顺序号", N::Text},     {"主页ID", N::Number},       {"扩展24", N::Number},
    {"备注", N::Text},           {"校正", N::Number},         {"计算机名", N::Text},
    {nullptr, N::Text},          {"医疗类别", N::Number},     {"结算附加", N::Text},
    {"病种ID", N::Number},       {"慢病病种", N::Text},
};

// The insert of a settlement record: its columns in argument order, then
// 结算时间.  Made once: every call writes the same columns.
const QString& settlementInsertSql() {
    // Builds the statement from the 31 named columns plus 结算时间, so it takes 32 placeholders.
    static const QString sql = [] {
        QStringList columns, marks;
        for (const Col& c : kSettlementColumns) {
            if (!c.name) continue;
            columns << q(c.name);
            marks << QStringLiteral("?");
        }
        columns << q("结算时间");
        marks << QStringLiteral("?");
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(q("保险结算记录"), columns.join(u','), marks.join(u','));
    }();
    return sql;
}

// Position of a column among the inserted values (arguments without a
// column insert none).
constexpr std::size_t settlementValueOf(std::string_view column) {
    // Counts only named columns, so the index is a position in the inserted values. The unnamed
    // position 28 comes after both columns looked up, which makes 发生费用金额 index 13 and 记录ID index
    // 1.
    std::size_t at = 0;
    for (const Col& c : kSettlementColumns) {
        if (!c.name) continue;
        if (std::string_view(c.name) == column) return at;
        ++at;
    }
    return at;
}
constexpr std::size_t kSettlementAmountValue = settlementValueOf("发生费用金额");
static_assert(kSettlementAmountValue < std::size(kSettlementColumns), "发生费用金额 is an inserted column");
constexpr std::size_t kSettlementCheckoutValue = settlementValueOf("记录ID");

void settlementInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    std::vector<Variant> values;
    values.reserve(32);
    // Arguments past the end of a shorter call (26 or 30) read as NULL through at.
    for (int pos = 1; pos <= 32; ++pos) {
        const Col& c = kSettlementColumns[pos - 1];
        if (!c.name) continue;
        values.push_back(convert(c.kind, at(a, pos), w.now()));
    }
    // 结算时间 goes last, matching the column list of the statement.
    values.push_back(Variant(w.nowText()));
    ctx.exec(settlementInsertSql(), values);
    // A reversal (a negative amount) marks the unreversed settlement it
    // takes back: the one of its serial on its own checkout, else the newest
    // one of its serial.  A reversal written without its patient (0, as the
    // settlement list window writes it) takes back the settlement of its
    // serial whatever its patient.  A record without an amount (the
    // placeholder of a bill) or with a number not below zero is no reversal.
    const Variant& amount = values[kSettlementAmountValue];
    // A NULL amount marks a bill placeholder, so no reversal is looked for.
    if (amount.isNothing()) return;
    const VarType type = amount.type();
    // A numeric amount of zero or more returns here; any other type falls through, and the
    // UPDATE's own n.发生费用金额<0 test then decides.
    if ((type == VarType::Int || type == VarType::Double || type == VarType::Currency) && !(amount.toDouble() < 0))
        return;
    // Read right after the insert, this is the new row's rowid; another insert in between would
    // change it.
    const Variant newRow = w.scalar(QStringLiteral("SELECT last_insert_rowid()"));
    // The UPDATE…FROM joins the new row as n. The target must share n's 性质, 险类 and 支付顺序号 (IS
    // treats two NULLs as equal), be unreversed and positive, and not be n itself. ORDER BY o.记录ID
    // IS ? DESC puts rows on the reversal's own 记录ID first, then the newest. With settlements of
    // one serial on records 7 and 9, a reversal on 7 marks the one on 7. LIMIT 1 marks at most one
    // row.
    ctx.exec(QStringLiteral(
                 "UPDATE 保险结算记录 SET 冲销ID=n.记录ID "
                 "FROM (SELECT rowid AS r, 性质, 险类, 病人ID, 支付顺序号, 记录ID, 发生费用金额 "
                 "      FROM 保险结算记录 WHERE rowid=?) AS n "
                 "WHERE n.发生费用金额<0 AND 保险结算记录.rowid=("
                 "  SELECT o.rowid FROM 保险结算记录 o "
                 "  WHERE o.性质 IS n.性质 AND o.险类 IS n.险类 AND (o.病人ID IS n.病人ID OR IFNULL(n.病人ID,0)=0) "
                 "    AND o.支付顺序号 IS n.支付顺序号 AND o.冲销ID IS NULL AND o.发生费用金额>0 "
                 "    AND o.rowid<>n.r ORDER BY o.记录ID IS ? DESC, o.rowid DESC LIMIT 1)"),
             {newRow, values[kSettlementCheckoutValue]});
}

void checkRowInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant checkout = requiredNumber(a, 1, "医保核对表.结帐ID");
    // Argument 2 is "method|amount||…"; each item replaces any row of the same checkout and
    // method, so a method repeated in the list keeps its last amount.
    for (const QStringList& f : items(at(a, 2))) {
        const Variant method = field(f, 0);
        // A blank method raises partway through the list, after earlier items have been written.
        if (method.isNothing()) raiseOra(QStringLiteral("ORA-01400: 无法将 NULL 插入 (医保核对表.结算方式)"));
        const Variant money = amount(f, 1);
        w.remove(q("医保核对表"), {{q("结帐ID"), checkout}, {q("结算方式"), method}});
        w.insert(q("医保核对表"), {{q("结帐ID"), checkout}, {q("结算方式"), method}, {q("金额"), money}});
    }
    // The centre's other funds stand beside the pooled amount: the
    // checkout's insurance payment lines other than the 统筹支付 line that
    // the pooled amount replaces, so a correction redistributes only what the
    // patient paid himself.
    RecordsetPtr others = ctx.query(
        QStringLiteral("SELECT a.结算方式, TOTAL(a.冲预交) FROM 病人预交记录 a JOIN 结算方式 b ON b.名称=a.结算方式 "
                       "WHERE a.结帐ID=? AND a.记录性质 IN (2,3) AND a.记录状态=1 AND b.性质 IN (3,4) "
                       "AND a.结算方式<>'统筹支付' "
                       "AND NOT EXISTS (SELECT 1 FROM 医保核对表 c WHERE c.结帐ID=a.结帐ID AND c.结算方式=a.结算方式) "
                       "GROUP BY a.结算方式 HAVING TOTAL(a.冲预交)<>0 ORDER BY MIN(a.ID)"),
        {checkout});
    // The NOT EXISTS check also sees the rows written just above, so a method the caller listed is
    // never added a second time.
    if (others && others->recordCount() > 0) {
        for (others->moveFirst(); !others->eof(); others->moveNext())
            w.insert(q("医保核对表"), {{q("结帐ID"), checkout},
                                       {q("结算方式"), others->value(0)},
                                       {q("金额"), toNumber(others->value(1))}});
    }
}

// ------------------------------------------------------------ the stays

void stayRevokeInsured(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Reverts the stay to an ordinary patient; a missing stay raises nothing.
    w.update(q("病案主页"), {{q("险类"), Variant::null()}, {q("病人类型"), Variant(q("普通病人"))}},
             {{q("病人ID"), num(a, 1)}, {q("主页ID"), num(a, 2)}});
}

void staySupplementInsured(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant patient = num(a, 1), stay = num(a, 2), cls = num(a, 3);
    // A stay already insured is not marked again.
    const Variant marked = w.scalar(QStringLiteral("SELECT 险类 FROM 病案主页 WHERE 病人ID=? AND 主页ID=?"), {patient, stay});
    // A missing stay also reads as NULL here; it then reaches the update below, which raises not
    // found.
    if (!marked.isNothing())
        raiseOra(QStringLiteral("ORA-20002: 病人[%1]第%2次住院已是医保病人").arg(shown(patient), shown(stay)));
    if (w.update(q("病案主页"), {{q("险类"), cls}, {q("病人类型"), Variant(q("医保病人"))}},
                 {{q("病人ID"), patient}, {q("主页ID"), stay}}) == 0)
        notFound(QStringLiteral("病人[%1]没有第%2次住院").arg(shown(patient), shown(stay)));
    // The patient's own 险类 follows the stay's.
    w.update(q("病人信息"), {{q("险类"), cls}}, {{q("病人ID"), patient}});
    // Classes numbered above 900 also restamp 保险大类ID on every fee line of the stay. Lines whose
    // item has no 保险支付项目 row for the class get NULL from the subquery.
    if (!cls.isNothing() && cls.toDouble() > 900) {
        ctx.exec(QStringLiteral("UPDATE 住院费用记录 SET 保险大类ID=(SELECT p.大类ID FROM 保险支付项目 p "
                                "WHERE p.收费细目ID=住院费用记录.收费细目ID AND p.险类=?) "
                                "WHERE 病人ID=? AND 主页ID=?"),
                 {cls, patient, stay});
    }
}

// ----------------------------------------------------- insurance classes

// What a class's setup is written under must be there: the class, its
// centre (centre 0 of a class without several centres is the class's own)
// and the insured group.
void requireClass(RowWriter& w, const Variant& cls) {
    // The class is looked up by 序号.
    if (!w.exists(q("保险类别"), {{q("序号"), cls}})) notFound(QStringLiteral("保险类别[%1]不存在").arg(shown(cls)));
}

void requireCentre(RowWriter& w, const Variant& cls, const Variant& centre) {
    requireClass(w, cls);
    // A NULL centre, or one listed in 保险中心目录, passes.
    if (centre.isNothing() || w.exists(q("保险中心目录"), {{q("险类"), cls}, {q("序号"), centre}})) return;
    // Centre 0 also passes when the class's 具有中心 is not 1, NULL included. With 具有中心 1, an unlisted
    // centre 0 raises like any other unlisted centre.
    if (centre.toLong() == 0) {
        const Variant several = w.scalar(QStringLiteral("SELECT 具有中心 FROM 保险类别 WHERE 序号=?"), {cls});
        if (several.isNothing() || several.toLong() != 1) return;
    }
    notFound(QStringLiteral("保险中心[%1,%2]不存在").arg(shown(cls), shown(centre)));
}

void requireGroup(RowWriter& w, const Variant& cls, const Variant& group) {
    // The group is the (险类, 序号) row of 保险人群; ageBandsUpdate passes its 在职 value here.
    if (!w.exists(q("保险人群"), {{q("险类"), cls}, {q("序号"), group}}))
        notFound(QStringLiteral("保险人群[%1,%2]不存在").arg(shown(cls), shown(group)));
}

void classInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = requiredNumber(a, 1, "保险类别.序号");
    // Duplicates raise ORA-00001 before the insert.
    if (w.exists(q("保险类别"), {{q("序号"), cls}})) duplicate(QStringLiteral("保险类别.序号=%1").arg(shown(cls)));
    // 是否固定 is written 0, so classes added here are never fixed and classDelete can remove them.
    w.insert(q("保险类别"), {{q("序号"), cls},
                             {q("名称"), txt(a, 2)},
                             {q("说明"), txt(a, 3)},
                             {q("医院编码"), txt(a, 4)},
                             {q("是否固定"), Variant(0)},
                             {q("具有中心"), num(a, 5)},
                             {q("是否禁止"), num(a, 6)}});
}

void classUpdate(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = num(a, 1);
    // 具有中心 cannot be changed here, and 是否禁止 comes from argument 5 rather than 6 as in the insert.
    if (w.update(q("保险类别"),
                 {{q("名称"), txt(a, 2)}, {q("说明"), txt(a, 3)}, {q("医院编码"), txt(a, 4)}, {q("是否禁止"), num(a, 5)}},
                 {{q("序号"), cls}}) == 0)
        notFound(QStringLiteral("保险类别[%1]不存在").arg(shown(cls)));
}

void classDelete(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = num(a, 1);
    const Variant fixed = w.scalar(QStringLiteral("SELECT 是否固定 FROM 保险类别 WHERE 序号=?"), {cls});
    // Fixed classes are refused, and so is a class used in any of the four tables. Every check
    // runs before the first removal, so a refusal removes nothing.
    if (!fixed.isNothing() && fixed.toLong() == 1)
        raiseOra(QStringLiteral("ORA-20002: 保险类别[%1]是固定类别，不能删除").arg(shown(cls)));
    for (const char* table : {"保险帐户", "保险结算记录", "保险支付项目", "保险病种"}) {
        if (w.exists(q(table), {{q("险类"), cls}}))
            raiseOra(QStringLiteral("ORA-20002: 保险类别[%1]已在%2中使用，不能删除").arg(shown(cls), q(table)));
    }
    // The class's own setup rows are removed before the class row itself.
    for (const char* table : {"保险中心目录", "保险人群", "保险年龄段", "保险费用档", "保险参数"})
        w.remove(q(table), {{q("险类"), cls}});
    w.remove(q("保险类别"), {{q("序号"), cls}});
}

void centreInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Row keys{{q("险类"), requiredNumber(a, 1, "保险中心目录.险类")},
                   {q("序号"), requiredNumber(a, 2, "保险中心目录.序号")}};
    // The class must exist before its centre is added.
    requireClass(w, at(a, 1));
    if (w.exists(q("保险中心目录"), keys))
        duplicate(QStringLiteral("保险中心目录 险类=%1,序号=%2").arg(shown(at(a, 1)), shown(at(a, 2))));
    Row row = keys;
    row.emplace_back(q("编码"), txt(a, 3));
    row.emplace_back(q("名称"), txt(a, 4));
    w.insert(q("保险中心目录"), row);
}

void centreUpdate(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    requireClass(w, num(a, 1));
    // No matching centre raises ORA-20001.
    if (w.update(q("保险中心目录"), {{q("编码"), txt(a, 3)}, {q("名称"), txt(a, 4)}},
                 {{q("险类"), num(a, 1)}, {q("序号"), num(a, 2)}}) == 0)
        notFound(QStringLiteral("保险中心[%1,%2]不存在").arg(shown(at(a, 1)), shown(at(a, 2))));
}

void centreDelete(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = num(a, 1), centre = num(a, 2);
    // A centre holding accounts is refused; otherwise its age bands, fee bands and parameters go
    // before the centre row.
    if (w.exists(q("保险帐户"), {{q("险类"), cls}, {q("中心"), centre}}))
        raiseOra(QStringLiteral("ORA-20002: 保险中心[%1]已有保险帐户，不能删除").arg(shown(centre)));
    for (const char* table : {"保险年龄段", "保险费用档", "保险参数"})
        w.remove(q(table), {{q("险类"), cls}, {q("中心"), centre}});
    w.remove(q("保险中心目录"), {{q("险类"), cls}, {q("序号"), centre}});
}

// "序号;名称;下限;上限;" per band.
std::vector<QStringList> bands(const Variant& text) {
    std::vector<QStringList> out;
    if (text.isNothing()) return out;
    QStringList parts = text.toText().split(u';');
    while (!parts.isEmpty() && parts.last().trimmed().isEmpty()) parts.removeLast();
    // Anything other than whole groups of four raises ORA-20003.
    if (parts.size() % 4 != 0)
        raiseOra(QStringLiteral("ORA-20003: 分段串格式错误: %1").arg(text.toText()));
    for (int i = 0; i < parts.size(); i += 4) out.push_back(parts.mid(i, 4));
    return out;
}

Variant bandNumber(const QString& s) {
    const Variant v = toNumber(Variant(s));
    // An empty or unparsable bound is stored as 0.
    return v.isNothing() ? Variant(0) : v;
}

void feeBandsUpdate(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = num(a, 1), centre = num(a, 2);
    requireCentre(w, cls, centre);
    // The class and centre's bands are replaced as a whole: all are removed, then each band of
    // argument 3 is inserted.
    w.remove(q("保险费用档"), {{q("险类"), cls}, {q("中心"), centre}});
    for (const QStringList& b : bands(at(a, 3))) {
        // 档次 is parsed as a number, and a blank 名称 becomes NULL through field.
        w.insert(q("保险费用档"), {{q("险类"), cls},
                                   {q("中心"), centre},
                                   {q("档次"), toNumber(Variant(b[0]))},
                                   {q("名称"), field(b, 1)},
                                   {q("下限"), bandNumber(b[2])},
                                   {q("上限"), bandNumber(b[3])}});
    }
}

void ageBandsUpdate(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = num(a, 1), centre = num(a, 2), group = num(a, 3);
    requireCentre(w, cls, centre);
    requireGroup(w, cls, group);
    // Bands are replaced per class, centre and group. The flags in arguments 4 to 6 are copied
    // onto every band, and the band string is argument 7.
    w.remove(q("保险年龄段"), {{q("险类"), cls}, {q("中心"), centre}, {q("在职"), group}});
    for (const QStringList& b : bands(at(a, 7))) {
        w.insert(q("保险年龄段"), {{q("险类"), cls},
                                   {q("中心"), centre},
                                   {q("在职"), group},
                                   {q("年龄段"), toNumber(Variant(b[0]))},
                                   {q("名称"), field(b, 1)},
                                   {q("下限"), bandNumber(b[2])},
                                   {q("上限"), bandNumber(b[3])},
                                   {q("全额统筹"), num(a, 4)},
                                   {q("无起付线"), num(a, 5)},
                                   {q("无封顶线"), num(a, 6)}});
    }
}

// ------------------------------------------------------------ parameters

void parameterSet(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = requiredNumber(a, 1, "保险参数.险类");
    const Variant name = txt(a, 2);
    if (name.isNothing()) raiseOra(QStringLiteral("ORA-01400: 无法将 NULL 插入 (保险参数.参数名)"));
    const Row keys{{q("险类"), cls}, {q("参数名"), name}};
    // An existing parameter of the same class and name only gets its value.
    if (w.update(q("保险参数"), {{q("参数值"), txt(a, 3)}}, keys) > 0) return;
    // A new parameter takes the next 序号 within its class, 1 for the first, and a NULL 中心.
    const Variant next = w.scalar(QStringLiteral("SELECT COALESCE(MAX(序号),0)+1 FROM 保险参数 WHERE 险类=?"), {cls});
    w.insert(q("保险参数"), {{q("险类"), cls},
                             {q("中心"), Variant::null()},
                             {q("参数名"), name},
                             {q("参数值"), txt(a, 3)},
                             {q("是否固定"), Variant::null()},
                             {q("序号"), next}});
}

void parameterInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = requiredNumber(a, 1, "保险参数.险类");
    const Variant name = txt(a, 3);
    if (name.isNothing()) raiseOra(QStringLiteral("ORA-01400: 无法将 NULL 插入 (保险参数.参数名)"));
    // The centre is checked even when the parameter already exists.
    requireCentre(w, cls, num(a, 2));
    const Row keys{{q("险类"), cls}, {q("参数名"), name}};
    // The match uses only 险类 and 参数名, so an existing row keeps its stored 中心 and gets the value
    // and 序号 from arguments 4 and 5.
    if (w.update(q("保险参数"), {{q("参数值"), txt(a, 4)}, {q("序号"), num(a, 5)}}, keys) > 0) return;
    w.insert(q("保险参数"), {{q("险类"), cls},
                             {q("中心"), num(a, 2)},
                             {q("参数名"), name},
                             {q("参数值"), txt(a, 4)},
                             {q("序号"), num(a, 5)}});
}

// -------------------------------------------------------------- matching

void paidItemModify(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Upserts by item and class; 要求审批 is written NULL on every call.
    w.upsert(q("保险支付项目"),
             {{q("收费细目ID"), requiredNumber(a, 1, "保险支付项目.收费细目ID")},
              {q("险类"), requiredNumber(a, 2, "保险支付项目.险类")}},
             {{q("大类ID"), num(a, 3)},
              {q("项目编码"), txt(a, 4)},
              {q("项目名称"), txt(a, 5)},
              {q("附注"), txt(a, 6)},
              {q("是否医保"), num(a, 7)},
              {q("要求审批"), Variant::null()}});
}

void paidItemDelete(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    w.remove(q("保险支付项目"), {{q("收费细目ID"), num(a, 1)}, {q("险类"), num(a, 2)}});
}

void extraCodeModify(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant code = txt(a, 4);
    // The code is part of the key, so a blank one raises ORA-01400.
    if (code.isNothing()) raiseOra(QStringLiteral("ORA-01400: 无法将 NULL 插入 (医保对照明细.项目编码)"));
    w.upsert(q("医保对照明细"),
             {{q("险类"), requiredNumber(a, 1, "医保对照明细.险类")},
              {q("收费细目ID"), requiredNumber(a, 2, "医保对照明细.收费细目ID")},
              {q("项目编码"), code}},
             {{q("类别"), num(a, 3)}, {q("说明"), txt(a, 5)}});
}

void extraCodeDelete(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Arguments 2 and 3 narrow the delete only when given, so a call with just the class removes
    // all of its rows.
    Row keys{{q("险类"), num(a, 1)}};
    if (!at(a, 2).isNothing()) keys.emplace_back(q("收费细目ID"), num(a, 2));
    if (!at(a, 3).isNothing()) keys.emplace_back(q("项目编码"), txt(a, 3));
    w.remove(q("医保对照明细"), keys);
}

void catalogueClear(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Removes the class's whole catalogue, ahead of a reload through catalogueInsert.
    w.remove(q("保险项目"), {{q("险类"), num(a, 1)}});
}

void catalogueInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = requiredNumber(a, 1, "保险项目.险类");
    const Variant code = txt(a, 2);
    if (code.isNothing()) raiseOra(QStringLiteral("ORA-01400: 无法将 NULL 插入 (保险项目.编码)"));
    // A code already in the class's catalogue raises ORA-00001.
    if (w.exists(q("保险项目"), {{q("险类"), cls}, {q("编码"), code}}))
        duplicate(QStringLiteral("保险项目 险类=%1,编码=%2").arg(shown(cls), code.toText()));
    w.insert(q("保险项目"), {{q("险类"), cls},
                             {q("编码"), code},
                             {q("名称"), txt(a, 3)},
                             {q("简码"), txt(a, 4)},
                             {q("大类编码"), txt(a, 5)},
                             {q("附注"), txt(a, 6)}});
}

// -------------------------------------------------------------- diseases

void diseaseInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant id = requiredNumber(a, 1, "保险病种.ID");
    // Duplicates raise ORA-00001 before the insert.
    if (w.exists(q("保险病种"), {{q("ID"), id}})) duplicate(QStringLiteral("保险病种.ID=%1").arg(shown(id)));
    w.insert(q("保险病种"), {{q("ID"), id},
                             {q("险类"), num(a, 2)},
                             {q("编码"), txt(a, 3)},
                             {q("名称"), txt(a, 4)},
                             {q("简码"), txt(a, 5)},
                             {q("类别"), num(a, 6)},
                             {q("特殊封顶线"), num(a, 7)},
                             {q("封顶线金额"), num(a, 8)}});
}

// A disease still matched, or named by a change the scheme has not been sent
// yet, keeps its code and stays: the scheme knows the match by the code, and
// the change log keeps no other by which a later removal could be cancelled.
// Raises naming the hospital diseases that hold it; `then` ends the message.
void refuseWhileMatched(ProcedureContext& ctx, RowWriter& w, const Variant& id, const QString& then) {
    // Unions the hospital diseases matched to this disease with those named by change-log entries
    // for it. A LEFT JOIN brings their code and name.
    RecordsetPtr rs = ctx.query(QStringLiteral("SELECT h.ID, d.编码, d.名称 FROM "
                                               "(SELECT 疾病ID AS ID FROM 疾病病种对应 WHERE 病种ID=? "
                                               "UNION SELECT HisID FROM 医保对照日志 WHERE 医保ID=?) h "
                                               "LEFT JOIN 疾病编码目录 d ON d.ID=h.ID ORDER BY d.编码, h.ID"),
                                {id, id});
    // With no match and no pending log entry, the change may go ahead.
    if (!rs || rs->recordCount() == 0) return;
    QStringList named;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        named << (rs->value(1).isNothing() ? rs->value(0).toText() : rs->value(1).toText() + u' ' + rs->value(2).toText());
    const Variant code = w.scalar(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE ID=?"), {id});
    // The refusal goes through notFound, so it surfaces as ORA-20001.
    notFound(QStringLiteral("医保病种[") + code.toText() + QStringLiteral("]已与以下疾病对码：") +
             named.join(QStringLiteral("、")) + QStringLiteral("。请先在保险病种对码中取消对码并修改上传，") + then);
}

void diseaseUpdate(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant id = num(a, 1);
    const Variant stored = w.scalar(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE ID=?"), {id});
    // Only a change of code is checked. An unknown ID skips the check and is refused by the update
    // below.
    if (!stored.isNothing() && stored.toText() != txt(a, 2).toText())
        refuseWhileMatched(ctx, w, id, QStringLiteral("再修改编码。"));
    if (w.update(q("保险病种"),
                 {{q("编码"), txt(a, 2)},
                  {q("名称"), txt(a, 3)},
                  {q("简码"), txt(a, 4)},
                  {q("类别"), num(a, 5)},
                  {q("特殊封顶线"), num(a, 6)},
                  {q("封顶线金额"), num(a, 7)}},
                 {{q("ID"), id}}) == 0)
        notFound(QStringLiteral("保险病种[%1]不存在").arg(shown(id)));
}

void diseaseDelete(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant id = num(a, 1);
    // Every delete is checked; an allowed one removes the disease's special items before the
    // disease. An unknown ID raises nothing.
    refuseWhileMatched(ctx, w, id, QStringLiteral("再删除。"));
    w.remove(q("保险特准项目"), {{q("病种ID"), id}});
    w.remove(q("保险病种"), {{q("ID"), id}});
}

void specialItemInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant disease = requiredNumber(a, 1, "保险特准项目.病种ID");
    const Variant item = num(a, 2);
    const Variant removeAll = num(a, 5);
    // Without an item, only argument 5 equal to 1 acts, clearing all special items of the disease;
    // a four-argument call does nothing.
    if (item.isNothing()) {
        if (!removeAll.isNothing() && removeAll.toLong() == 1) w.remove(q("保险特准项目"), {{q("病种ID"), disease}});
        return;
    }
    w.upsert(q("保险特准项目"), {{q("病种ID"), disease}, {q("大类"), requiredNumber(a, 3, "保险特准项目.大类")},
                                {q("收费细目ID"), item}},
             {{q("性质"), num(a, 4)}});
}

void diseaseDownload(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant cls = num(a, 2), code = txt(a, 3);
    // A code already known in the class keeps its ID and 类别, and only gets the name and short
    // code.
    if (w.update(q("保险病种"), {{q("名称"), txt(a, 4)}, {q("简码"), txt(a, 5)}},
                 {{q("险类"), cls}, {q("编码"), code}}) > 0)
        return;
    // The ID is required only when the code is new.
    const Variant id = requiredNumber(a, 1, "保险病种.ID");
    if (w.exists(q("保险病种"), {{q("ID"), id}})) duplicate(QStringLiteral("保险病种.ID=%1").arg(shown(id)));
    w.insert(q("保险病种"), {{q("ID"), id},
                             {q("险类"), cls},
                             {q("编码"), code},
                             {q("名称"), txt(a, 4)},
                             {q("简码"), txt(a, 5)},
                             {q("类别"), Variant(0)},
                             {q("特殊封顶线"), Variant(0)}});
}

void diseaseMatch(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Row keys{{q("险类"), requiredNumber(a, 1, "疾病病种对应.险类")},
                   {q("疾病ID"), requiredNumber(a, 2, "疾病病种对应.疾病ID")}};
    const Variant disease = num(a, 3);
    // A NULL or −1 disease removes the match rather than setting it.
    if (disease.isNothing() || disease.toDouble() == -1) {
        w.remove(q("疾病病种对应"), keys);
        return;
    }
    // The insurance disease must exist before a match to it is stored.
    if (!w.exists(q("保险病种"), {{q("ID"), disease}})) notFound(QStringLiteral("保险病种[%1]不存在").arg(shown(disease)));
    w.upsert(q("疾病病种对应"), keys, {{q("病种ID"), disease}});
}

void matchLogAdd(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // Every call adds a row stamped with the current time; nothing is replaced.
    w.insert(q("医保对照日志"), {{q("险类"), num(a, 1)},
                                 {q("操作"), txt(a, 2)},
                                 {q("日志类别"), txt(a, 3)},
                                 {q("HisID"), num(a, 4)},
                                 {q("医保ID"), num(a, 5)},
                                 {q("日期"), Variant(w.nowText())}});
}

void matchLogDelete(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    // 医保ID is not part of the match, so every entry of the same class, action, category and
    // hospital ID goes.
    w.remove(q("医保对照日志"),
             {{q("险类"), num(a, 1)}, {q("操作"), txt(a, 2)}, {q("日志类别"), txt(a, 3)}, {q("HisID"), num(a, 4)}});
}

void frequentDiseaseAdd(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Variant disease = requiredNumber(a, 1, "常用疾病.疾病ID");
    // A missing step counts 1.
    const Variant step = num(a, 2).isNothing() ? Variant(1) : num(a, 2);
    // An existing row grows by step and keeps its name when argument 3 is NULL; a first use
    // inserts the row with 累计 equal to step.
    if (ctx.exec(QStringLiteral("UPDATE 常用疾病 SET 累计=COALESCE(累计,0)+?, 名称=COALESCE(?,名称) WHERE 疾病ID=?"),
                 {step, txt(a, 3), disease}) > 0)
        return;
    w.insert(q("常用疾病"), {{q("疾病ID"), disease}, {q("累计"), step}, {q("名称"), txt(a, 3)}});
}

// ----------------------------------------------------------- rural scheme

void ruralBasicInsert(ProcedureContext& ctx, const Args& a) {
    RowWriter w(ctx);
    const Row keys{{q("病人ID"), requiredNumber(a, 1, "农合基本信息.病人ID")},
                   {q("主页ID"), requiredNumber(a, 2, "农合基本信息.主页ID")}};
    // The two required keys pick the row, and positions 3 to 15 feed one column each.
    w.upsert(q("农合基本信息"), keys,
             byPosition(w, a, 3,
                        {{"姓名", N::Text},
                         {"医疗证号", N::Text},
                         {"卡号", N::Text},
                         {"个人编号", N::Text},
                         {"家庭编码", N::Text},
                         {"户主姓名", N::Text},
                         {"身份证号", N::Text},
                         {"性别", N::Text},
                         {"地址", N::Text},
                         {"停用标识", N::Number},
                         {"出生日期", N::Date},
                         {"备用字段1", N::Number},
                         {"备用字段2", N::Text}}));
}

}  // namespace

void registerProcedures(ProcedureRegistry& r) {
    // The list beside each name matches how many arguments its body reads. Positions past the end
    // read as NULL through at, so the shorter counts of the settlement insert leave its trailing
    // columns NULL.
    r.add(q("kv_病人信息_Insert"), {33}, patientInsert);
    r.add(q("kv_病人信息_Update"), {33}, patientUpdate);
    r.add(q("kv_保险帐户_insert"), {17}, accountInsert);
    r.add(q("kv_帐户年度信息_Insert"), {11}, yearInsert);
    r.add(q("kv_保险参数_Int"), {3}, parameterSet);
    r.add(q("kv_保险帐户_入院"), {2}, accountComeIn);
    r.add(q("kv_保险帐户_出院"), {2}, accountLeave);
    r.add(q("kv_保险帐户_更新信息"), {4}, accountSetInfo);
    r.add(q("kv_就诊登记记录_UPDATE"), {12}, visitUpdate);
    r.add(q("kv_就诊登记记录_DELETE"), {3}, visitDelete);
    r.add(q("kv_保险结算记录_insert"), {26, 30, 32}, settlementInsert);
    r.add(q("kv_医保核对表_Insert"), {2}, checkRowInsert);
    r.add(q("KV_病案主页_撤消医保入院"), {2}, stayRevokeInsured);
    r.add(q("kv_病案主页_补办医保入院"), {4}, staySupplementInsured);
    r.add(q("kv_门诊收费结算_Update"), {5, 7}, outpatientCorrection);
    r.add(q("kv_住院收费结算_Update"), {5, 7}, inpatientCorrection);
    r.add(q("kv_保险类别_Insert"), {6}, classInsert);
    r.add(q("kv_保险类别_Update"), {5}, classUpdate);
    r.add(q("kv_保险类别_delete"), {1}, classDelete);
    r.add(q("kv_保险中心目录_Insert"), {4}, centreInsert);
    r.add(q("kv_保险中心目录_Update"), {4}, centreUpdate);
    r.add(q("kv_保险中心目录_delete"), {2}, centreDelete);
    r.add(q("kv_保险费用档_Update"), {3}, feeBandsUpdate);
    r.add(q("kv_保险年龄段_Update"), {7}, ageBandsUpdate);
    r.add(q("kv_保险参数_Insert"), {5}, parameterInsert);
    r.add(q("KV_保险支付项目_Modify"), {7}, paidItemModify);
    r.add(q("KV_保险支付项目_Delete"), {2}, paidItemDelete);
    r.add(q("KV_医保对照明细_Modify"), {5}, extraCodeModify);
    r.add(q("KV_医保对照明细_Delete"), {1, 2, 3}, extraCodeDelete);
    r.add(q("kv_保险项目_Clear"), {1}, catalogueClear);
    r.add(q("kv_保险项目_Insert"), {6}, catalogueInsert);
    r.add(q("kv_保险病种_INSERT"), {8}, diseaseInsert);
    r.add(q("kv_保险病种_Update"), {7}, diseaseUpdate);
    r.add(q("kv_保险病种_DELETE"), {1}, diseaseDelete);
    r.add(q("kv_保险特准项目_INSERT"), {4, 5}, specialItemInsert);
    r.add(q("kv_保险病种_沅岚合医"), {6}, diseaseDownload);
    r.add(q("Kv_疾病病种对应_沅岚合医"), {3}, diseaseMatch);
    r.add(q("Kv_医保对照日志_Update"), {5}, matchLogAdd);
    r.add(q("Kv_医保对照日志_Delete"), {4}, matchLogDelete);
    r.add(q("Kv_农合基本信息_Insert"), {15}, ruralBasicInsert);
    r.add(q("Kv_常用疾病_insert"), {3}, frequentDiseaseAdd);
}

}  // namespace kv::hostschema
