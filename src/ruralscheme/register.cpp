// The tools window opens through CodeMan for module 1607; the account
// window's hidden item 其他 opens the SQL console.
#include "accounts/frm医保帐户.h"
#include "frm医保工具.h"
#include "interface/startup.h"
#include "sqlconsole.h"

namespace kv::ruralscheme {
namespace {

struct Registrar {
    Registrar() {
        RegisterMaintenanceWindow(kToolsModule, [](QWidget* owner, std::int16_t intInsure) {
            frm医保工具::ShowForm(owner, intInsure);
        });
        accounts::frm医保帐户::setSqlConsoleOpener([] { OpenSqlConsole(); });
    }
};
const Registrar registrar;

}  // namespace
}  // namespace kv::ruralscheme
