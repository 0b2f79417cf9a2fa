// The two twins of the outpatient correction dialog differ only here.
#include "frmMedicareBalance.h"

#include "platform/settings/registry.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::settlements {

// Object name that tells the twins apart: the version-9 twin is named frmMedicareBalance9.
QString BalanceTwin::formName() const {
    return version10 ? QStringLiteral("frmMedicareBalance") : QStringLiteral("frmMedicareBalance9");
}

// Version 10 makes sure the service components exist and then reads the default method as a
// database parameter. Version 9 reads it from the current database user's private module key in
// the registry, and gets an empty text when the value is unset.
QString BalanceTwin::defaultMethod() const {
    if (version10) {
        CreateServiceComponents();
        return gobjDatabase->GetPara(Variant(QStringLiteral("缺省结算方式")), 100, 1121);
    }
    return registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("私有模块\\") + gstrDbUser + QStringLiteral("\\kv9OutExse"),
                                QStringLiteral("缺省结算方式"), QString());
}

QString BalanceTwin::parameter9() const {
    return correction::hostParameter(9, version10, QStringLiteral("2"));
}

QString BalanceTwin::parameter14() const {
    return correction::hostParameter(14, version10, QStringLiteral("0"));
}

// The version-10 twin reads the cent mode from its second character and the version-9 twin from
// the whole text.
correction::CentReading BalanceTwin::centReading() const {
    return version10 ? correction::CentReading::SecondChar : correction::CentReading::WholeText;
}

}  // namespace kv::settlements
