/*
 * Provides the default bodies of the insurance-class callbacks. Each one copies its arguments into
 * locals, adds an empty advance string where the class takes one, and forwards to Insure().
 * Members() returns the object installed for this thread, or otherwise the thread's default
 * instance.
 */
#include "classmembers.h"

#include "interface/clsI_TAVRYB.h"
#include "interface/frmIdentifyTAVRYB.h"
#include "shared/globals.h"

namespace kv::accounts {

namespace {
// This pointer is not owned. SetMembers only stores it, so the installed object must outlive its
// use on this thread.
thread_local ClassMembers* tlsInstalled = nullptr;
}

bool ClassMembers::InitInsure(std::int16_t intInsure) {
    ConnectionPtr cn = gcnOracle;
    std::int16_t insure = intInsure;
    return Insure().InitInsure(cn, insure);
}

QString ClassMembers::Identify(std::uint8_t bytType, std::int32_t& lng病人ID, std::int16_t intInsure) {
    BYTE type = bytType;
    std::int16_t insure = intInsure;
    QString advance;
    return Insure().Identify(type, lng病人ID, insure, advance);
}

bool ClassMembers::ComeInSwap(std::int32_t& lngPatiID, std::int32_t& lngPageID, QString& str医保号,
                              std::int16_t intInsure) {
    QString advance;
    return Insure().ComeInSwap(lngPatiID, lngPageID, str医保号, intInsure, advance);
}

bool ClassMembers::GetCapability(std::int16_t cap, std::int16_t intInsure) {
    QString advance;
    return Insure().GetCapability(cap, 0, intInsure, advance);
}

QString ClassMembers::GetIdentify(std::uint8_t bytType, std::int16_t intInsure, std::int32_t& lng病人ID) {
    return frmIdentifyTAVRYB::GetIdentify(bytType, intInsure, lng病人ID);
}

ClassMembers& Members() {
    thread_local ClassMembers standard;
    // An installed object takes priority. After SetMembers(nullptr), calls fall back to this
    // thread's default instance.
    return tlsInstalled ? *tlsInstalled : standard;
}

void SetMembers(ClassMembers* members) { tlsInstalled = members; }

}  // namespace kv::accounts
