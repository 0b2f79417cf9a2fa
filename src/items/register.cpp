// The item matching window opens through CodeMan for modules 1601 and 1603.
#include "frm保险项目.h"
#include "interface/startup.h"

namespace kv::items {
namespace {

struct Registrar {
    Registrar() {
        for (std::int32_t module : {1601, 1603})
            RegisterMaintenanceWindow(module, [](QWidget* owner, std::int16_t intInsure) {
                frm保险项目::ShowForm(owner, intInsure);
            });
    }
};
const Registrar registrar;

}  // namespace
}  // namespace kv::items
