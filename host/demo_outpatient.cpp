// Demo road "outpatient": 张三 (1001) identified at the outpatient desk for
// an ordinary visit, a charge of three bills pre-settled bill by bill and
// settled (two placeholder records, one settlement record with its print
// rows); then a second charge that is settled, refunded by the host and
// reversed with the centre.
#include "demo.h"

namespace kv::host {
namespace {

const DemoRoadRegistrar road{QStringLiteral("outpatient"), 20, QStringLiteral(R"(print == 门诊：身份验证（医保卡读取）
card 2
call Identify 0 1001 697 ""
print == 门诊：三张单据的收费，逐张预结算
bill 单据1 1001 new 101 112
bill 单据2 1001 new 201x2
bill 单据3 1001 new 202 103x2 105
bill call ClinicPreSwap $rs:单据1 "" 697 "3|1"
bill call ClinicPreSwap $rs:单据2 "" 697 "3|2"
bill call ClinicPreSwap $rs:单据3 "" 697 "3|3"
print == 门诊：逐张结帐与结算（前两张只记占位记录，最后一张向医保结算）
bill checkout 单据1
bill checkout 单据2
bill checkout 单据3
bill call ClinicSwap $checkout:单据1 0.00 0.00 0.00 0.00 697 "3|1"
bill call ClinicSwap $checkout:单据2 0.00 0.00 0.00 0.00 697 "3|2"
bill call ClinicSwap $checkout:单据3 0.00 0.00 0.00 0.00 697 "3|3"
bill sql select 性质,记录ID,病人ID,发生费用金额,统筹报销金额,个人帐户支付,支付顺序号,备注,校正 from 保险结算记录 where 记录ID in ($checkout:单据1,$checkout:单据2,$checkout:单据3) order by 记录ID
bill sql select 结帐ID,病人ID,字段2,字段7,字段11,字段12,字段13 from tvqx_门诊结算数据 where 结帐ID=$checkout:单据3
print == 门诊：第二次收费，结算后退费冲销
bill 单据4 1001 new 102 112
bill call ClinicPreSwap $rs:单据4 "" 697 ""
bill checkout 单据4
bill call ClinicSwap $checkout:单据4 0.00 0.00 0.00 0.00 697 ""
bill refund 单据4
bill call ClinicDelSwap $checkout:单据4 - 697 -
bill sql select 性质,记录ID,病人ID,发生费用金额,统筹报销金额,个人帐户支付,支付顺序号,校正 from 保险结算记录 where 记录ID in ($checkout:单据4,$refund:单据4) order by 记录ID
print == 门诊：再次冲销同一结帐单（应被拒绝）
bill call ClinicDelSwap $checkout:单据4 - 697 -
)")};

}  // namespace
}  // namespace kv::host
