// Demo road "identify": the host's patient 张三 (1001) at the outpatient
// desk; the card in the simulated centre's reader (张三's after
// `kvcentre reset`) is read, the visit is an ordinary outpatient one, and
// the component files the patient and hands back the identity string.
#include "demo.h"

namespace kv::host {
namespace {

const DemoRoadRegistrar road{QStringLiteral("identify"), 10, QStringLiteral(R"(print == 身份验证（医保卡读取）
card 2
call Identify 0 1001 697 ""
sql select 病人ID,姓名,性别,身份证号,工作单位 from 病人信息 where 病人ID=1001
sql select 病人ID,险类,卡号,医保号,人员身份,单位编码,当前状态 from 保险帐户 where 病人ID=1001 and 险类=697
)")};

}  // namespace
}  // namespace kv::host
