#include "stayfeeclaim.h"

#include "platform/hostdb/unitofwork.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/params.h"

#include <QPair>
#include <QSet>
#include <memory>

namespace kv::ruralscheme {

callclaims::Object stayFeesObject(long patient, long stay) {
    return {QString::fromUtf8(kStayFeesFamily), QString::number(patient) + u'|' + QString::number(stay)};
}

QString StayFeesBusyMessage(long patient, long stay) {
    const QString name = GetSQLValue(QStringLiteral("select 姓名 from 病人信息 where 病人id=%1").arg(patient));
    return QStringLiteral("病人[%1]第%2次住院的费用明细正由其他操作员上传或清空，请稍后再试。").arg(name).arg(stay);
}

callclaims::Outcome StayFeesClaim::claim(const std::vector<frm清空明细::Stay>& stays,
                                         const std::function<bool()>& check) {
    release();
    claims_.clear();
    busy_ = {};
    if (stays.empty()) {
        // Nothing to claim: the check alone, in its unit.
        bool passed = true;
        const UnitEnd end = inUnitOfWork([&] {
            passed = !check || check();
            return passed;
        });
        if (end == UnitEnd::GaveUp) return callclaims::Outcome::GaveUp;
        return passed ? callclaims::Outcome::Claimed : callclaims::Outcome::Changed;
    }
    // Each stay in a unit of its own, the check with the last: a stay
    // another desk holds lets go of those claimed before it.
    for (std::size_t k = 0; k < stays.size(); ++k) {
        auto c = std::make_unique<callclaims::Claim>();
        const bool last = k + 1 == stays.size();
        const callclaims::Outcome o =
            callclaims::claim(*c, stayFeesObject(stays[k].patient, stays[k].stay), last ? check : std::function<bool()>());
        if (o != callclaims::Outcome::Claimed) {
            if (o == callclaims::Outcome::Busy) busy_ = stays[k];
            release();
            claims_.clear();
            return o;
        }
        claims_.push_back(std::move(c));
    }
    return callclaims::Outcome::Claimed;
}

bool StayFeesClaim::held() const {
    for (const auto& c : claims_)
        if (c->held()) return true;
    return false;
}

void StayFeesClaim::release() {
    for (const auto& c : claims_) c->release();
}

void StayFeesClaim::releaseInUnit() {
    for (const auto& c : claims_) c->releaseInUnit();
}

void StayFeesClaim::released() {
    for (const auto& c : claims_) c->released();
}

std::vector<std::size_t> ClosedMeanwhile(const std::vector<journal::Intent>& intents) {
    std::vector<std::size_t> closed;
    QSet<QString> open;
    QSet<QPair<long long, long long>> read;
    for (const journal::Intent& i : intents) {
        if (read.contains({i.patient, i.stay})) continue;
        read.insert({i.patient, i.stay});
        for (const journal::Intent& o : journal::openFor(0, i.patient, i.stay, true)) open.insert(o.id);
    }
    for (std::size_t k = 0; k < intents.size(); ++k)
        if (!open.contains(intents[k].id)) closed.push_back(k);
    return closed;
}

bool WriteAgain(std::vector<journal::Intent>& intents, const std::vector<std::size_t>& closed) {
    for (const std::size_t k : closed) {
        journal::Intent again;
        again.what = intents[k].what;
        again.patient = intents[k].patient;
        again.stay = intents[k].stay;
        again.serial = intents[k].serial;
        again.details = intents[k].details;
        if (!journal::start(again)) return false;
        intents[k] = again;
    }
    return true;
}

QString StayFeesClaim::busyMessage() const { return StayFeesBusyMessage(busy_.patient, busy_.stay); }

}  // namespace kv::ruralscheme
