#pragma once
// The texts of the rural identity check: the scheme's identity query
// (business 202) and its answers, the identity string handed back to the
// caller, the card string the patient is filed with, and the call that
// records an outpatient visit's scheme data (农合基本信息).
#include <QDomDocument>
#include <QString>
#include <vector>

namespace kv::ruralscheme {

// The request of business 202: declaration, <params>, <mediNum>, <name>,
// </params>, joined by CR LF without a line break after the last line.  The
// typed values are XML-escaped, so that no typed text changes the document.
QString IdentifyRequest(const QString& mediNum, const QString& name);

// The answers of a 202 reply: eight lists read in parallel, entry i of each
// belonging to answer i.  personId, familyId, holderName, name, idCard, sex
// and address are the elements of those names anywhere in the reply; status
// is read by the path zuvo/list/bean/status.
struct SchemeAnswers {
    std::vector<QString> personId, familyId, holderName, name, idCard, sex, address, status;

    static SchemeAnswers read(const QDomDocument& reply);
    int count() const { return int(personId.size()); }
    // Entry i of a list; raises kv::Error (subscript out of range) when the
    // reply holds fewer entries.
    static const QString& at(const std::vector<QString>& list, int i);
};

// "男" for a sex whose numeric value is 1, else "女".
QString SexWord(const QString& sex);
// "在用" for a status whose numeric value is 1, else "停用".
QString StatusWord(const QString& status);

// What the window shows of the verified person, as the identity string and
// the card string carry it.
struct VerifiedPerson {
    QString 医疗证号, 个人编号, 姓名, 性别, 身份证号, 家庭编号, 户主姓名, 停用标识, 联系地址;
    QString 年龄;  // typed for a new outpatient, else ""
};

// "yyyy-mm-dd" from characters 7 to 14 of an identity number of exactly 18
// characters; "" for any other length.
QString BirthFromIdCard(const QString& idCard);

// The 24-field identity string (身份信息串), fields joined by ";" (a ";" of
// a text travels as "；"), the patient ID in field 8.
QString IdentityString(const VerifiedPerson& p, long patientId);
// The card string (卡信息串): the identity string without field 8.
QString CardString(const VerifiedPerson& p);

// The scheme data of an outpatient visit.
struct RuralVisit {
    long patientId = 0;
    VerifiedPerson person;
    QString 卡号;       // the rural medical card number box
    int 就诊类别 = 0;
    int 外伤 = 0;
    long 病种ID = 0;
    QString 诊断;
};

// "Kv_农合基本信息_Insert(" with its 15 arguments and ")".  Texts go in
// apostrophes with inner apostrophes doubled; 停用标识 goes in bare when it
// is a decimal number, else as NULL; the birth date is that of an identity
// number of 17 digits and a check digit or X when it names a real date,
// else NULL.
QString RuralVisitCall(const RuralVisit& v);

}  // namespace kv::ruralscheme
