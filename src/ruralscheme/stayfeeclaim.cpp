/*
 * Wraps one callclaims::Claim over every given stay's fee row, and lets a call that wrote its
 * intents ahead recheck and rewrite them. claim builds one object per stay, claims them all
 * together and, on Busy, remembers which stay another desk holds so busyMessage can name it.
 * ClosedMeanwhile and WriteAgain run in that order: the first gives the positions of intents the
 * business log no longer lists as open, and the second starts a fresh intent for each and puts it
 * in that position.
 */
#include "stayfeeclaim.h"

#include "platform/hostdb/unitofwork.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/params.h"

#include <QPair>
#include <QSet>

namespace kv::ruralscheme {

QString StayFeesBusyMessage(long patient, long stay) {
    const QString name = GetSQLValue(QStringLiteral("select 姓名 from 病人信息 where 病人id=%1").arg(patient));
    return QStringLiteral("病人[%1]第%2次住院的费用明细正由其他操作员上传或清空，请稍后再试。").arg(name, QString::number(stay));
}

callclaims::Outcome StayFeesClaim::claim(const std::vector<frm清空明细::Stay>& stays,
                                         const std::function<bool()>& check) {
    // Cleared first, so a stay from an earlier Busy outcome is never named.
    busy_ = {};
    std::vector<callclaims::Object> objects;
    for (const frm清空明细::Stay& st : stays) objects.push_back(callclaims::stayFees(st.patient, st.stay));
    callclaims::Object busy;
    const callclaims::Outcome o = callclaims::claim(claim_, objects, check, nullptr, &busy);
    // The busy object is matched back to its stay; if several stays match, the last one is kept.
    if (o == callclaims::Outcome::Busy)
        for (const frm清空明细::Stay& st : stays)
            if (callclaims::stayFees(st.patient, st.stay) == busy) busy_ = st;
    return o;
}

bool StayFeesClaim::held() const { return claim_.held(); }
void StayFeesClaim::release() { claim_.release(); }
void StayFeesClaim::releaseInUnit() { claim_.releaseInUnit(); }
void StayFeesClaim::released() { claim_.released(); }

std::vector<std::size_t> ClosedMeanwhile(const std::vector<journal::Intent>& intents) {
    std::vector<std::size_t> closed;
    QSet<QString> open;
    QSet<QPair<long long, long long>> read;
    for (const journal::Intent& i : intents) {
        // Each (patient, stay) is read once. For example, three intents over two stays give two
        // reads, and their open ids are pooled in one set.
        if (read.contains({i.patient, i.stay})) continue;
        read.insert({i.patient, i.stay});
        for (const journal::Intent& o : journal::openFor(0, i.patient, i.stay, true)) open.insert(o.id);
    }
    // For example, intents with ids A, B, C and open ids {A, C} give the positions {1}.
    for (std::size_t k = 0; k < intents.size(); ++k)
        if (!open.contains(intents[k].id)) closed.push_back(k);
    return closed;
}

bool WriteAgain(std::vector<journal::Intent>& intents, const std::vector<std::size_t>& closed) {
    for (const std::size_t k : closed) {
        // Only these five fields are copied; everything else in the new intent starts from its
        // defaults before journal::start.
        journal::Intent again;
        again.what = intents[k].what;
        again.patient = intents[k].patient;
        again.stay = intents[k].stay;
        again.serial = intents[k].serial;
        again.details = intents[k].details;
        // Stops at the first failure: positions already handled hold their new intents, and later
        // ones keep the closed intents.
        if (!journal::start(again)) return false;
        intents[k] = again;
    }
    return true;
}

// Names the stay from the last Busy outcome; after any other outcome busy_ is default-constructed.
QString StayFeesClaim::busyMessage() const { return StayFeesBusyMessage(busy_.patient, busy_.stay); }

}  // namespace kv::ruralscheme
