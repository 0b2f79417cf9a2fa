// The settlement records window opens through CodeMan as module 1605.
#include "frm医保结算.h"
#include "interface/startup.h"

namespace {

struct Registrar {
    Registrar() {
        kv::RegisterMaintenanceWindow(1605, [](QWidget* owner, std::int16_t intInsure) {
            kv::settlements::frm医保结算::ShowForm(owner, intInsure);
        });
    }
};
const Registrar registrar;

}  // namespace
