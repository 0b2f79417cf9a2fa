// The catalogue download window, whose menu item in the catalogue window
// stays disabled, is reached through the support entry as "download".
#include "frm保险病种目录.h"
#include "interface/support.h"
#include "shared/globals.h"

namespace kv::diseases {
namespace {

struct Registrar {
    Registrar() {
        RegisterSupportAction(QStringLiteral("download"), {QString(), [](QWidget* owner, const QStringList&) {
                                                               frm保险病种目录::ShowMe(owner, gintInsure);
                                                               return QString();
                                                           }});
    }
};
const Registrar registrar;

}  // namespace
}  // namespace kv::diseases
