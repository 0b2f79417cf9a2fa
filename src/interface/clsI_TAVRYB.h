/*
 * Declares the concrete class the host creates, overriding each member of the _clsI_TAVRYB
 * interface. The only state it keeps is version_. Every other member acts on the calling thread's
 * module state, which is why any instance answers alike. The declarations after the class let the
 * windows reach an instance: gclsInsure for the newest one, and Insure() for one that outlives the
 * host's release.
 */
#pragma once
// clsI_TAVRYB: the one class the host creates.  It keeps only its Version;
// every member works on the module state of the calling thread.
#include "iclsI_TAVRYB.h"

namespace kv {

// The class is final, so no subclass can change how the host's calls are passed on.
class clsI_TAVRYB final : public _clsI_TAVRYB {
public:
    // Creating an instance: Version, gclsInsure, and the host maker's
    // service components once per thread.
    clsI_TAVRYB();
    // The destructor clears gclsInsure only when that pointer still points at this instance.
    ~clsI_TAVRYB() override;

    QString Version() const override { return version_; }
    // setVersion overwrites what ComponentVersion gave at construction; nothing resets it
    // afterwards.
    void setVersion(const QString& value) override { version_ = value; }
    void CodeMan(std::int32_t lngSys, std::int32_t lngModul, InOut<ConnectionPtr> cnMain, InOut<QWidget*> frmMain,
                 const QString& strDbUser, std::int16_t intInsure) override;
    void InitOracle(InOut<ConnectionPtr> cnOracle) override;
    bool InitInsure(InOut<ConnectionPtr> cnOracle, InOut<std::int16_t> intInsure) override;
    bool EndInsure() override;
    // These default arguments apply only to calls made through clsI_TAVRYB. A call through
    // _clsI_TAVRYB takes that class's defaults, as C++ binds defaults by the static type.
    bool GetCapability(std::int16_t cap参数, std::int32_t lng病人ID = 0, std::int16_t intInsure = 0,
                       InOut<QString> strAdvance = {}) override;
    QString Identify(InOut<BYTE> bytType = {}, InOut<std::int32_t> lng病人ID = {},
                     InOut<std::int16_t> intInsure = {}, InOut<QString> strAdvance = {}) override;
    bool IdentifyCancel(BYTE bytType, std::int32_t lng病人ID, std::int16_t intInsure,
                        InOut<QString> strAdvance = {}) override;
    bool TranChargeDetail(std::int16_t int类别, const QString& str单据号, std::int16_t int性质, std::int16_t int状态,
                          InOut<QString> str消息, std::int32_t lng病人ID = 0, std::int16_t intInsure = 0,
                          InOut<QString> strAdvance = {}) override;
    bool RegistSwap(InOut<std::int32_t> lng结帐ID, InOut<Currency> cur金额, std::int16_t intInsure,
                    InOut<QString> strAdvance = {}) override;
    bool RegistDelSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure, InOut<QString> strAdvance = {}) override;
    bool ClinicPreSwap(InOut<RecordsetPtr> rsDetail, InOut<QString> str结算方式, std::int16_t intInsure,
                       InOut<QString> strAdvance = {}) override;
    bool ClinicSwap(InOut<std::int32_t> lng结帐ID, InOut<Currency> cur个帐支付, InOut<Currency> cur医保基金,
                    InOut<Currency> cur全自付, InOut<Currency> cur先自付, std::int16_t intInsure,
                    InOut<QString> strAdvance = {}) override;
    bool ClinicDelSwap(InOut<std::int32_t> lngStlID, bool bln退费 = true, std::int16_t intInsure = 0,
                       InOut<QString> strAdvance = {}) override;
    bool ComeInSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, InOut<QString> str医保号,
                    std::int16_t intInsure, InOut<QString> strAdvance = {}) override;
    bool ComeInDelSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                       InOut<QString> strAdvance = {}) override;
    QString WipeoffMoney(InOut<RecordsetPtr> RseXse, InOut<std::int32_t> lng病人ID, InOut<QString> str医保号,
                         InOut<QString> str密码, std::int16_t intInsure, InOut<QString> strAdvance = {}) override;
    bool SettleSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure, InOut<QString> strAdvance = {}) override;
    bool SettleDelSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure, InOut<QString> strAdvance = {}) override;
    bool LeaveSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                   InOut<QString> strAdvance = {}) override;
    bool LeaveDelSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                      InOut<QString> strAdvance = {}) override;
    QString GetItemInsure(InOut<std::int32_t> 病人ID, InOut<std::int32_t> 收费细目ID, InOut<Currency> 金额, bool bln门诊,
                          std::int16_t intInsure, InOut<QString> strAdvance = {}) override;
    bool CloseWindows() override;
    QString I_Support(std::int16_t int属性) override;
    bool ModiPatiSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                      InOut<QString> strAdvance = {}) override;
    Currency SelfBalance(InOut<std::int32_t> 病人ID, InOut<QString> str医保号, InOut<BYTE> bytFlag = {},
                         InOut<Currency> cur透支额 = {}, InOut<std::int16_t> intInsure = {},
                         InOut<QString> strAdvance = {}) override;
    QString Identify2(InOut<QString> strCard, InOut<QString> strPass, InOut<BYTE> bytType = {},
                      InOut<std::int32_t> lng病人ID = {}, InOut<std::int16_t> intInsure = {},
                      InOut<QString> strAdvance = {}) override;
    bool TransferSwap(InOut<std::int32_t> lng预交ID, InOut<Currency> curMoney, std::int16_t intInsure,
                      InOut<QString> strAdvance = {}) override;
    bool TransferDelSwap(InOut<std::int32_t> lng预交ID, std::int16_t intInsure, InOut<QString> strAdvance = {}) override;
    QString I_RegInfo() override;
    // Load and unload have no work to do in this class.
    void I_LOAD() override {}
    void I_UNLOAD() override {}
    QString BusinessAffirm(std::int16_t intBusiness, bool blnResult, std::int16_t intInsure = 0,
                           const QString& strAdvance = QString()) override;
    void ChooseDisease(std::int32_t lngPatiID, std::int32_t lngPageID, std::int16_t intInsure,
                       InOut<QString> strAdvance = {}) override;
    QString GetItemInfo(std::int16_t intInsure, std::int32_t lngPatiID, std::int32_t lngItemID,
                        const QString& str摘要 = QString(), InOut<std::int16_t> intTYPE = {},
                        const QString& str备注 = QString(), InOut<QString> strAdvance = {}) override;
    void RePrintBill(std::int16_t intInsure, std::int32_t lng结帐ID, const QString& str票据号,
                     InOut<QString> strAdvance = {}) override;

    Variant Invoke(long id, InvokeKind kind, std::vector<DispArg>& args) override;

private:
    // This is the instance's only own state, so a released instance loses nothing the next one
    // would need.
    QString version_;
};

// The newest instance on this thread (the windows call the class back
// through it); set at creation, forgotten when that instance is released.
extern thread_local clsI_TAVRYB* gclsInsure;
// The instance a window calls back: gclsInsure, or, once the host has
// released it, one the thread keeps (the class holds no state of its own,
// so any instance answers alike).
clsI_TAVRYB& Insure();

// The component's version: major.minor.revision.
QString ComponentVersion();

}  // namespace kv
