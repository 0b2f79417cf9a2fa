// Demo road "rural": the rural scheme's windows that only the component's
// support entry opens, on the simulated rural-scheme service, with the
// service's state printed after each step.
#include "demo.h"

namespace kv::host {
namespace {

const DemoRoadRegistrar road{QStringLiteral("rural"), 50, QStringLiteral(R"(print == 农合：参合病人李四（1002）第 1 次住院
rural patient 1002
rural state
rural do sql select 病人ID,主页ID,姓名,医疗证号,备用字段1,备用字段2 from 农合基本信息 where 病人ID=$patient
print == 农合：出院类别
rural discharge
rural do sql select 病人ID,主页ID,备用字段1,备用字段2 from 农合基本信息 where 病人ID=$patient
print == 农合：清空上传明细
rural clear
rural state
rural do sql select 主页ID,NO,序号,是否上传 from 住院费用记录 where 病人ID=$patient order by 主页ID,NO,序号
)")};

}  // namespace
}  // namespace kv::host
