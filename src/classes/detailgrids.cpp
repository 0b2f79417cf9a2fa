/*
 * Turns stored parameter values and age-band flags into the text the class window's grids show. A
 * name in the switch table gets one of two words, chosen by whether its value is set. The two
 * account-scope parameters expand a flag string one character at a time. isOne is the single test
 * for a set flag, shared by the switches and the age remark.
 */
#include "detailgrids.h"

#include <QMap>
#include <QStringList>

namespace kv::classes {

namespace {

struct Words {
    const char* one;
    const char* other;
};

const QMap<QString, Words>& switches() {
    static const QMap<QString, Words> m{
        {QStringLiteral("卡种类"), {"输入型", "读取型"}},
        {QStringLiteral("收费使用医保基金"), {"可以", "不可以"}},
        {QStringLiteral("支持慢性病、特种病"), {"是", "否"}},
        {QStringLiteral("定点医疗机构"), {"是", "否"}},
        {QStringLiteral("传输数据"), {"是", "否"}},
        {QStringLiteral("门诊连续收费"), {"是", "否"}},
        {QStringLiteral("支持特殊门诊"), {"是", "否"}},
        {QStringLiteral("入院时选择参保前在院"), {"是", "否"}},
        {QStringLiteral("先扣起付线"), {"是", "否"}},
    };
    return m;
}

// Null counts as unset, and only the exact text "1" counts as set, so "01" or " 1" read as unset.
bool isOne(const Variant& v) {
    return !v.isNothing() && v.toText() == QLatin1String("1");
}

}  // namespace

QString DisplayedParameter(const QString& name, const Variant& value) {
    const auto it = switches().constFind(name);
    if (it != switches().constEnd()) return QString::fromUtf8(isOne(value) ? it->one : it->other);
    if (name == QStringLiteral("收费个人帐户使用范围") || name == QStringLiteral("结算个人帐户使用范围")) {
        // Null reads as "00". mid past the end gives an empty string, so a short value like "1"
        // lists only the first part. For example, "101" yields 全自费部分、超限部分 once chop drops the
        // trailing 、.
        const QString flags = value.isNothing() ? QStringLiteral("00") : value.toText();
        QString out;
        if (flags.mid(0, 1) == QLatin1String("1")) out += QStringLiteral("全自费部分、");
        if (flags.mid(1, 1) == QLatin1String("1")) out += QStringLiteral("首先自付部分、");
        if (flags.mid(2, 1) == QLatin1String("1")) out += QStringLiteral("超限部分、");
        if (!out.isEmpty()) out.chop(1);
        return out;
    }
    // A name found in the switch table or among the account scopes returns before this test, so it
    // is never masked here.
    if (name.contains(QStringLiteral("口令"))) return QStringLiteral("********");
    return value.isNothing() ? QString() : value.toText();
}

bool MaskedParameter(const QString& name) {
    return name.contains(QStringLiteral("密码")) || name == QStringLiteral("卡验证码");
}

QString AgeRemark(bool hasBand, const Variant& 全额统筹, const Variant& 无起付线, const Variant& 无封顶线) {
    if (!hasBand) return QStringLiteral("尚未定义");
    QStringList parts;
    if (isOne(全额统筹)) parts << QStringLiteral("全额统筹");
    if (isOne(无起付线)) parts << QStringLiteral("无起付线");
    if (isOne(无封顶线)) parts << QStringLiteral("无封顶线");
    // No flag set gives an empty remark, which differs from the "尚未定义" of a group without bands.
    return parts.join(u',');
}

}  // namespace kv::classes
