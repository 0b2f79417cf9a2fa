// Demo road "inpatient": 张三 (1001) identified at the admission desk with
// the inpatient visit type, admitted, pre-settled twice with new fee lines
// between, discharged and settled; then a second stay of his that is
// settled and reversed.
#include "demo.h"

namespace kv::host {
namespace {

const DemoRoadRegistrar road{QStringLiteral("inpatient"), 30, QStringLiteral(R"(print == 住院：身份验证与入院登记
card 4
call Identify 1 1001 697 ""
stay admit 1001
stay call ComeInSwap 1001 $stay "" 697 ""
sql select 病人ID,险类,医保号,当前状态 from 保险帐户 where 病人ID=1001 and 险类=697
stay sql select 险类,病人ID,主页ID,HIS流水号,IC卡信息 from 就诊登记记录 where 病人ID=1001 and 主页ID=$stay
print == 住院：虚拟结算（两次，其间新增费用）
stay fees 1001 106 109x3
stay lines RseXse 1001
stay call WipeoffMoney $rs:RseXse 1001 "" "" 697 ""
stay fees 1001 104@45
stay lines RseXse 1001
stay call WipeoffMoney $rs:RseXse 1001 "" "" 697 ""
stay sql select 主页ID,NO,序号,实收金额,是否上传 from 住院费用记录 where 病人ID=1001 and 主页ID=$stay order by NO,序号
print == 住院：出院与结算
stay discharge 1001
stay call LeaveSwap 1001 $stay 697 ""
stay checkout 1001
stay call SettleSwap $checkout 697 ""
stay sql select 性质,记录ID,病人ID,主页ID,发生费用金额,统筹报销金额,个人帐户支付,支付顺序号,校正 from 保险结算记录 where 记录ID=$checkout
stay sql select 结帐ID,病人ID,主页ID,字段2,字段4,字段11,字段12,字段13 from tvqx_住院结算数据 where 结帐ID=$checkout
sql select 病人ID,险类,当前状态 from 保险帐户 where 病人ID=1001 and 险类=697
print == 住院：第二次住院，结算后冲销
card 4
call Identify 1 1001 697 ""
stay admit 1001
stay call ComeInSwap 1001 $stay "" 697 ""
stay fees 1001 106 108x5
stay lines RseXse 1001
stay call WipeoffMoney $rs:RseXse 1001 "" "" 697 ""
stay discharge 1001
stay call LeaveSwap 1001 $stay 697 ""
stay checkout 1001
stay call SettleSwap $checkout 697 ""
stay call SettleDelSwap $checkout 697 ""
stay sql select 性质,记录ID,主页ID,发生费用金额,统筹报销金额,支付顺序号,校正 from 保险结算记录 where 记录ID=$checkout
stay sql select count(*) as 登记行数 from 就诊登记记录 where 病人ID=1001 and 主页ID=$stay
sql select 病人ID,险类,当前状态 from 保险帐户 where 病人ID=1001 and 险类=697
print == 住院：再次冲销同一结帐单（应被拒绝）
stay call SettleDelSwap $checkout 697 ""
)")};

}  // namespace
}  // namespace kv::host
