/*
 * Helpers that work on the host connection through dialogs::svc: one reverts an inpatient stay to
 * an ordinary one, one reads a drug's strength and dosage form, and one writes the rural scheme's
 * two spare fields. Numbers from outside go into SQL text only after numberLiteral has reduced
 * them to a plain number; other text is bound as a parameter. 撤为普通病人 shows its own errors, while
 * Clear病案险类 and Update农合信息 let a failing statement reach their caller.
 */
#include "stayhelpers.h"

#include <cmath>

#include "dlgservices.h"
#include "frmChoiceTimes.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"

namespace kv {

namespace {

// Field text as stored, Null as "".
QString fieldText(const Variant& v) {
    return v.isNothing() ? QString() : v.toText();
}

// A number from outside written into SQL text: nullopt when it is none.
std::optional<QString> numberLiteral(const QString& text) {
    const auto d = vb::parseNumber(text);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    // Whole values below 9.0e15 are printed as plain integers, and the cast to qint64 stays exact
    // because a double holds every integer up to 2^53. For example, "3.0" gives "3", "2.5" gives
    // "2.5", and NaN or infinity gives nullopt.
    if (*d == std::floor(*d) && std::fabs(*d) < 9.0e15) return QString::number(qint64(*d));
    return QString::number(*d, 'g', 15);
}

}  // namespace

bool 撤为普通病人(const QString& str住院号) {
    try {
        const QString sql = QStringLiteral(
            "select distinct 主页id,病人id\r\n"
            "from 病案主页\r\n"
            "where 病人id in(select 病人id from 病人信息 where 住院号=[1])");
        // Several 病人id may carry this 住院号, so the query lists every distinct stay of all of them.
        // A failure here or in Clear病案险类 is caught below and shown.
        RecordsetPtr rs = dialogs::svc::openRecordByPara(sql, QString(), {Variant(str住院号)});
        if (rs->recordCount() == 0) {
            ui::MsgBox(QStringLiteral("无法找到病人有效登记记录，无法撤销!?"), ui::vbInformation,
                       QStringLiteral("提示"));
            return false;
        }
        rs->moveFirst();
        if (rs->recordCount() == 1) {
            Clear病案险类(long(rs->value(QStringLiteral("病人id")).toLong()),
                          long(rs->value(QStringLiteral("主页id")).toLong()));
            return true;
        }
        // The chooser tells which row was chosen, so the stay is reverted for
        // the patient it belongs to.
        int row = -1;
        const long stay = dialogs::frmChoiceTimes::getTime(
            rs, QStringLiteral("病人存在多次登记记录，请选择要撤销的记录！"), &row);
        // A zero stay or a negative row means the operator made no choice, and nothing is changed.
        if (stay == 0 || row < 0) return false;
        // The recordset is put back on the chosen row so that row's 病人id goes with the chosen
        // stay, not the first row's.
        rs->moveFirst();
        rs->move(row);
        Clear病案险类(long(rs->value(QStringLiteral("病人id")).toLong()), stay);
        return true;
    } catch (const kv::Error& e) {
        ui::MsgBox(QStringLiteral("撤为普通病人错误:") + e.description());
        return false;
    }
}

bool Clear病案险类(long lng病人ID, long lng主页ID) {
    dialogs::svc::execute(QStringLiteral("update 病案主页 set 险类=null,病人类型='普通病人' where 主页id=") +
                          QString::number(lng主页ID) + QStringLiteral(" and 病人id=") +
                          QString::number(lng病人ID));
    return true;
}

void Get规格剂型(const QString& str药品ID, QString& str剂型, QString& str规格) {
    str剂型.clear();
    str规格.clear();
    try {
        const auto id = numberLiteral(str药品ID);
        if (!id) return;  // not an ID: no drug
        // The outer join on 药品特性 keeps a drug that has no 特性 row; its null 剂型 then reads as ""
        // through fieldText.
        dialogs::svc::setSql(
            QStringLiteral(
                "select t.药品id, substr(t.规格,0,15) 规格,substr(z.药品剂型 ,0,15) 剂型,c.名称\r\n"
                "from 药品目录 t,药品特性 z,收费项目目录 c\r\n"
                "where t.药名ID=z.药名id(+) and c.id=t.药品id and c.id=") +
            *id);
        RecordsetPtr rs = dialogs::svc::openRecord(QStringLiteral("规格剂型查询"));
        if (rs->recordCount() == 0) return;
        rs->moveFirst();
        str剂型 = fieldText(rs->value(QStringLiteral("剂型")));
        str规格 = fieldText(rs->value(QStringLiteral("规格")));
        rs->close();
    } catch (const kv::Error&) {
        // A failing query leaves both outputs empty.
        str剂型.clear();
        str规格.clear();
    }
}

void Update农合信息(long lng病人ID, long lng主页ID, const QString& str备用1, const QString& str备用2) {
    // 备用字段1 takes a value: a number or NULL goes into the text as such,
    // anything else is bound as text; 备用字段2 is always bound.
    std::vector<Parameter> params;
    QString value1;
    const QString v1 = vb::Trim(str备用1);
    // Example: " 12.50 " trims to a number and goes into the text as 12.5, with a single bound
    // parameter PAR0 for 备用字段2. "abc" becomes ? bound to the untrimmed text as PAR0, and 备用字段2
    // then takes PAR1.
    if (v1.isEmpty() || v1.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0) {
        value1 = QStringLiteral("NULL");
    } else if (const auto n = numberLiteral(v1)) {
        value1 = *n;
    } else {
        value1 = QStringLiteral("?");
        params.push_back(
            Parameter{QStringLiteral("PAR0"), ado::adVarChar, int(str备用1.size()), Variant(str备用1)});
    }
    // The name follows the count of parameters so far, matching the order of the ? marks in the
    // statement.
    params.push_back(Parameter{QStringLiteral("PAR") + QString::number(params.size()), ado::adVarChar,
                               int(str备用2.size()), Variant(str备用2)});
    dialogs::svc::execute(QStringLiteral("update 农合基本信息  set 备用字段1=") + value1 +
                              QStringLiteral(",备用字段2=? where 病人id=") + QString::number(lng病人ID) +
                              QStringLiteral(" and 主页id=") + QString::number(lng主页ID),
                          params);
}

}  // namespace kv
