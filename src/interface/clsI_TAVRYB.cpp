/*
 * Implements the class the host calls by passing each member on to the module procedures,
 * unwrapping every InOut argument with get(). Members the scheme does not serve return fixed
 * answers without touching their arguments. The thread-local pointer gclsInsure and Insure() give
 * the windows an instance to call back. This works even after the host has released its own
 * instance.
 */
#include "clsI_TAVRYB.h"

#include "MdlTAVRTB.h"
#include "platform/core/error.h"
#include "platform/ui/forms.h"
#include "startup.h"
#include "transactions.h"

#include <QWidget>
#include <memory>

namespace kv {

// The pointer does not own its target. The host owns the instance, or Insure()'s kept pointer
// does.
thread_local clsI_TAVRYB* gclsInsure = nullptr;

// The version comes from the build macros. For example, major 2, minor 5, patch 1 give "2.5.1".
QString ComponentVersion() {
    return QStringLiteral("%1.%2.%3")
        .arg(QString::number(KV_VERSION_MAJOR), QString::number(KV_VERSION_MINOR),
             QString::number(KV_VERSION_PATCH));
}

// Each new instance becomes the thread's newest, replacing any earlier one in gclsInsure.
clsI_TAVRYB::clsI_TAVRYB() : version_(ComponentVersion()) {
    gclsInsure = this;
    CreateServiceComponents();
}

clsI_TAVRYB::~clsI_TAVRYB() {
    // The windows call the class back through gclsInsure; the class keeps no
    // state of its own, so a released newest instance is simply forgotten and
    // the next call back gets a fresh one (see Insure()).
    if (gclsInsure == this) gclsInsure = nullptr;
}

clsI_TAVRYB& Insure() {
    // kept lives until the thread ends. It is filled only when no host instance is registered.
    thread_local std::unique_ptr<clsI_TAVRYB> kept;
    if (gclsInsure) return *gclsInsure;
    // The new instance sets gclsInsure while it is constructed. Only then does the assignment
    // destroy any earlier kept instance, whose destructor sees it is no longer gclsInsure and
    // leaves the pointer alone.
    kept = std::make_unique<clsI_TAVRYB>();  // becomes gclsInsure
    return *kept;
}

void clsI_TAVRYB::CodeMan(std::int32_t lngSys, std::int32_t lngModul, InOut<ConnectionPtr> cnMain,
                          InOut<QWidget*> frmMain, const QString& strDbUser, std::int16_t intInsure) {
    // RunCodeMan receives this instance together with the unwrapped connection and window.
    RunCodeMan(*this, lngSys, lngModul, cnMain.get(), frmMain.get(), strDbUser, intInsure);
}

// The connection is only stored in gcnOracle; nothing is opened or checked here.
void clsI_TAVRYB::InitOracle(InOut<ConnectionPtr> cnOracle) { gcnOracle = cnOracle.get(); }

bool clsI_TAVRYB::InitInsure(InOut<ConnectionPtr> cnOracle, InOut<std::int16_t> intInsure) {
    return RunInitInsure(cnOracle.get(), intInsure.get());
}

bool clsI_TAVRYB::EndInsure() { return 医保终止_TAVRYB(); }

// Only cap参数 decides the answer; the patient, insure and advance arguments are ignored.
bool clsI_TAVRYB::GetCapability(std::int16_t cap参数, std::int32_t, std::int16_t, InOut<QString>) {
    return 支持业务_TAVRYB(cap参数);
}

QString clsI_TAVRYB::Identify(InOut<BYTE> bytType, InOut<std::int32_t> lng病人ID, InOut<std::int16_t> intInsure,
                              InOut<QString> strAdvance) {
    return 身份标识_TAVRYB(bytType.get(), lng病人ID.get(), intInsure.get(), strAdvance.get());
}

bool clsI_TAVRYB::IdentifyCancel(BYTE bytType, std::int32_t lng病人ID, std::int16_t intInsure, InOut<QString>) {
    return 身份标识撤销_TAVRYB(bytType, lng病人ID, intInsure);
}

// TranChargeDetail always reports success and neither reads nor writes its arguments.
bool clsI_TAVRYB::TranChargeDetail(std::int16_t, const QString&, std::int16_t, std::int16_t, InOut<QString>,
                                   std::int32_t, std::int16_t, InOut<QString>) {
    return true;
}

// Both registration members go through 空交易_TAVRYB, which always answers false.
bool clsI_TAVRYB::RegistSwap(InOut<std::int32_t> lng结帐ID, InOut<Currency>, std::int16_t intInsure, InOut<QString>) {
    return 空交易_TAVRYB(lng结帐ID.get(), intInsure);
}

bool clsI_TAVRYB::RegistDelSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure, InOut<QString>) {
    return 空交易_TAVRYB(lng结帐ID.get(), intInsure);
}

bool clsI_TAVRYB::ClinicPreSwap(InOut<RecordsetPtr> rsDetail, InOut<QString> str结算方式, std::int16_t intInsure,
                                InOut<QString> strAdvance) {
    return 门诊预结算_TAVRYB(rsDetail.get(), str结算方式.get(), intInsure, strAdvance.get());
}

bool clsI_TAVRYB::ClinicSwap(InOut<std::int32_t> lng结帐ID, InOut<Currency> cur个帐支付, InOut<Currency> cur医保基金,
                             InOut<Currency> cur全自付, InOut<Currency> cur先自付, std::int16_t intInsure,
                             InOut<QString> strAdvance) {
    return 门诊结算_TAVRYB(lng结帐ID.get(), cur个帐支付.get(), cur医保基金.get(), cur全自付.get(), cur先自付.get(),
                          intInsure, strAdvance.get());
}

bool clsI_TAVRYB::ClinicDelSwap(InOut<std::int32_t> lngStlID, bool bln退费, std::int16_t intInsure,
                                InOut<QString> strAdvance) {
    return 门诊结算冲销_TAVRYB(lngStlID.get(), bln退费, intInsure, strAdvance.get());
}

bool clsI_TAVRYB::ComeInSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, InOut<QString> str医保号,
                             std::int16_t intInsure, InOut<QString> strAdvance) {
    return 入院登记_TAVRYB(lngPatiID.get(), lngPageID.get(), str医保号.get(), intInsure, strAdvance.get());
}

bool clsI_TAVRYB::ComeInDelSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                                InOut<QString> strAdvance) {
    return 入院登记撤销_TAVRYB(lngPatiID.get(), lngPageID.get(), intInsure, strAdvance.get());
}

// The virtual-settlement text from 住院虚拟结算_TAVRYB is returned as it is.
QString clsI_TAVRYB::WipeoffMoney(InOut<RecordsetPtr> RseXse, InOut<std::int32_t> lng病人ID, InOut<QString> str医保号,
                                  InOut<QString> str密码, std::int16_t intInsure, InOut<QString> strAdvance) {
    return 住院虚拟结算_TAVRYB(RseXse.get(), lng病人ID.get(), str医保号.get(), str密码.get(), intInsure,
                              strAdvance.get());
}

bool clsI_TAVRYB::SettleSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure, InOut<QString> strAdvance) {
    return 住院结算_TAVRYB(lng结帐ID.get(), intInsure, strAdvance.get());
}

bool clsI_TAVRYB::SettleDelSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure, InOut<QString> strAdvance) {
    return 住院结算冲销_TAVRYB(lng结帐ID.get(), intInsure, strAdvance.get());
}

bool clsI_TAVRYB::LeaveSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                            InOut<QString> strAdvance) {
    return 出院登记_TAVRYB(lngPatiID.get(), lngPageID.get(), intInsure, strAdvance.get());
}

bool clsI_TAVRYB::LeaveDelSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                               InOut<QString> strAdvance) {
    return 出院登记撤销_TAVRYB(lngPatiID.get(), lngPageID.get(), intInsure, strAdvance.get());
}

// GetItemInsure always returns an empty string.
QString clsI_TAVRYB::GetItemInsure(InOut<std::int32_t>, InOut<std::int32_t>, InOut<Currency>, bool, std::int16_t,
                                   InOut<QString>) {
    return {};
}

// The result is whatever ui::Forms::unloadAll reports.
bool clsI_TAVRYB::CloseWindows() { return ui::Forms::unloadAll(); }

// Properties 0 and 1 answer "1"; every other property answers an empty string.
QString clsI_TAVRYB::I_Support(std::int16_t int属性) {
    return (int属性 == 0 || int属性 == 1) ? QStringLiteral("1") : QString();
}

// ModiPatiSwap always succeeds without doing anything.
bool clsI_TAVRYB::ModiPatiSwap(InOut<std::int32_t>, InOut<std::int32_t>, std::int16_t, InOut<QString>) { return true; }

Currency clsI_TAVRYB::SelfBalance(InOut<std::int32_t> 病人ID, InOut<QString>, InOut<BYTE>, InOut<Currency>,
                                  InOut<std::int16_t> intInsure, InOut<QString>) {
    // Only the patient and insure values are passed on; 个人余额_TAVRYB answers a default Currency.
    return 个人余额_TAVRYB(病人ID.get(), intInsure.get());
}

QString clsI_TAVRYB::Identify2(InOut<QString>, InOut<QString>, InOut<BYTE>, InOut<std::int32_t>, InOut<std::int16_t>,
                               InOut<QString>) {
    return {};
}

bool clsI_TAVRYB::TransferSwap(InOut<std::int32_t> lng预交ID, InOut<Currency> curMoney, std::int16_t intInsure,
                               InOut<QString>) {
    // 转帐交易_TAVRYB always answers false, so a transfer is never accepted.
    return 转帐交易_TAVRYB(lng预交ID.get(), curMoney.get(), intInsure);
}

bool clsI_TAVRYB::TransferDelSwap(InOut<std::int32_t> lng预交ID, std::int16_t intInsure, InOut<QString>) {
    return 空交易_TAVRYB(lng预交ID.get(), intInsure);
}

// The registration text is a fixed "|"-separated string.
QString clsI_TAVRYB::I_RegInfo() { return QStringLiteral("901|岚屿模拟医保|用于按医保政策结算"); }

// From here to the end, each member returns empty or does nothing, whatever its arguments.
QString clsI_TAVRYB::BusinessAffirm(std::int16_t, bool, std::int16_t, const QString&) { return {}; }

void clsI_TAVRYB::ChooseDisease(std::int32_t, std::int32_t, std::int16_t, InOut<QString>) {}

QString clsI_TAVRYB::GetItemInfo(std::int16_t, std::int32_t, std::int32_t, const QString&, InOut<std::int16_t>,
                                 const QString&, InOut<QString>) {
    return {};
}

void clsI_TAVRYB::RePrintBill(std::int16_t, std::int32_t, const QString&, InOut<QString>) {}

}  // namespace kv
