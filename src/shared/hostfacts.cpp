/*
 * Answers questions about the host through its database and registry. Both version checks read
 * kvSystems through versionParts, which raises when no row or an empty version comes back.
 * GetSysPara uses that version check to choose between the host component's parameter call and the
 * older 系统参数表, and runs inside the error centre so that it falls back to its default. GetUserInfo
 * fills the global operator from the connection's database user, and GetAge reads a patient's age
 * text.
 */
#include "hostfacts.h"

#include <QSysInfo>

#include "database.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/settings/registry.h"
#include "texthelpers.h"

namespace kv {

namespace {

QStringList versionParts(const RecordsetPtr& rs) {
    if (!rs || rs->recordCount() == 0)
        throw kv::Error(QStringLiteral("没有找到系统的版本号。"), kv::err::NoCurrentRecord,
                        QStringLiteral("取系统版本号"));
    rs->moveFirst();
    const QString version = rs->value(QStringLiteral("版本号")).toText();
    if (version.isEmpty())
        throw kv::Error(QStringLiteral("系统的版本号为空。"), kv::err::TypeMismatch,
                        QStringLiteral("取系统版本号"));
    // Example: "10.20" splits into "10" and "20". Only the first row is read.
    return version.split(u'.');
}

}  // namespace

bool IsVersion10() {
    // Floor(编号/100)=1 selects the systems numbered 100 to 199. OpenRecord runs the statement just
    // placed in gstrSQL.
    gstrSQL = QStringLiteral("Select 版本号 From kvSystems Where Floor(编号/100)=1");
    RecordsetPtr rs;
    OpenRecord(rs, QStringLiteral("取系统版本号"));
    return versionParts(rs).at(0) == QStringLiteral("10");
}

bool IsVersion1020() {
    const QString setting = registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("公共全局"),
                                                 QStringLiteral("系统号"), QStringLiteral("100"));
    const auto number = vb::parseNumber(setting);
    if (!number)
        throw kv::Error(QStringLiteral("注册表中的系统号不是数值：%1").arg(setting), kv::err::TypeMismatch,
                        QStringLiteral("取系统版本号"));
    const long system = long(Variant(*number).toLong());
    gstrSQL = QStringLiteral("Select 版本号 From kvSystems Where  编号 =") + QString::number(system);
    // gobjDatabase is used just below, so the components are created here if this thread has none
    // yet.
    CreateServiceComponents();
    RecordsetPtr rs;
    gobjDatabase->OpenRecordset(rs, gstrSQL, QStringLiteral("取系统版本号"));
    const QStringList parts = versionParts(rs);
    if (parts.size() < 2)
        throw kv::Error(QStringLiteral("系统的版本号格式不正确。"), kv::err::SubscriptOutOfRange,
                        QStringLiteral("取系统版本号"));
    // Example: "10.25" gives true. "10.9" gives false because Val("9") is 9, and "11.30" gives
    // false because the first part is not 10.
    return parts[0] == QStringLiteral("10") && vb::Val(parts[1]) >= 20;
}

QString GetSysPara(const Variant& parameter, long system, long module, bool flag1,
                   const QString& defaultValue, bool flag2) {
    QString result = defaultValue;
    ErrHandling how;
    // withErrCenter handles any failure inside without writing an error-log entry. When it reports
    // failure, the default is returned whatever result held.
    how.saveErrLog = false;
    const bool done = withErrCenter(
        [&] {
            if (IsVersion1020()) {
                CreateServiceComponents();
                // A system of 0 stands for the host's own system, glngSys.
                result = gobjDatabase->GetPara(parameter, system == 0 ? glngSys : system, module, flag1,
                                               defaultValue, flag2);
                return;
            }
            RecordsetPtr rs;
            if (parameter.isText()) {
                gstrSQL = QStringLiteral("Select 参数值 From 系统参数表 where 参数名=[1]");
                rs = OpenRecordByPara(gstrSQL, QStringLiteral("获取系统参数"), parameter);
            } else {
                gstrSQL = QStringLiteral("Select 参数值 From 系统参数表 where 参数号=[1]");
                // A Nothing parameter looks up number 0; any other value has its text read through
                // Val.
                const double number = parameter.isNothing() ? 0.0 : vb::Val(parameter.toText());
                rs = OpenRecordByPara(gstrSQL, QStringLiteral("获取系统参数"), number);
            }
            if (rs->recordCount() == 0) {
                result = defaultValue;
                return;
            }
            rs->moveFirst();
            result = NVL(rs->value(0), defaultValue);
        },
        how);
    return done ? result : defaultValue;
}

void GetUserInfo() {
    if (!gcnOracle)
        throw kv::Error(QStringLiteral("没有可用的数据库连接。"), kv::err::ObjectClosed,
                        QStringLiteral("GetUserInfo"));
    const QString sql =
        QStringLiteral("select P.*,D.编码 as 部门编码,D.名称 as 部门名称,M.部门ID,u.用户名 ") +
        QStringLiteral(" from 上机人员表 U,人员表 P,部门表 D,部门人员 M ") +
        QStringLiteral(
            " Where U.人员id = P.id And P.ID=M.人员ID and  M.缺省=1 and M.部门id = D.id and "
            "U.用户名=user");
    RecordsetPtr rs = gcnOracle->openRecordset(sql);
    if (rs->recordCount() == 0) {
        // No operator for this database user: forget the previous one, so
        // that nobody else is named in centre calls and prints.
        gUserInfo = UserInfo{};
        gstrUserName.clear();
        return;
    }
    rs->moveFirst();
    // ID, 编号, 部门名称 and 用户名 must be present and non-empty, or an error is raised. 部门ID falls back
    // to 0, and 简码 and 姓名 fall back to "".
    auto required = [&](const char* field) {
        const Variant& v = rs->value(QString::fromUtf8(field));
        if (v.isNothing() || v.toText().isEmpty())
            throw kv::Error(QStringLiteral("操作员信息中的%1为空。").arg(QString::fromUtf8(field)),
                            kv::err::TypeMismatch, QStringLiteral("GetUserInfo"));
        return v;
    };
    auto optionalText = [&](const char* field) {
        const Variant& v = rs->value(QString::fromUtf8(field));
        return v.isNothing() ? QString() : v.toText();
    };
    gUserInfo.ID = long(required("ID").toLong());
    gUserInfo.编号 = required("编号").toText();
    {
        const Variant& v = rs->value(QStringLiteral("部门ID"));
        gUserInfo.部门ID = v.isNothing() ? 0 : long(v.toLong());
    }
    gUserInfo.简码 = optionalText("简码");
    gUserInfo.姓名 = optionalText("姓名");
    gUserInfo.部门名称 = required("部门名称").toText();
    gUserInfo.用户名 = required("用户名").toText();
    gstrUserName = gUserInfo.姓名;
}

QString GetLocalComputerName() {
    QString name = QSysInfo::machineHostName();
    // NUL characters are removed from the host name that Qt returns.
    name.remove(QChar(u'\0'));
    return name;
}

QString GetAge(long lngPatiID) {
    RecordsetPtr rs;
    OpenRecord(
        rs, QString(),
        QStringLiteral("select Kv_Getyears(年龄) from 病人信息 where 病人id=") + QString::number(lngPatiID));
    // A patient with no 病人信息 row gets "1". A row whose age function returns null raises an error
    // instead.
    if (rs->recordCount() == 0) return QStringLiteral("1");
    rs->moveFirst();
    const Variant& v = rs->value(0);
    if (v.isNothing())
        throw kv::Error(QStringLiteral("病人的年龄为空。"), kv::err::TypeMismatch, QStringLiteral("GetAge"));
    return v.toText();
}

}  // namespace kv
