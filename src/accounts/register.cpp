// Module 1604 opens the insured-account window.
#include "frm医保帐户.h"
#include "interface/startup.h"

namespace {

// A file-scope constant whose constructor registers module 1604 during static initialisation.
struct Registrar {
    Registrar() {
        // The opener receives the owning window and the insurance class.
        kv::RegisterMaintenanceWindow(1604, [](QWidget* owner, std::int16_t intInsure) {
            kv::accounts::frm医保帐户::ShowForm(owner, intInsure);
        });
    }
} const registrar;

}  // namespace
