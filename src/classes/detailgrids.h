#pragma once
// What the class window's two grids show: a run-time parameter's value in
// words (msh参数) and the remark column of an age band (msh分段).
#include <QString>

#include "platform/core/variant.h"

namespace kv::classes {

// The value of parameter `name` as the parameter grid shows it: the known
// switches in words, the account scopes as the parts they allow, values of
// "口令" parameters masked, any other value as stored (Null as "").
QString DisplayedParameter(const QString& name, const Variant& value);

// Parameters the grid never lists by name (密码 anywhere, 卡验证码); fixed
// parameters are left out by the query.
bool MaskedParameter(const QString& name);

// The remark of an age row: "尚未定义" for a group without bands, else the
// flags set among 全额统筹, 无起付线, 无封顶线, joined by ",".
QString AgeRemark(bool hasBand, const Variant& 全额统筹, const Variant& 无起付线, const Variant& 无封顶线);

}  // namespace kv::classes
