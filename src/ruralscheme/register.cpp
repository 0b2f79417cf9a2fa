// The tools window opens through CodeMan for module 1607; the account
// window's hidden item 其他 opens the SQL console, F12 in the class
// window's list the web-service test client.
#include "accounts/frm医保帐户.h"
#include "classes/classwindow.h"
#include "frm医保工具.h"
#include "frm工具.h"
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
        classes::frm医保类别::setTestClientOpener([](QWidget* owner) { frm工具::ShowMe(owner); });
    }
};
const Registrar registrar;

}  // namespace
}  // namespace kv::ruralscheme
