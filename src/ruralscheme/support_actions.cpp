// The rural scheme's business windows that no member of the host interface
// opens, reached through the support entry (interface/support.h):
//
//   discharge 病人ID 主页ID   the discharge category dialog for the stay;
//                            "" when cancelled, else what it wrote
//                            (category|trauma|disease ID|diagnosis)
//   clear 住院号              the withdrawal of a stay's uploaded details
#include "frmDS.h"
#include "frm出院类别.h"
#include "frm清空明细.h"
#include "interface/MdlTAVRTB.h"
#include "interface/support.h"
#include "platform/ui/messages.h"

namespace kv::ruralscheme {
namespace {

QString discharge(QWidget*, const QStringList& args) {
    const long patient = SupportWholeNumber(args, 0, QStringLiteral("病人ID"));
    const long stay = SupportWholeNumber(args, 1, QStringLiteral("主页ID"));
    frm出院类别 w;
    w.病人ID = QString::number(patient);
    w.主页id = QString::number(stay);
    w.load();
    ui::execModal(w);
    if (w.blnCancel()) return QString();
    return QStringLiteral("%1|%2|%3|%4").arg(gint就诊类别).arg(gint外伤).arg(gstr病种ID, gstr诊断);
}

QString clear(QWidget*, const QStringList& args) {
    frm清空明细::showMe(args.value(0).trimmed());
    return QString();
}

struct Registrar {
    Registrar() {
        RegisterSupportAction(QStringLiteral("discharge"), {QStringLiteral("病人ID 主页ID"), &discharge});
        RegisterSupportAction(QStringLiteral("clear"), {QStringLiteral("住院号"), &clear});
    }
};
const Registrar registrar;

}  // namespace
}  // namespace kv::ruralscheme
