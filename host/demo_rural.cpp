// Demo road "rural": the rural scheme's windows that only the component's
// support entry opens, on the simulated rural-scheme service: a scheme
// person verified at the admission desk and filed as a patient, a stay with
// fee lines, their upload and their withdrawal; the service's state after
// each step.
#include "demo.h"

namespace kv::host {
namespace {

const DemoRoadRegistrar road{QStringLiteral("rural"), 50, QStringLiteral(R"(print == 农合：身份验证（新农合证号 NH0001，刘大山，住院）
rural identify 1 NH0001 刘大山 伤寒
rural do sql select 病人ID,姓名,性别,身份证号 from 病人信息 where 病人ID=$patient
rural do sql select 病人ID,险类,卡号,医保号 from 保险帐户 where 病人ID=$patient and 险类=697
rural state
print == 农合：入院与记帐
rural do stay admit $patient
rural do stay fees $patient 101 103x2 201x4 109x3
rural state
print == 农合：费用上传
answer yes 尚未对码
rural upload
rural do stay sql select 主页ID,NO,序号,收费细目ID,是否上传 from 住院费用记录 where 病人ID=$patient and 主页ID=$stay order by NO,序号
rural state
print == 农合：清空上传明细
rural clear
rural do stay sql select 主页ID,NO,序号,收费细目ID,是否上传 from 住院费用记录 where 病人ID=$patient and 主页ID=$stay order by NO,序号
rural state
)")};

}  // namespace
}  // namespace kv::host
