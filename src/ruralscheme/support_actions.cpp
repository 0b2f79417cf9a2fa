// The rural scheme's business windows that no member of the host interface
// opens, reached through the support entry (interface/support.h):
//
//   identify 方式 病人ID       the identity verification (方式 0 outpatient,
//                            1 inpatient, 2 identification only) for the
//                            host's patient (0: none yet); "" when
//                            cancelled, else the identity string, whose
//                            field 8 is the filed patient's ID
//   discharge 病人ID 主页ID   the discharge category dialog for the stay;
//                            what it wrote (category|trauma|disease
//                            ID|diagnosis), "" when nothing was written
//   upload 病人ID 主页ID      the fee-detail upload window for the stay;
//                            "True" when every batch was accepted
//   clear 住院号              the withdrawal of a stay's uploaded details
#include "Gfrm_UPcostrecord.h"
#include "frmDS.h"
#include "frmIdentifyMORQD.h"
#include "frm出院类别.h"
#include "frm清空明细.h"
#include "interface/MdlTAVRTB.h"
#include "interface/support.h"
#include "platform/core/error.h"
#include "platform/ui/messages.h"
#include "shared/globals.h"

namespace kv::ruralscheme {
namespace {

QString identify(QWidget*, const QStringList& args) {
    const long mode = SupportWholeNumber(args, 0, QStringLiteral("方式"));
    long patient = SupportWholeNumber(args, 1, QStringLiteral("病人ID"));
    if (mode < 0 || mode > 255) throw Error(QStringLiteral("方式应是 0、1 或 2"), 5);
    int insure = gintInsure;
    return frmIdentifyMORQD::GetIdentify(std::uint8_t(mode), insure, patient);
}

QString upload(QWidget*, const QStringList& args) {
    glng上传病人ID = SupportWholeNumber(args, 0, QStringLiteral("病人ID"));
    glng上传主页ID = SupportWholeNumber(args, 1, QStringLiteral("主页ID"));
    return G_UPcostwindows() ? QStringLiteral("True") : QStringLiteral("False");
}

QString discharge(QWidget*, const QStringList& args) {
    const long patient = SupportWholeNumber(args, 0, QStringLiteral("病人ID"));
    const long stay = SupportWholeNumber(args, 1, QStringLiteral("主页ID"));
    frm出院类别 w;
    w.病人ID = QString::number(patient);
    w.主页id = QString::number(stay);
    w.load();
    ui::execModal(w);
    if (!w.written()) return QString();
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QString::number(gint就诊类别), QString::number(gint外伤), gstr病种ID, gstr诊断);
}

QString clear(QWidget*, const QStringList& args) {
    frm清空明细::showMe(args.value(0).trimmed());
    return QString();
}

struct Registrar {
    Registrar() {
        RegisterSupportAction(QStringLiteral("identify"), {QStringLiteral("方式 病人ID"), &identify});
        RegisterSupportAction(QStringLiteral("upload"), {QStringLiteral("病人ID 主页ID"), &upload});
        RegisterSupportAction(QStringLiteral("discharge"), {QStringLiteral("病人ID 主页ID"), &discharge});
        RegisterSupportAction(QStringLiteral("clear"), {QStringLiteral("住院号"), &clear});
    }
};
const Registrar registrar;

}  // namespace
}  // namespace kv::ruralscheme
