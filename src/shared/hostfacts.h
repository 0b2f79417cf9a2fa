#pragma once
// What the component knows about the host it runs in: its version, its
// system parameters, the current operator, the workstation and ages.
#include <QString>

#include "globals.h"
#include "platform/core/variant.h"

namespace kv {

// True when the host's main system (numbers 100 to 199) is of version 10.
bool IsVersion10();
// True when the host system named by the registry's 公共全局\系统号 (default
// 100) is of version 10.20 or later.  glngSys is left as it is.
bool IsVersion1020();
// A host system parameter by name (a text) or by number, as text; the
// default when it is missing or empty, and when the error centre gives up.
QString GetSysPara(const Variant& parameter, long system = 0, long module = 0, bool flag1 = false,
                   const QString& defaultValue = QString(), bool flag2 = false);
// Loads the operator logged on as the connection's database user into
// gUserInfo and gstrUserName; clears both when there is no such operator.
void GetUserInfo();
// The workstation's name.
QString GetLocalComputerName();
// The age text of a patient; "1" when the patient is not filed.
QString GetAge(long lngPatiID);

}  // namespace kv
