#pragma once
// The members of the insurance class that the account windows call back
// (scheme start-up, card verification, admission registration, capability).
// By default they reach the class instance through Insure(); tests install
// their own answers.
#include <QString>
#include <cstdint>

namespace kv::accounts {

class ClassMembers {
public:
    virtual ~ClassMembers() = default;
    virtual bool InitInsure(std::int16_t intInsure);
    // The identity string, "" when the card was not confirmed; lng病人ID
    // receives the patient the card was filed to.
    virtual QString Identify(std::uint8_t bytType, std::int32_t& lng病人ID, std::int16_t intInsure);
    virtual bool ComeInSwap(std::int32_t& lngPatiID, std::int32_t& lngPageID, QString& str医保号,
                            std::int16_t intInsure);
    virtual bool GetCapability(std::int16_t cap, std::int16_t intInsure);
    // The outpatient card dialog: the identity string or "", lng病人ID the
    // patient the card was filed to.
    virtual QString GetIdentify(std::uint8_t bytType, std::int16_t intInsure, std::int32_t& lng病人ID);
};

// The members in use on this thread.
ClassMembers& Members();
// Installs members for this thread (nullptr: the class instance again).
void SetMembers(ClassMembers* members);

}  // namespace kv::accounts
