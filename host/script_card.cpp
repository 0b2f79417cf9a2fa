// The `card` instruction: answers the component's insurance card dialog
// headless, as an operator at the reader would.
//
//   card VISITTYPE [SEX]   the next card dialog reads the card in the centre's
//                          reader, chooses the visit type whose item begins
//                          with VISITTYPE (1–4), has the chronic disease
//                          approved for 3, sets the sex (男/女) when given and
//                          confirms; a dialog that stays open is left with 退出
//   card -                 the next card dialog reads the card and is left
//                          with 退出
//
// The dialog is reached through its controls' names only (Com_读卡, Com_慢病,
// Com_确定, Com_退出, Comb_就诊类型, Comb_性别, Lab个人编号, Lab病人姓名).
#include "command.h"
#include "script.h"
#include "script_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace kv::host {
namespace {

const QString kDialog = QStringLiteral("frmIdentifyTAVRYB");

QString labelText(QDialog& dlg, const char* name) {
    auto* l = control<QLabel>(dlg, name);
    return l ? l->text().trimmed() : QString();
}

int answerCardDialog(QDialog& dlg, const QString& visitType, const QString& sex) {
    click(dlg, "Com_读卡");
    out(QStringLiteral("  [读卡] %1 %2\n").arg(labelText(dlg, "Lab个人编号"), labelText(dlg, "Lab病人姓名")));
    if (visitType == QLatin1String("-")) {
        click(dlg, "Com_退出");
        return dlg.result();
    }
    if (auto* types = control<QComboBox>(dlg, "Comb_就诊类型")) {
        int index = -1;
        for (int i = 0; i < types->count(); ++i)
            if (types->itemText(i).startsWith(visitType)) index = i;
        if (index < 0) {
            out(QStringLiteral("  [读卡] 没有就诊类型 %1\n").arg(visitType));
            click(dlg, "Com_退出");
            return dlg.result();
        }
        types->setCurrentIndex(index);
        emit types->activated(index);  // the operator's choice from the list
        out(QStringLiteral("  [读卡] 就诊类型 %1\n").arg(types->currentText()));
    }
    if (!sex.isEmpty())
        if (auto* box = control<QComboBox>(dlg, "Comb_性别")) box->setCurrentText(sex);
    if (visitType == QLatin1String("3")) click(dlg, "Com_慢病");
    click(dlg, "Com_确定");
    if (dlg.result() != QDialog::Accepted) {
        out(QStringLiteral("  [读卡] 未能确定，退出\n"));
        click(dlg, "Com_退出");
    }
    return dlg.result();
}

bool card(ScriptContext& ctx, const QStringList& words, const QList<bool>&, QString& error) {
    if (words.isEmpty()) {
        error = QStringLiteral("card needs a visit type (1-4) or -");
        return false;
    }
    const QString visitType = words[0];
    static const QStringList accepted{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("4"), QStringLiteral("-")};
    if (!accepted.contains(visitType)) {
        error = QStringLiteral("card: visit type %1 is not 1-4 or -").arg(visitType);
        return false;
    }
    const QString sex = words.size() > 1 ? words[1] : QString();
    if (!ctx.messages) {
        error = QStringLiteral("card: no message service");
        return false;
    }
    ctx.messages->dialog(kDialog, [visitType, sex](QDialog& dlg) { return answerCardDialog(dlg, visitType, sex); });
    return true;
}

const InstructionRegistrar registrar{QStringLiteral("card"), &card};

}  // namespace
}  // namespace kv::host
