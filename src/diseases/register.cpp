// The disease catalogue window opens through CodeMan for module 1606.
#include "frm保险病种.h"
#include "interface/startup.h"

namespace kv::diseases {
namespace {

struct Registrar {
    Registrar() {
        RegisterMaintenanceWindow(1606, [](QWidget* owner, std::int16_t intInsure) {
            frm保险病种::ShowForm(owner, intInsure);
        });
    }
};
const Registrar registrar;

}  // namespace
}  // namespace kv::diseases
