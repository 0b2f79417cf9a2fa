/*
 * Builds the recordsets the host hands to the component as fee details, and turns an operator's
 * typed charge items into FeeItem values for the hostschema bill writers. Both openers run fixed
 * parameterized queries and rename host columns to the field names the component reads.
 */
#include "fee_details.h"

#include <QRegularExpression>

namespace kv::host {

RecordsetPtr openOutpatientBillDetail(Connection& cn, long long patientId, const QString& billNo) {
    // Only lines with 记录性质 1 and 记录状态 1 are returned, in 序号 order; the quantity is computed as 数次
    // times 付数, and 是否医保 is the constant 1.
    static const QString sql = QStringLiteral(
        "Select 费别, NO As No, 实际票号, 登记时间 As 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, 开单人, 收费细目ID, "
        "数次*付数 As 数量, 标准单价 As 单价, 实收金额, 统筹金额, 保险大类ID As 保险支付大类ID, 1 As 是否医保, 保险编码, 摘要, "
        "是否急诊, 开单部门ID, 执行部门ID From 门诊费用记录 Where 病人ID=? And NO=? And 记录性质=1 And 记录状态=1 Order By 序号");
    // The bill number is bound with its character count as the parameter size, so bill "A12" is
    // bound as an adVarChar of size 3.
    const std::vector<Parameter> params{{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(patientId)},
                                        {QStringLiteral("PAR1"), ado::adVarChar, int(billNo.size()), Variant(billNo)}};
    return cn.openRecordset(sql, params);
}

RecordsetPtr openInpatientFeeLines(Connection& cn, long long patientId) {
    // Returns lines with 记录性质 2 from every stay of the patient, ordered by 主页ID, NO and 序号; 数次*付数
    // again gives the quantity.
    static const QString sql = QStringLiteral(
        "Select 主页ID,记录状态,是否上传,收费细目ID,发生时间,开单人 As 医生,标准单价 As 价格,数次*付数 As 数量,"
        "实收金额 As 金额,NO,序号 From 住院费用记录 Where 病人ID=? And 记录性质=2 Order By 主页ID,NO,序号");
    const std::vector<Parameter> params{{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(patientId)}};
    return cn.openRecordset(sql, params);
}

std::optional<std::vector<hostschema::FeeItem>> parseFeeItems(const QString& text, QString& error) {
    // For example, "109x3" gives item 109 with quantity 3, "104@45" gives item 104 at price 45,
    // and "109x" does not match.
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:x([0-9.]+))?(?:@([0-9.]+))?$"));
    std::vector<hostschema::FeeItem> items;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const auto m = re.match(word);
        // Quantity and price are parsed before the match is checked. A word that does not match
        // has empty captures, so the defaults parse, and the !m.hasMatch() test below still
        // rejects the word.
        const auto quantity = Currency::parse(m.captured(2).isEmpty() ? QStringLiteral("1") : m.captured(2));
        const auto price = Currency::parse(m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
        if (!m.hasMatch() || !quantity || !price) {
            error = QStringLiteral("收费项目 %1 的写法不对（项目ID[x数量][@单价]）").arg(word);
            return std::nullopt;
        }
        hostschema::FeeItem item;
        item.itemId = m.captured(1).toLongLong();
        item.quantity = *quantity;
        item.price = *price;  // zero: the current price
        items.push_back(item);
    }
    if (items.empty()) {
        error = QStringLiteral("没有收费项目");
        return std::nullopt;
    }
    return items;
}

}  // namespace kv::host
