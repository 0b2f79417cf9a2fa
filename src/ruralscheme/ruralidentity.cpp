/*
 * Builds the text pieces of the rural identity check: the 202 request, the reply lists read from a
 * parsed document, the identity and card strings, and the SQL call text for a visit.
 * SchemeAnswers::read fills separate lists that callers index by position through at, which raises
 * a kv::Error instead of reading past a short list. identityFields holds the one field order that
 * IdentityString and CardString share, so the two strings always agree field for field.
 */
#include "ruralidentity.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include "interface/frmIdentifyTAVRYB.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "shared/database.h"
#include "shared/webservice.h"

namespace kv::ruralscheme {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Keeps document order, one text per element, so that entry i of every list read this way belongs
// to the same position in the reply.
std::vector<QString> texts(const std::vector<QDomElement>& elements) {
    std::vector<QString> out;
    out.reserve(elements.size());
    for (const QDomElement& e : elements) out.push_back(e.text());
    return out;
}

// Wraps SqlText's result in apostrophes so that it stands as one SQL literal among the call's
// arguments.
QString quotedText(const QString& text) {
    return QStringLiteral("'") + SqlText(text) + QStringLiteral("'");
}

}  // namespace

// toHtmlEscaped turns <, >, & and " into entities, e.g. a typed name A&B goes out as A&amp;B.
QString IdentifyRequest(const QString& mediNum, const QString& name) {
    return QStringList{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringLiteral("<params>"),
                       QStringLiteral("    <mediNum>") + mediNum.toHtmlEscaped() + QStringLiteral("</mediNum>"),
                       QStringLiteral("    <name>") + name.toHtmlEscaped() + QStringLiteral("</name>"),
                       QStringLiteral("</params>")}
        .join(CRLF);
}

SchemeAnswers SchemeAnswers::read(const QDomDocument& reply) {
    SchemeAnswers a;
    a.personId = texts(SelectElements(reply, QStringLiteral("personId")));
    a.familyId = texts(SelectElements(reply, QStringLiteral("familyId")));
    a.holderName = texts(SelectElements(reply, QStringLiteral("holderName")));
    a.name = texts(SelectElements(reply, QStringLiteral("name")));
    a.idCard = texts(SelectElements(reply, QStringLiteral("idCard")));
    a.sex = texts(SelectElements(reply, QStringLiteral("sex")));
    a.address = texts(SelectElements(reply, QStringLiteral("address")));
    // Unlike the other lists, status is found by path, so its length can differ from personId's,
    // which count() uses; at catches the difference.
    a.status = texts(SelectPath(reply, QStringLiteral("zuvo/list/bean/status")));
    return a;
}

const QString& SchemeAnswers::at(const std::vector<QString>& list, int i) {
    // With two personId entries but one status entry, at(status, 1) throws here.
    if (i < 0 || i >= int(list.size()))
        throw Error(QStringLiteral("下标越界：农合返回的人员信息不完整。"), err::SubscriptOutOfRange,
                    QStringLiteral("frmIdentifyMORQD"));
    return list[std::size_t(i)];
}

QString SexWord(const QString& sex) {
    // "1" gives 男; any other value, such as "2", "0" or an empty text whose value is 0, gives 女.
    return vb::Val(sex) == 1 ? QStringLiteral("男") : QStringLiteral("女");
}

QString StatusWord(const QString& status) {
    return vb::Val(status) == 1 ? QStringLiteral("在用") : QStringLiteral("停用");
}

QString BirthFromIdCard(const QString& idCard) {
    return frmIdentifyTAVRYB::BirthDateOf(idCard);
}

namespace {

// The 24 fields of the identity string, the patient ID the ninth.
QStringList identityFields(const VerifiedPerson& p, long patientId) {
    return {p.医疗证号,
            p.个人编号,
            QString(),
            p.姓名,
            p.性别,
            BirthFromIdCard(p.身份证号),
            p.身份证号,
            p.家庭编号,
            QString::number(patientId),
            QStringLiteral("0"),
            QString(),
            p.户主姓名,
            QString(),
            QStringLiteral("0"),
            QString(),
            p.停用标识,
            QString(),
            p.年龄,
            QString(),
            QString(),
            QStringLiteral("0"),
            QString(),
            QString(),
            p.联系地址};
}

}  // namespace

QString IdentityString(const VerifiedPerson& p, long patientId) {
    return IdentityStringOf(identityFields(p, patientId));
}

QString CardString(const VerifiedPerson& p) {
    // Passes 0 as the patient ID, because the card string does not depend on a patient.
    return CardStringOf(identityFields(p, 0));
}

QString RuralVisitCall(const RuralVisit& v) {
    // Accepts forms like "1", "-2.5", ".5" and "3.", but not "", "1e3" or text, so a non-numeric
    // status is written as NULL.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    static const QRegularExpression idNumber(QStringLiteral("^\\d{17}[\\dXx]$"));
    const VerifiedPerson& p = v.person;
    // Trimmed first, so " 1 " passes the decimal check and goes in as 1.
    const QString status = p.停用标识.trimmed();
    QString birth = QStringLiteral("NULL");
    if (idNumber.match(p.身份证号).hasMatch()) {
        // fromString rejects a date that does not exist: an identity number whose characters read
        // 1990-02-30 leaves birth as NULL.
        const QDate d = QDate::fromString(BirthFromIdCard(p.身份证号), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            birth = QStringLiteral("to_date('") + d.toString(QStringLiteral("yyyy-MM-dd")) +
                    QStringLiteral("','yyyy-mm-dd')");
    }
    // The order must match the procedure's parameters: patient ID, a fixed 0, the quoted texts,
    // status, birth, visit kind, then 外伤, 病种ID and 诊断 packed as one text, e.g. 1, 23 and 骨折 give
    // '1|23|骨折'.
    const QStringList args{
        QString::number(v.patientId),
        QStringLiteral("0"),
        quotedText(p.姓名),
        quotedText(p.医疗证号),
        quotedText(v.卡号),
        quotedText(p.个人编号),
        quotedText(p.家庭编号),
        quotedText(p.户主姓名),
        quotedText(p.身份证号),
        quotedText(p.性别 == QStringLiteral("男") ? QStringLiteral("男") : QStringLiteral("女")),
        quotedText(p.联系地址),
        decimal.match(status).hasMatch() ? status : QStringLiteral("NULL"),
        birth,
        QString::number(v.就诊类别),
        quotedText(
            QStringLiteral("%1|%2|%3").arg(QString::number(v.外伤), QString::number(v.病种ID), v.诊断))};
    // Only the call text is built here; running it is the caller's task.
    return QStringLiteral("Kv_农合基本信息_Insert(") + args.join(u',') + QStringLiteral(")");
}

}  // namespace kv::ruralscheme
