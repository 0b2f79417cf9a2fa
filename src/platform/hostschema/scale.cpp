/*
 * Fills a host database with a benchmark-sized data set, almost all of it generated inside the
 * engine. Recursive CTEs produce number sequences, and every column is a formula of the sequence
 * number, so no data passes through C++ except the class-tree nodes, which are inserted from
 * loops. buildLargeHospital writes the class trees first. A temporary table scale_item of item
 * numbers and categories then drives the items, prices, drugs, materials and insurance matches,
 * and is dropped afterwards. Patients, accounts, stays and fee lines follow from their own
 * sequences, and fixed ID bases let statements reference each other's rows by arithmetic alone.
 */
#include "scale.h"

#include "connection_context.h"
#include "value_conv.h"

#include <algorithm>

namespace kv::hostschema {

namespace {

// ID ranges well above the seed and demo rows.
constexpr long long kItemBase = 100000;      // items 100001…
// Each category's tree has 121 nodes, so its IDs stay inside its own block of 1000. The highest
// class ID, 50000 + 10*1000 + 120 = 60120, stays below the first item ID 100001, which matters
// because class rows and items share 收费细目.
constexpr long long kClassBase = 50000;      // host 9 class rows: 50000 + category*1000 + node
// Host 10 IDs run 1000…2363 (1364 nodes), below the drug class IDs that start at 5000.
constexpr long long kClassifyBase = 1000;    // host 10 收费分类目录: 1000 + node
// Each drug tree holds 363 nodes with IDs 5000…5362, below the material classes at 6000 that share
// 诊疗分类目录 with it.
constexpr long long kDrugClassBase = 5000;   // drug classes (both trees): 5000 + node
constexpr long long kMaterialClassBase = 6000;
constexpr long long kTreatmentBase = 200000; // 诊疗项目目录 of the materials
constexpr long long kPatientBase = 100000;   // patients 100001…
constexpr long long kFeeLineBase = 1000000;  // fee lines 1000001…

// Charge categories of the class trees (drugs '5'–'7' and materials '4'
// are classified elsewhere).
const QString kChargeCategories = QStringLiteral("CDEFGHJKLRZ");
// Must equal the letter count of kChargeCategories (11). It bounds the per-category tree loop and
// is the modulo that picks an item's category letter, so the two must change together.
constexpr int kChargeCategoryCount = 11;

// A tree of `roots` roots and the given fan-out, five levels, numbered
// breadth first: node j ≥ roots has parent (j - roots) / fanOut.
int treeSize(int roots, int fanOut) {
    // level is the node count of depth d: roots, then multiplied by fanOut at each step. For (1,3)
    // the sum is 1+3+9+27+81 = 121, for (4,4) it is 1364, and for (3,3) it is 363.
    int size = 0, level = roots;
    for (int d = 0; d < 5; ++d, level *= fanOut) size += level;
    return size;
}
// Leaves are the last roots·fanOut⁴ nodes in breadth-first order, so (1,3) gives 121 − 81 = 40
// (leaves 40…120), (4,4) gives 340 and (3,3) gives 120. Each root's descendants form one
// contiguous block per level, so root r of the (3,3) tree owns leaves 120 + 81r … 200 + 81r.
int leafStart(int roots, int fanOut) { return treeSize(roots, fanOut) - roots * fanOut * fanOut * fanOut * fanOut; }

using Tokens = std::vector<std::pair<const char*, long long>>;

// The SQL text with each {NAME} replaced by its number.
QString expand(const char* sql, const Tokens& tokens) {
    QString text = QString::fromUtf8(sql);
    // Only the braced form is replaced, so {DRUGS} leaves {DRUGS_MATERIALS} intact. A {NAME} with
    // no token stays in the text, which lets run() fill {CATEGORIES} afterwards.
    for (const auto& [name, value] : tokens)
        text.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), QString::number(value));
    return text;
}

// Reads column 0 of the first row, so it suits single-row queries such as COUNT(*).
long long count(SqliteConnection& db, const QString& sql) {
    RecordsetPtr rs = db.queryNative(sql);
    rs->moveFirst();
    return rs->value(0).toLong();
}

}  // namespace

ScaleCounts buildLargeHospital(SqliteConnection& db, const ScaleOptions& o) {
    // Drugs take the first item numbers and materials the next ones, clamped to fit in
    // chargeItems. With the defaults, items 1…8000 are drugs, 8001…10000 materials and the rest
    // charges. With chargeItems 5000 and drugs 8000, all 5000 are drugs and materials becomes 0.
    const int drugs = std::min(o.drugs, o.chargeItems);
    const int materials = std::min(o.materials, o.chargeItems - drugs);
    // One server timestamp for the whole run, so every dated row is offset from the same moment.
    const QString now = dateText(db.serverNow());
    ScaleCounts before;
    // Counted before the writes so the returned items is the number added. The other returned
    // counts are whole-table totals that include seed and demo rows.
    before.items = count(db, QStringLiteral("SELECT COUNT(*) FROM 收费项目目录"));

    // The class trees go in first because the item statements compute parent and class IDs that
    // point at their leaves.
    inTransaction(db, [&] {
        // Host 9: a five-level class tree per charge category (1, 3, 9, 27, 81).
        const int v9Size = treeSize(1, 3), v9Leaves = leafStart(1, 3);
        for (int k = 0; k < kChargeCategoryCount; ++k) {
            const QString cat = kChargeCategories.mid(k, 1);
            for (int j = 0; j < v9Size; ++j) {
                // Node j of tree k gets ID 50000 + k*1000 + j. For example, node 5 of category 'D'
                // (k=1) is ID 51005 with code D005, under parent 51000 + (5−1)/3 = 51001.
                const Variant parent = j == 0 ? Variant::null() : Variant(kClassBase + k * 1000 + (j - 1) / 3);
                // 末级 is 0 for every node, leaves included; only the items inserted later carry 末级
                // 1.
                db.execNative(
                    QStringLiteral(
                        "INSERT INTO 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 服务对象, 建档时间) "
                        "VALUES (?, ?, 0, ?, ?, ?, 1, ?)"),
                    {Variant(kClassBase + k * 1000 + j), parent, Variant(cat),
                     Variant(QStringLiteral("%1%2").arg(cat, QString::number(j).rightJustified(3, u'0'))),
                     Variant(QStringLiteral("%1类%2").arg(cat, QString::number(j))), Variant(now)});
            }
        }
        // Host 10: one classification of four roots and fan-out 4.
        const int v10Size = treeSize(4, 4), v10Leaves = leafStart(4, 4);
        for (int j = 0; j < v10Size; ++j) {
            // The first four nodes are parentless roots. Node j≥4 hangs under 1000 + (j−4)/4, so
            // node 20 sits under 1004 and node 340, the first leaf, under 1084.
            const Variant parent = j < 4 ? Variant::null() : Variant(kClassifyBase + (j - 4) / 4);
            db.execNative(QStringLiteral("INSERT INTO 收费分类目录 (ID, 上级ID, 编码, 名称) VALUES (?, ?, ?, ?)"),
                          {Variant(kClassifyBase + j), parent, Variant(QStringLiteral("F%1").arg(j, 4, 10, QLatin1Char('0'))),
                           Variant(QStringLiteral("分类%1").arg(j))});
        }
        // Drug classes: three roots (西成药, 中成药, 中草药), fan-out 3, in both trees.
        const int drugTreeSize = treeSize(3, 3), drugLeaves = leafStart(3, 3);
        // rootOf[j] is the root index (0, 1 or 2) above node j. A parent index (j−3)/3 is always
        // below j, so it is filled before it is read.
        std::vector<int> rootOf(drugTreeSize);
        const QString kinds[3] = {QStringLiteral("西成药"), QStringLiteral("中成药"), QStringLiteral("中草药")};
        for (int j = 0; j < drugTreeSize; ++j) {
            rootOf[j] = j < 3 ? j : rootOf[(j - 3) / 3];
            const Variant parent = j < 3 ? Variant::null() : Variant(kDrugClassBase + (j - 3) / 3);
            const Variant id(kDrugClassBase + j), code(QStringLiteral("Y%1").arg(j, 4, 10, QLatin1Char('0'))),
                name(QStringLiteral("%1类%2").arg(kinds[rootOf[j]], QString::number(j)));
            db.execNative(QStringLiteral("INSERT INTO 药品用途分类 (ID, 上级ID, 材质, 编码, 名称) VALUES (?, ?, ?, ?, ?)"),
                          {id, parent, Variant(kinds[rootOf[j]]), code, name});
            // The same IDs, codes and names go into both trees, so a drug's 用途分类ID is also a node
            // of 诊疗分类目录; there 类型 is the root index plus one (1…3).
            db.execNative(QStringLiteral("INSERT INTO 诊疗分类目录 (ID, 上级ID, 类型, 编码, 名称) VALUES (?, ?, ?, ?, ?)"),
                          {id, parent, Variant(rootOf[j] + 1), code, name});
        }
        // Material classes are root 6000 with no parent and nine children 6001…6009; the
        // materials' 诊疗项目目录 rows point only at the children.
        for (int j = 0; j < 10; ++j)
            db.execNative(QStringLiteral("INSERT INTO 诊疗分类目录 (ID, 上级ID, 类型, 编码, 名称) VALUES (?, ?, 7, ?, ?)"),
                          {Variant(kMaterialClassBase + j), j == 0 ? Variant::null() : Variant(kMaterialClassBase),
                           Variant(QStringLiteral("M%1").arg(j)), Variant(QStringLiteral("材料类%1").arg(j))});

        // Items: drugs first, then materials, then charges of the categories above.
        const Tokens t{{"ITEMS", o.chargeItems},
                       {"DRUGS", drugs},
                       {"DRUGS_MATERIALS", drugs + materials},
                       {"NCAT", kChargeCategoryCount},
                       {"ITEM_BASE", kItemBase},
                       {"CLASS_BASE", kClassBase},
                       {"V9_LEAF_START", v9Leaves},
                       {"V9_LEAVES", v9Size - v9Leaves},
                       {"CLASSIFY_BASE", kClassifyBase},
                       {"V10_LEAF_START", v10Leaves},
                       {"V10_LEAVES", v10Size - v10Leaves},
                       {"DRUG_CLASS_BASE", kDrugClassBase},
                       {"DRUG_LEAF_START", drugLeaves},
                       {"DRUG_LEAVES_PER_ROOT", (drugTreeSize - drugLeaves) / 3},
                       {"MATERIAL_CLASS_BASE", kMaterialClassBase},
                       {"TREATMENT_BASE", kTreatmentBase},
                       {"CATALOGUE", o.catalogueItems},
                       {"PATIENTS", o.patients},
                       {"PATIENT_BASE", kPatientBase},
                       {"STAYS", o.stays},
                       {"LONGEST", o.longestStay},
                       {"FEE_BASE", kFeeLineBase}};
        const QString categories = kChargeCategories;
        // Expands the numeric tokens of t, then {CATEGORIES}, which is text and so is kept out of
        // Tokens; binds pass through unchanged.
        auto run = [&](const char* sql, std::vector<Variant> binds = {}) {
            QString text = expand(sql, t);
            text.replace(QStringLiteral("{CATEGORIES}"), categories);
            db.execNative(text, binds);
        };
        // Lists item numbers 1…ITEMS with a category. Drugs cycle by i%3 (i=1 → '6', i=2 → '7',
        // i=3 → '5'), materials are '4', and charges take letter i%11 of the categories (i=10001
        // has remainder 2, giving 'E'). The following statements read this table until it is
        // dropped.
        run("CREATE TEMP TABLE scale_item AS "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<{ITEMS}) "
            "SELECT i, CASE WHEN i<={DRUGS} THEN substr('567', i%3+1, 1) WHEN i<={DRUGS_MATERIALS} THEN '4' "
            "  ELSE substr('{CATEGORIES}', i%{NCAT}+1, 1) END AS cat FROM n");
        // Each item becomes a leaf row with ID 100000+i and a code of its category plus six digits
        // (i=42 → '5000042'). Drugs and materials get no parent. Charges hang under a host 9 leaf:
        // instr gives the 1-based letter position, so 'E' (position 3) uses tree k=2 and leaf 40 +
        // i%81. Every 7th item is 是否变价 and every 97th gets a 撤档时间 in year 3000.
        run("INSERT INTO 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 规格, 说明, 计算单位, 是否变价, 服务对象, 撤档时间, 建档时间) "
            "SELECT {ITEM_BASE}+i, CASE WHEN cat IN ('4','5','6','7') THEN NULL "
            "  ELSE {CLASS_BASE} + (instr('{CATEGORIES}', cat)-1)*1000 + {V9_LEAF_START} + i%{V9_LEAVES} END, 1, cat, "
            "  cat || printf('%06d', i), "
            "  CASE cat WHEN '5' THEN '西药' WHEN '6' THEN '中成药' WHEN '7' THEN '中药饮片' WHEN '4' THEN '卫生材料' "
            "  ELSE '诊疗项目' END || i, "
            "  CASE WHEN cat IN ('4','5','6','7') THEN (i%20+1) || '*' || (i%5+1) || '粒' END, NULL, "
            "  CASE WHEN cat IN ('5','6') THEN '盒' WHEN cat='7' THEN '克' ELSE '次' END, i%7=0, 3, "
            "  CASE WHEN i%97=0 THEN '3000-01-01 00:00:00' END, ? "
            "FROM temp.scale_item",
            {Variant(now)});
        // Copies only the new leaf rows (ID above 100000 and 末级 1), so class nodes never reach
        // 收费项目目录. Charges get host 10 leaf 1340 + ID%1024 as 分类ID; drugs and materials get none.
        run("INSERT INTO 收费项目目录 (ID, 类别, 编码, 名称, 规格, 产地, 说明, 计算单位, 是否变价, 服务对象, 分类ID, 撤档时间) "
            "SELECT ID, 类别, 编码, 名称, 规格, CASE WHEN 类别 IN ('4','5','6','7') THEN '产地' || (ID%50) END, 说明, "
            "  计算单位, 是否变价, 服务对象, "
            "  CASE WHEN 类别 NOT IN ('4','5','6','7') THEN {CLASSIFY_BASE} + {V10_LEAF_START} + ID%{V10_LEAVES} END, "
            "  撤档时间 FROM 收费细目 WHERE ID>{ITEM_BASE} AND 末级=1");
        // kvSpellCode is a host function, so the connection must have the host functions
        // registered, or the statement fails with no such function.
        run("INSERT INTO 收费别名 (收费细目ID, 名称, 简码) SELECT ID, 名称, kvSpellCode(名称) || (ID%1000) "
            "FROM 收费细目 WHERE ID>{ITEM_BASE} AND 末级=1");

        // Price history: one current row per item, the rest ended rows 90 days apart.
        const int perItem = std::max(1, o.priceRows / std::max(1, o.chargeItems));
        // perItem is the whole number of rows per item and EXTRA the remainder. The defaults
        // 300000/40000 give 7 and 20000, so items 1…20000 get 8 rows and the rest 7, 300000 in
        // all. LAST_J equals perItem so the sequence reaches the extra row. The max calls keep at
        // least one row per item and no negative remainder.
        const Tokens pt{{"PER_ITEM", perItem},
                        {"LAST_J", perItem},
                        {"EXTRA", std::max(0, o.priceRows - perItem * o.chargeItems)},
                        {"ITEM_BASE", kItemBase}};
        // j=0 is the current row, starting one day back with no end. Row j starts j*90+1 days back
        // and ends one second before row j−1 starts: j=1 runs from now−91 days to now−1 day−1
        // second. Prices fall in 1.00…500.99. This uses expand() directly because its tokens
        // differ from t, and it must run before scale_item is dropped.
        db.execNative(expand("WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j+1 FROM k WHERE j<{LAST_J}) "
                             "INSERT INTO 收费价目 (收费细目ID, 现价, 执行日期, 终止日期) "
                             "SELECT {ITEM_BASE}+i, round(1 + (i*37 + j*11)%50000/100.0, 2), "
                             "  datetime(?, '-' || (j*90+1) || ' days'), "
                             "  CASE WHEN j=0 THEN NULL ELSE datetime(?, '-' || ((j-1)*90+1) || ' days', '-1 seconds') END "
                             "FROM temp.scale_item, k WHERE j < {PER_ITEM} + (i <= {EXTRA})",
                             pt),
                      {Variant(now), Variant(now)});

        // Drugs with their names, forms and aliases.
        run("INSERT INTO 药品信息 (药名ID, 通用名称, 剂型, 材质分类, 用途分类ID) "
            "SELECT {ITEM_BASE}+i, '通用名' || i, substr('01020304', (i%4)*2+1, 2), "
            "  CASE cat WHEN '5' THEN '西成药' WHEN '6' THEN '中成药' ELSE '中草药' END, "
            "  {DRUG_CLASS_BASE} + {DRUG_LEAF_START} + (CASE cat WHEN '5' THEN 0 WHEN '6' THEN 1 ELSE 2 END)"
            "  * {DRUG_LEAVES_PER_ROOT} + i%{DRUG_LEAVES_PER_ROOT} "
            "FROM temp.scale_item WHERE i<={DRUGS}");
        // 剂型 codes '01'…'04' are looked up in 药品剂型; a code with no row there leaves 药品剂型 NULL.
        run("INSERT INTO 药品特性 (药名ID, 药品剂型) SELECT 药名ID, (SELECT 名称 FROM 药品剂型 WHERE 编码=剂型) "
            "FROM 药品信息 WHERE 药名ID>{ITEM_BASE}");
        // 药品ID and 药名ID both equal the item ID, which ties 药品目录 to the 药品信息 rows written above.
        run("INSERT INTO 药品目录 (药品ID, 药名ID, 编码, 规格, 产地, 售价单位, 撤档时间) "
            "SELECT c.ID, c.ID, c.编码, c.规格, '药厂' || (c.ID%80), c.计算单位, c.撤档时间 "
            "FROM 收费细目 c WHERE c.ID>{ITEM_BASE} AND c.末级=1 AND c.类别 IN ('5','6','7')");
        // Alias A for every drug and alias B for even IDs, about 1.5 aliases per drug.
        run("INSERT INTO 药品别名 (药品ID, 名称) "
            "SELECT 药品ID, '别名' || 药品ID || 'A' FROM 药品目录 WHERE 药品ID>{ITEM_BASE} "
            "UNION ALL SELECT 药品ID, '别名' || 药品ID || 'B' FROM 药品目录 WHERE 药品ID>{ITEM_BASE} AND 药品ID%2=0");
        // Material i gets treatment 200000+i in one of the nine child classes; 材料特性 below links
        // item ID 100000+i to it.
        run("INSERT INTO 诊疗项目目录 (ID, 分类ID) "
            "SELECT {TREATMENT_BASE}+i, {MATERIAL_CLASS_BASE} + 1 + i%9 FROM temp.scale_item WHERE cat='4'");
        run("INSERT INTO 材料特性 (材料ID, 诊疗ID) "
            "SELECT {ITEM_BASE}+i, {TREATMENT_BASE}+i FROM temp.scale_item WHERE cat='4'");

        // Insurance catalogue of class 697 and the matches of three items in five.
        run("INSERT INTO 保险项目 (险类, 编码, 名称, 简码, 大类编码, 附注) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<{CATALOGUE}) "
            "SELECT 697, 'YB' || printf('%08d', i), '医保项目' || i, 'YBXM' || (i%100000), "
            "  printf('%02d', i%4+1), CASE i%3 WHEN 0 THEN '甲类|0|100|||||' WHEN 1 THEN '乙类|10|90|||||' "
            "  ELSE '丙类|100|0|||||' END FROM n");
        // Item i matches catalogue entry (i−1)%CATALOGUE+1, so codes repeat once more items match
        // than the catalogue holds. Only items with i%5 of 0, 1 or 2 match. The guard keeps the
        // modulo off a zero catalogue size. Every 10th match is not 是否医保 and every 13th has a NULL
        // 要求审批.
        if (o.catalogueItems > 0)
            run("INSERT INTO 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 附注, 是否医保, 要求审批) "
                "SELECT {ITEM_BASE}+i, 697, i%4+1, 'YB' || printf('%08d', (i-1)%{CATALOGUE}+1), "
                "  '医保项目' || ((i-1)%{CATALOGUE}+1), NULL, i%10<>0, CASE WHEN i%13=0 THEN NULL ELSE 0 END "
                "FROM temp.scale_item WHERE i%5<3");
        // After this point, item categories can only be read from 收费细目.
        run("DROP TABLE temp.scale_item");

        // Patients, half of them insured in class 697.
        run("INSERT INTO 病人信息 (病人ID, 门诊号, 住院号, 费别, 医疗付款方式, 姓名, 性别, 年龄, 出生日期, 身份证号, "
            "  家庭地址, 工作单位, 险类, 医保号, 住院次数, 当前科室ID, 当前床号, 登记时间) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<{PATIENTS}) "
            "SELECT {PATIENT_BASE}+i, {PATIENT_BASE}+i, CASE WHEN i<={STAYS} THEN 30000000+i END, '普通', "
            "  CASE WHEN i%2=1 THEN '社会基本医疗保险' ELSE '自费' END, '患者' || i, "
            "  CASE i%3 WHEN 0 THEN '男' WHEN 1 THEN '女' ELSE '未知' END, (i%90+1) || '岁', "
            "  datetime(?, '-' || (i%90+1) || ' years'), printf('1101011970%08d', i), '地址' || i, "
            "  '单位' || (i%500), CASE WHEN i%2=1 THEN 697 END, CASE WHEN i%2=1 THEN 'YB' || printf('%08d', i) END, "
            "  CASE WHEN i<={STAYS} THEN 1 ELSE 0 END, CASE WHEN i<={STAYS} THEN 20 END, "
            "  CASE WHEN i<={STAYS} THEN printf('%03d', i%400) END, ? FROM n",
            {Variant(now), Variant(now)});
        // Accounts are written for the odd, insured patients of the statement above. 年龄 holds text
        // such as '32岁', and CAST keeps its leading integer, 32. 当前状态 is 1 for patients with a
        // stay.
        run("INSERT INTO 保险帐户 (病人ID, 险类, 中心, 卡号, 医保号, 顺序号, 人员身份, 单位编码, 帐户余额, 当前状态, 在职, "
            "  就诊时间, 年龄) "
            "SELECT 病人ID, 697, 0, 'K' || 病人ID, 医保号, '1', '在职职工', 'DW' || (病人ID%500), (病人ID%3000)/10.0, "
            "  CASE WHEN 住院次数>0 THEN 1 ELSE 0 END, 1 + 病人ID%2, datetime(?, '-' || (病人ID%30) || ' days'), "
            "  CAST(年龄 AS INTEGER) FROM 病人信息 WHERE 病人ID>{PATIENT_BASE} AND 险类=697",
            {Variant(now)});

        // Stays and their fee lines: the first stay is the longest.
        run("INSERT INTO 病案主页 (病人ID, 主页ID, 险类, 病人类型, 入院日期, 入院科室ID, 当前病区id, 门诊医师, 住院医师, "
            "  入院病床, 护理等级ID, 登记人) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<{STAYS}) "
            "SELECT {PATIENT_BASE}+i, 1, CASE WHEN i%2=1 THEN 697 END, "
            "  CASE WHEN i%2=1 THEN '医保病人' ELSE '普通病人' END, datetime(?, '-' || (i%60+1) || ' days'), 20, 20, "
            "  '医生' || (i%40), '医生' || (i%40), printf('%03d', i%400), 1 + i%3, '操作员' FROM n",
            {Variant(now)});
        // x walks (stay s, line k, running number n). Stay 1 has LONGEST lines and stay s>1 has 50
        // + s%200, a length written three times that must stay identical. When k reaches the
        // length, s advances and k restarts: with LONGEST 3 the rows run (1,1,1), (1,2,2),
        // (1,3,3), (2,1,4). Ten lines share a bill NO (n=11 → Z0000002, 序号 1). Items cycle by
        // n*7919 % ITEMS, and the guard keeps that modulo off zero.
        if (o.stays > 0 && o.chargeItems > 0)
            run("INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID, 标识号, 姓名, 性别, "
                "  年龄, 费别, 收费类别, 收据费目, 收费细目ID, 计算单位, 付数, 数次, 标准单价, 实收金额, 记帐费用, "
                "  开单部门ID, 开单人, 执行部门ID, 发生时间, 登记时间, 操作员姓名, 附加标志, 是否上传) "
                "WITH RECURSIVE x(s, k, n) AS (SELECT 1, 1, 1 UNION ALL "
                "  SELECT CASE WHEN k < (CASE WHEN s=1 THEN {LONGEST} ELSE 50 + s%200 END) THEN s ELSE s+1 END, "
                "         CASE WHEN k < (CASE WHEN s=1 THEN {LONGEST} ELSE 50 + s%200 END) THEN k+1 ELSE 1 END, n+1 "
                "  FROM x WHERE s < {STAYS} OR k < (CASE WHEN s=1 THEN {LONGEST} ELSE 50 + s%200 END)) "
                "SELECT {FEE_BASE}+x.n, printf('Z%07d', (x.n-1)/10+1), (x.n-1)%10+1, 2, 1, 2, p.病人ID, 1, p.住院号, "
                "  p.姓名, p.性别, p.年龄, '普通', c.类别, '费用', c.ID, c.计算单位, 1, 1 + x.n%3, "
                "  round(1 + (x.n*37)%20000/100.0, 2), round((1 + x.n%3) * (1 + (x.n*37)%20000/100.0), 2), 1, 20, "
                "  '医生' || (x.s%40), 20, datetime(?, '-' || (x.k%60) || ' days'), "
                "  datetime(?, '-' || (x.k%60) || ' days'), '操作员', 0, CASE WHEN x.k%3=0 THEN 1 END "
                "FROM x JOIN 病人信息 p ON p.病人ID={PATIENT_BASE}+x.s "
                "JOIN 收费项目目录 c ON c.ID={ITEM_BASE} + 1 + (x.n*7919) % {ITEMS}",
                {Variant(now), Variant(now)});
    });

    ScaleCounts c;
    c.items = count(db, QStringLiteral("SELECT COUNT(*) FROM 收费项目目录")) - before.items;
    // Counts every 末级=0 row, including class rows the seed data already held.
    c.classRows = count(db, QStringLiteral("SELECT COUNT(*) FROM 收费细目 WHERE 末级=0"));
    c.prices = count(db, QStringLiteral("SELECT COUNT(*) FROM 收费价目"));
    c.aliases = count(db, QStringLiteral("SELECT COUNT(*) FROM 收费别名"));
    c.drugs = count(db, QStringLiteral("SELECT COUNT(*) FROM 药品目录"));
    c.drugAliases = count(db, QStringLiteral("SELECT COUNT(*) FROM 药品别名"));
    c.catalogue = count(db, QStringLiteral("SELECT COUNT(*) FROM 保险项目"));
    c.matches = count(db, QStringLiteral("SELECT COUNT(*) FROM 保险支付项目"));
    c.patients = count(db, QStringLiteral("SELECT COUNT(*) FROM 病人信息"));
    c.accounts = count(db, QStringLiteral("SELECT COUNT(*) FROM 保险帐户"));
    c.stays = count(db, QStringLiteral("SELECT COUNT(*) FROM 病案主页"));
    c.feeLines = count(db, QStringLiteral("SELECT COUNT(*) FROM 住院费用记录"));
    return c;
}

// Also clears 疾病病种对应, so no match survives that points at a replaced ID. Each sequence runs i =
// 0…count−1. Even hospital row i reuses the code and name of insurance disease (i/2)%insurance:
// with insurance 3, rows 0, 2, 4, 6 carry Y000000, Y000001, Y000002, Y000000, and odd rows get H
// codes of their own.
void buildDiseaseCatalogues(SqliteConnection& db, int insurance, int hospital) {
    inTransaction(db, [&] {
        db.execNative(QStringLiteral("DELETE FROM 保险病种"));
        db.execNative(QStringLiteral("DELETE FROM 疾病编码目录"));
        db.execNative(QStringLiteral("DELETE FROM 疾病病种对应"));
        db.execNative(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
                          "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码, 类别, 特殊封顶线) "
                          "SELECT 700001+i, 697, 'Y' || printf('%06d', i), '医保病种' || i, 'YBBZ', 0, 0 FROM n"),
                      {Variant(insurance)});
        // Binds follow placeholder order: hospital bounds the sequence, then insurance is bound
        // twice for the two modulos.
        db.execNative(QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?) "
                          "INSERT INTO 疾病编码目录 (ID, 编码, 名称, 简码) "
                          "SELECT 800001+i, "
                          "  CASE WHEN i%2=0 THEN 'Y' || printf('%06d', (i/2)%?) ELSE 'H' || printf('%06d', i) END, "
                          "  CASE WHEN i%2=0 THEN '医保病种' || ((i/2)%?) ELSE '院内疾病' || i END, 'JB' FROM n"),
                      {Variant(hospital), Variant(insurance), Variant(insurance)});
    });
}

}  // namespace kv::hostschema
