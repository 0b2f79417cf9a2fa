// The insurance class window opens through CodeMan as module 1600.
#include "classwindow.h"
#include "interface/startup.h"

namespace {

struct Registrar {
    Registrar() {
        kv::RegisterMaintenanceWindow(1600, [](QWidget* owner, std::int16_t intInsure) {
            kv::classes::frm医保类别::ShowForm(owner, intInsure);
        });
    }
};

const Registrar registrar;

}  // namespace
