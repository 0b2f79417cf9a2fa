// Statements exactly as the component writes them (their variable parts
// filled with sample values) must translate, and SQLite must prepare the
// result.  Each missing table is created on the fly with every word of the
// statement as a column, so that names resolve and functions get checked;
// only an ambiguous unqualified column (an artefact of those stand-in
// tables, also behind "ORDER BY term does not match") is tolerated.  The two
// host functions belong to the host schema; stand-ins are registered here.
#include "platform/core/error.h"
#include "platform/hostdb/oracle_tokenizer.h"
#include "platform/hostdb/oracle_translator.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Implements FunctionHost with a fixed date-time text and user name, so the functions registered
// below get the same answers whatever clock or account runs the test.
class NoHost : public kv::oracle::FunctionHost {
public:
    QString sysdateText() override { return QStringLiteral("2026-03-10 12:00:00"); }
    QString userName() override { return QStringLiteral("kv"); }
};

const char* const kStatements[] = {
    // outer joins
    "select t.药品id, substr(t.规格,0,15) 规格,substr(z.药品剂型 ,0,15) 剂型,c.名称\r\nfrom 药品目录 t,药品特性 z,收费项目目录 c\r\n"
    "where t.药名ID=z.药名id(+) and c.id=t.药品id and c.id=1234",
    " Select p.住院号 as 住院号,A.医保号 as 医保号,A.医保号,P.病人ID,P.姓名,P.性别,To_Char(P.出生日期,'yyyy-MM-dd') as  出生日期,P.身份证号 "
    "        ,E.名称 人员身份,A.人员身份 as 身份编码,A.单位编码,A.退休证号"
    ",D.名称 as 病种,Decode(A.当前状态,0,'普通','在院') as 状态,A.帐户余额,to_char(A.就诊时间,'yyyy-MM-dd') as 就诊时间  "
    " From 保险帐户 A,病人信息 P,保险中心目录 C,保险病种 D,保险人群 E "
    " Where A.病人ID = P.病人ID and A.险类=C.险类 and A.中心=C.序号 "
    "       And A.险类=E.险类 and A.在职=E.序号 And A.病种ID=D.ID(+) And A.险类=697 and A.就诊时间>=sysdate-2"
    " Order by C.名称,A.卡号",
    " Select '' as 中心,A.卡号,A.医保号,P.病人ID,P.姓名,P.性别,To_Char(P.出生日期,'yyyy-MM-dd') as  出生日期,P.身份证号 "
    "        ,E.名称 人员身份,A.人员身份 as 身份编码,A.单位编码,A.退休证号"
    ",D.名称 as 病种,Decode(A.当前状态,0,'普通','在院') as 状态,A.帐户余额,to_char(A.就诊时间,'yyyy-MM-dd') as 就诊时间  "
    " From 保险帐户 A,病人信息 P,保险病种 D,保险人群 E "
    " Where A.病人ID = P.病人ID And A.险类=E.险类 and A.在职=E.序号 "
    "       And A.病种ID=D.ID(+) And A.险类=697 and p.住院号=123 Order by A.卡号",
    "Select A.入院日期,A.出院病床,b.名称 as 入院科室,C.名称 as 护理等级 From 病案主页 A,部门表 B,护理等级 C Where A.病人ID=1"
    " And A.主页ID=2       and A.入院科室ID=B.ID and A.护理等级ID=C.序号(+) ",
    " Select Distinct B.编码,B.名称,B.性质,A.缺省标志 From 结算方式应用 A,结算方式 B Where ((A.应用场合='收费' And B.性质<>3 "
    "And B.性质<>4) OR (B.性质=3 OR B.性质=4))  And B.名称=A.结算方式(+) And B.性质<>5 Order by B.性质,B.编码",
    " Select A.NO,C.类别,B.名称,B.规格,A.计算单位 as 单位,"
    " Ltrim(To_Char(Avg(Nvl(A.付数,1)*decode(A.记录状态,2,-1,1)*A.数次),'999990.000')) as 数次, "
    " Ltrim(To_Char(Sum(A.标准单价),'999990.000')) as 单价, "
    " Ltrim(To_Char(Sum(decode(A.记录状态,2,-1,1)*A.实收金额),'999990.00')) as 实收金额, "
    " Ltrim(To_Char(Sum(decode(A.记录状态,2,-1,1)*A.统筹金额),'999990.00')) as 统筹金额, "
    " Ltrim(To_Char(Sum(A.结帐金额),'999990.00')) as 结帐金额, "
    " E.名称 as 医保大类,B.费用类型 as 类型,"
    " Decode(A.记录状态,2,'退','收') as 收退"
    " From 病人费用记录 A,收费细目 B,收费类别 C,保险支付大类 E "
    " Where A.收费细目ID=B.ID and A.收费类别=C.编码 "
    "       And A.保险大类ID=E.ID(+) And A.结帐ID=1003"
    " Group by mod(A.记录性质,10),A.NO,Decode(A.价格父号,NULL,A.序号,A.价格父号),A.记录状态,A.收费类别,C.类别,B.名称,B.规格,A.计算单位,B.费用类型,E.名称"
    " Order by A.NO,Decode(A.价格父号,NULL,A.序号,A.价格父号)",
    " Select D.名称,"
    "   Ltrim(To_Char(decode(E.记录状态,2,-1,1)*A.进入统筹金额,'999990.00')) as 进入统筹, "
    "   Ltrim(To_Char(decode(E.记录状态,2,-1,1)*A.统筹报销金额,'999990.00')) as 统筹报销, "
    "   Ltrim(To_Char(A.比例,'999990.00')) as 比例 "
    " From 保险结算计算 A,保险结算记录 B,保险帐户 C,保险费用档 D,病人结帐记录 E "
    " Where E.ID=B.记录ID And B.记录ID=1003 and B.性质=2 And B.险类=697"
    "   And B.病人ID=C.病人ID and C.险类=B.险类 and D.险类=C.险类 and D.中心=C.中心 "
    "   And A.结帐ID=1003and A.档次=D.档次(+) ",
    "select A.在职,A.名称,A.下限,A.上限,B.名称 as 人群名称,B.序号    ,nvl(全额统筹,0) as 全额统筹,nvl(无起付线,0) as 无起付线,"
    "nvl(无封顶线,0) as 无封顶线 from 保险年龄段 A ,保险人群 B where A.险类(+)=B.险类 and A.在职(+)=B.序号 and A.中心(+)=0 "
    "and B.险类=697 Order by A.在职,A.年龄段",
    "select A.药品ID as ID,A.编码,B.通用名称||decode(M.名称,null,'',b.通用名称,'',' 〖'||M.名称||'〗') as 名称,A.规格,A.产地,"
    "A.售价单位 as 单位,D.是否变价,E.名称 剂型 from 药品目录 A,药品信息 B,收费细目 D,药品剂型 E,(Select distinct 药品id,名称 from 药品别名) M ,"
    "(select ID from 药品用途分类 start with ID=12 connect by prior id=上级ID) C "
    "where A.药名ID=B.药名ID and B.剂型=E.编码(+) and d.id=M.药品ID(+) and B.材质分类='西成药' and B.用途分类ID=C.ID"
    "       and D.服务对象<>0 and A.药品ID=D.ID and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))",
    "select A.ID,A.编码,A.名称,A.规格,A.剂型,A.产地,A.单位,A.是否变价,D.价格,'' as 改变方式"
    " ,B.项目编码,B.项目名称,B.附注,B.项目编码 as 原编码,B.是否医保,B.大类ID,1 要求审批,C.编码 as 大类编码,C.名称 as 大类名称 "
    " from (select id,编码,名称,规格,说明 as 产地,计算单位 as 单位,是否变价,'' 剂型 from 收费细目 where 服务对象<>0 and 末级=1 and "
    "(撤档时间 is null or 撤档时间=to_date('3000-01-01','yyyy-mm-dd')) start with 上级ID=12 connect by prior id=上级ID ) A,"
    "保险支付项目 B,保险支付大类 C,"
    "      (select sum(现价) as 价格,收费细目ID from 收费价目 where 执行日期<=sysdate and (终止日期>=sysdate or 终止日期 is null) "
    "group by 收费细目ID Having Sum(现价)>0) D "
    " Where A.ID=B.收费细目ID(+) and B.大类ID=c.id(+)  and B.险类(+)= 697       and A.ID=D.收费细目ID(+)  ",
    "select A.ID,A.编码,A.名称,A.规格,A.剂型,A.产地,A.单位,A.是否变价,D.价格,'' as 改变方式"
    " ,B.项目编码,B.项目名称,B.附注,B.项目编码 as 原编码,B.是否医保,B.大类ID,1 要求审批,C.编码 as 大类编码,C.名称 as 大类名称 "
    " from ( Select A.ID,A.编码,A.名称,A.产地,A.计算单位 AS 单位,是否变价,'' 剂型,A.规格  From 收费项目目录 A,诊疗项目目录 B,材料特性 C "
    " Where A.ID=C.材料ID And B.ID=C.诊疗ID and A.服务对象<>0  and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))"
    " And B.分类ID in         (Select ID From 诊疗分类目录 Start With ID=12 connect by prior ID=上级ID)) A,保险支付项目 B,保险支付大类 C,"
    "      (select sum(现价) as 价格,收费细目ID from 收费价目 where 执行日期<=sysdate and (终止日期>=sysdate or 终止日期 is null) "
    "group by 收费细目ID ) D  Where A.ID=B.收费细目ID(+) and B.大类ID=c.id(+)  and B.险类(+)= 697       and A.ID=D.收费细目ID(+)  ",
    "select distinct A.类别,A.上级ID,A.ID,A.名称  from 收费细目 A,收费别名 B, 保险支付项目  C  where A.ID =B.收费细目ID and A.末级=1 "
    " and upper(A.编码) like 'AB%' and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))  and A.ID=C.收费细目ID"
    " and C.险类(+)=697",
    "select distinct A.类别,A.上级ID,A.ID,A.名称  from 收费细目 A,收费别名 B, 保险支付项目  C  where A.ID =B.收费细目ID and A.末级=1 "
    " and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))  and A.ID=C.收费细目ID(+) and C.险类(+)=697",
    "select '' z,t.id ,t.编码 医院科室编码,t.名称 医院科室名称,z.农合科室编码,z.农合科室名称\r\nfrom  部门表 t,农合科室对应 z\r\n"
    "where (t.撤档时间 is null or t.撤档时间>sysdate) and exists (select 1 from 部门性质说明 c\r\n"
    "      where t.id=c.部门id and c.服务对象<>0 and c.工作性质 in('临床','治疗','手术'))\r\n      and z.id(+)=t.id\r\norder by t.编码,t.名称",
    "select '' 医保更新,'' 操作, o.id 疾病id, o.编码 疾病编码,o.名称 疾病名称,z.id 医保id,z.编码 医保编码,z.名称 医保名称"
    "  from 疾病编码目录 o,(select * from 保险病种 where 险类=697) z"
    "  where o.编码=z.编码(+) and o.名称=z.名称(+) and (o.撤档时间 is null or o.撤档时间>sysdate)",
    // hierarchies
    " Select ID,上级ID,末级,编码,名称,地址,电话,开户银行,帐号,联系人 From 合约单位 Start With 上级ID is NULL Connect by Prior ID=上级ID",
    " select id,上级id,类别,编码,名称 from 收费细目  where 类别<>'5' and 类别<>'6' and 类别<>'7' and 末级 <> 1 "
    " start with 上级ID is null  connect by prior id=上级ID ",
    " select ID,上级ID,DECODE(材质,'西成药',1,'中成药',2,3) AS 类型,编码,名称 from 药品用途分类  start with 上级ID is null connect by prior id=上级ID",
    "select id,编码,名称,规格,说明 as 产地,计算单位 as 单位,是否变价,'' 剂型 from 收费项目目录   where (撤档时间 is null or "
    "撤档时间=to_date('3000-01-01','yyyy-mm-dd'))  and 服务对象<>0 and 分类ID IN (Select ID From 收费分类目录 Start With ID=12Connect By Prior ID=上级ID)",
    "select ID,上级ID,编码,名称,末级 from 收费细目   where 撤档时间 is null or 撤档时间 =to_date('3000-01-01','YYYY-MM-DD') "
    " start with 上级ID is null and 类别='C' connect by prior ID =上级ID",
    // unions, grouping, subqueries
    "Select A.ID,A.记录状态,A.NO,A.收款时间 as 日期,A.结算方式,Nvl(A.金额,0) as 金额 From 病人预交记录 A,("
    "Select NO,Sum(Nvl(A.金额,0)) as 金额 From 病人预交记录 A Where (A.结帐ID Is Null Or A.结帐ID=?) And Nvl(A.金额, 0)<>0 And A.病人ID=?"
    " Group by NO Having Sum(Nvl(A.金额,0))<>0) B Where (A.结帐ID Is Null Or A.结帐ID=?) And Nvl(A.金额,0)<>0"
    " And A.结算方式 Not IN(Select 名称 From 结算方式 Where 性质=5) And A.NO=B.NO And A.病人ID=? Union All"
    " Select 0 as ID,记录状态,NO,收款时间 as 日期,结算方式,Sum(Nvl(金额,0)-Nvl(冲预交,0)) as 金额 From 病人预交记录"
    " Where 记录性质 IN(1,11) And 结帐ID is Not NULL And 结帐ID<>? And Nvl(金额,0)<>Nvl(冲预交,0) And 病人ID=?"
    " Having Sum(Nvl(金额,0)-Nvl(冲预交,0))<>0 Group by 记录状态,NO,收款时间,结算方式 Order by ID,日期,NO,结算方式",
    " Select A.ID,A.编码,A.名称,'' 规格,decode(B.性质,1,'1-允许',2,'2-排斥','0-不限') 性质,0 排序 from 保险支付大类 A,保险特准项目 B "
    "where A.ID=B.收费细目ID and B.大类=1 and B.病种ID=5 Union  Select A.ID,A.编码,A.名称,A.规格,decode(B.性质,1,'1-允许',2,'2-排斥','0-不限') 性质,"
    "1 排序 from 收费细目 A,保险特准项目 B where A.ID=B.收费细目ID and B.大类=0 and B.病种ID=5 Order by 排序,编码",
    "   Select id, 编码, 名称,简码   From (select id, 编码, 名称, 简码, sum(次数) 次数\r\n  from (select t.id, t.编码, t.名称, t.简码, count(*) 次数\r\n"
    "          from 保险结算记录 z, 保险病种 t\r\n         where z.险类 = 697\r\n           and z.病种id = t.id\r\n"
    "         group by t.id, t.编码, t.名称, t.简码\r\n        union\r\n        select z.id,z.编码,z.名称,z.简码,1\r\n"
    "        from 保险病种 z\r\n        where z.险类=697 and z.类别='1'\r\n        )\r\n group by id, 编码, 名称, 简码\r\n order by 次数 desc)"
    " where 编码 like '%'||?||'%' or 名称 like '%'||?||'%' or 简码 like '%'||?||'%'",
    "select wm_concat(x) x\r\nfrom(\r\nSelect distinct z.名称 x\r\n  From 病人诊断记录 t,疾病编码目录 z,\r\n"
    "  (select max(病人id) 病人id,max(主页id) 主页id from 病案主页 where 病人id=1) U\r\n Where t.诊断类型 In (3, 13)\r\n"
    "   And t.病人id=U.病人id  and t.主页id=u.主页id\r\n   and t.疾病id=z.id)",
    "Select nvl(a.是否上传,0) 是否上传, a.病人id,a.主页id, a.Id As 项目id, a.收费细目id, d.名称 As 收费名称, a.标准单价 价格, a.数次 *nvl(a.付数,1) As 数量,"
    "    a.实收金额 金额, c.名称 As 开单部门, a.开单人 医生, To_Char(a.发生时间, 'yyyy-mm-dd') As 发生时间, a.计算单位,a.no,a.序号 "
    "From 住院费用记录 a,部门表 c,收费项目目录 d Where Nvl(a.是否上传, 0) = 0 And Nvl(a.实收金额, 0) <> 0 And a.记录状态 ! = 0 And a.记帐费用 ! = 0 And "
    "    a.门诊标志 ! = 4 /*and nvl(a.婴儿费,0)=0 */ and a.附加标志<>9  And a.开单部门id = c.Id And a.收费细目id = d.Id "
    "    And a.病人id = 1 And a.主页id = 2Order By a.Id",
    "Select t.病人id,t.No 单据号,k.名称 费用名称,t.数次 数量,t.计算单位 计算单位,ltrim(to_char(t.实收金额,'9999999990.00')) 金额,"
    "t.开单人,t.发生时间,t.姓名,t.性别  From 门诊费用记录 t,收费细目 k Where t.结帐id in ('12','13') And k.ID=t.收费细目id and "
    "t.记录状态=1 and t.记录性质=1 and t.实收金额<>0 and t.门诊标志=1  /*And to_char(Sysdate,'yyyy')=to_char(t.发生时间,'yyyy')*/ ",
    "Select 编码 As 项目编码,名称 As 项目名称,名称 As 项目别名,\r\n(Case 类别 When '5' Then 1 When '6' Then 2 When '7' Then 21 When 'J' Then 3 "
    "When 'E' Then 4 When 'R' Then 5 When 'H' Then 6 When 'F' Then 7 When 'L' Then 8 When 'K' Then 9 When 'C' Then 10 When 'D' Then 11 "
    "When 'G' Then 18 Else 20 End ) As 医保类型,\r\nnvl(计算单位,'次') As 单位,规格,\r\n(Case When 类别 In ('5','6','7') Then 0 Else 1 End ) As 药品标志\r\n"
    "From 收费项目目录\r\nWhere Id=1234",
    "Select e.Id, e.编码, e.名称, e.规格, '' 剂型, '' 产地, '' 单位, e.是否变价 是否变价, f.现价 价格, '' As 改变方式, '' 项目编码,\r\n"
    "            '' 项目名称, '' 附注, '' 原编码, '' 是否医保, '' 大类id, 0 要求审批, '' 大类编码, '' 大类名称\r\nFrom 收费细目 e,收费价目 f\r\n"
    "Where (e.撤档时间 > Sysdate Or e.撤档时间 Is Null) And e.服务对象 <> 0 And Not Exists\r\n (Select 1 From 保险支付项目 c Where c.收费细目id = e.Id And c.险类=697)\r\n"
    "  And f.收费细目id=e.Id And f.执行日期<Sysdate  And (f.终止日期 > Sysdate or f.终止日期 is null)  and  f.现价>0",
    "Select Distinct Rownum as 序号, A.ID,A.编码,B.名称,B.简码,A.类别,A.规格    FROM 收费细目 A,收费别名 B WHERE A.ID=B.收费细目ID ",
    "   Select rownum id,z.*    From 农合科室代码 z where z.名称 like '内%' or z.简码 like 'NK%' ",
    "Select 1 From 保险项目 Where 险类=697 And Rownum<2",
    "select t.诊断描述 from  病人诊断记录  t\r\nwhere t.诊断类型 in(1,2,11,12)  and t.病人id=53 and rownum<2 order by t.记录日期 desc",
    "Select 版本号 From kvSystems Where Floor(编号/100)=1",
    "select Kv_Getyears(年龄) from 病人信息 where 病人id=1",
    " select ID ,编码 as 医保编码,名称 as 医保名称  From 保险病种 where 编码 like '%' || ? || '%' or 名称  like '%' || ? || '%' or "
    "kvSpellCode(名称)  like '%' || ? || '%'",
    "select P.*,D.编码 as 部门编码,D.名称 as 部门名称,M.部门ID,u.用户名  from 上机人员表 U,人员表 P,部门表 D,部门人员 M "
    " Where U.人员id = P.id And P.ID=M.人员ID and  M.缺省=1 and M.部门id = D.id and U.用户名=user",
    "Select Sysdate as Today From 号码控制表 Where 项目序号=1",
    "select t.编号,t.名称 from kvtools.kvreports t,kvtools.kvrptputs z where   t.id=z.报表id and z.程序id=1604 and "
    "t.发布时间 is not null and t.系统 is null",
    "Select C.ID 收费细目ID,B.类别 收费类别,C.编码 项目编码,C.名称 项目名称, DECODE(C.规格,'┆','',C.规格) AS 规格,C.建档时间 From "
    "(Select ID From 收费细目 Minus Select 收费细目ID From 保险支付项目 Where 险类=697) U,收费细目 C,收费类别 B Where U.ID=C.ID And "
    "B.编码=C.类别 And (C.撤档时间 Is NULL Or to_char(C.撤档时间,'yyyy-MM-dd')='3000-01-01') Order By C.类别,C.编码",
    "select id,名称,编码 from 保险病种 t /*where t.id >12000 order by id asc*/ ",
    "Select b.his流水号,b.ic卡信息,nvl(c.疾病ID,1) As 疾病ID  ,nvl(c.诊断描述,'上呼吸道感染') As 疾病名称,d.名称 As 科室名称,a.住院医师,"
    "a.入院病床,a.登记人,a.入院日期,a.出院日期\r\nFrom 病案主页 a\r\nJoin 就诊登记记录 b On a.病人ID=b.病人ID And a.主页ID=b.主页ID\r\n"
    "Left Join (Select * From 病人诊断记录 Where 病人ID=1 And 主页ID=2 and 诊断描述 is not null) c On a.病人ID=c.病人ID And a.主页ID=c.主页ID\r\n"
    "Join 部门表  d On a.出院科室ID=d.Id\r\nWhere a.病人ID=1 And a.主页ID=2 And b.险类=697",
    "Select * From 保险帐户 Where 医保号='' And 险类=697",
    "Select A.*,B.医保号 From 病人信息 A,(Select * From 保险帐户 Where 险类=697) B Where A.病人ID=B.病人ID(+) and A.病人ID=1",
    "insert into tvqx_门诊结算数据 values (1001,'',-0.02,'x|y||z')",
    "Select * From 号码控制表 Where 项目序号=1",
    // changes
    "update 保险病种 y set y.类别='1'\r\nwhere y.险类=697 and  exists(\r\nselect 1 from\r\n(select distinct z.id,z.编码,z.名称\r\n"
    "from 病人诊断记录 t,疾病编码目录 z\r\nwhere t.主页id is not null and z.id=t.疾病id\r\n      and t.记录日期>sysdate-365) q where q.编码=y.编码 or q.名称=y.名称)",
    "update 保险病种 set 类别=null where 险类=697",
    "Delete From 保险参数 t Where t.险类=697 And t.参数名='误差费'",
    "commit",
};

// For every statement the test translates the text, builds a schema just complete enough for
// SQLite to prepare the result, and prepares it. The statements are never stepped, so only names,
// syntax and function argument counts are checked. A translation error or an unexpected prepare
// error fails that statement while the loop goes on to the next.
TEST(OracleHostStatements, TranslateIntoSqlThatSqliteParses)
{
    NoHost host;
    // Each statement gets a fresh in-memory database. Tables made for one statement, whose columns
    // are that statement's words, therefore never meet a later statement that would need other
    // columns.
    for (const char* text : kStatements) {
        SCOPED_TRACE(text);
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        // Functions must be registered before prepare, because SQLite rejects a call to an unknown
        // function while preparing; the host object is handed over for the registered functions to
        // consult.
        kv::oracle::registerFunctions(db, &host);
        // Attaching a second empty database under the name kvtools makes schema-qualified names
        // resolvable. The error then reads "no such table: kvtools.kvreports", and the table is
        // created inside that schema.
        sqlite3_exec(db, "ATTACH ':memory:' AS kvtools", nullptr, nullptr, nullptr);
        // Captures nothing, so it converts to the plain function pointer sqlite3_create_function
        // expects. It returns its one argument unchanged, which is enough because the statements
        // are only prepared.
        auto identity = [](sqlite3_context* c, int, sqlite3_value** a) { sqlite3_result_value(c, a[0]); };
        // Declared with exactly one argument, matching how the statements call Kv_Getyears and
        // kvSpellCode; a call with any other argument count would fail to prepare.
        sqlite3_create_function(db, "Kv_Getyears", 1, SQLITE_UTF8, nullptr, identity, nullptr, nullptr);
        sqlite3_create_function(db, "kvSpellCode", 1, SQLITE_UTF8, nullptr, identity, nullptr, nullptr);
        // Closes the connection whenever the iteration ends: at the end of the body, at either
        // continue, or when a failed ASSERT_EQ returns from the test.
        struct Closer { sqlite3* d; ~Closer() { sqlite3_close(d); } } closer{db};
        kv::oracle::Translated t;
        try {
            // Translation gets the text exactly as listed. A kv::Error is reported with its
            // description as a non-fatal failure, and the loop moves on to the next statement,
            // since there is no SQL to prepare.
            t = kv::oracle::translate(QString::fromUtf8(text));
        } catch (const kv::Error& e) {
            ADD_FAILURE() << e.description().toStdString();
            continue;
        }
        // A COMMIT has no tables or columns to resolve, so nothing is prepared for it.
        if (t.kind == kv::oracle::StatementKind::Commit) continue;
        // Every Word token of the original statement, aliases included, goes into one column list
        // that each created table receives. That way the column names written in the statement
        // resolve whichever table they are looked up in.
        QStringList columns;
        QSet<QString> seen;
        for (const kv::oracle::Token& tok : kv::oracle::tokenize(QString::fromUtf8(text))) {
            // Words are compared lowercased because SQLite treats column names case-insensitively
            // and would refuse a CREATE TABLE listing both ID and id; the first spelling seen is
            // kept.
            if (tok.kind == kv::oracle::Token::Word && !seen.contains(tok.text.toLower())) {
                seen.insert(tok.text.toLower());
                // Double quotes make each word a quoted identifier, so SQL keywords such as select
                // or from, and non-ASCII names, are accepted as column names.
                columns << QLatin1Char('"') + tok.text + QLatin1Char('"');
            }
        }
        // Hold the last prepare's result code and error message for the check after the loop.
        std::string msg;
        int rc = SQLITE_OK;
        // Each failed prepare that names a missing table creates that one table and retries. A
        // statement over five unknown tables is therefore prepared six times, the last one
        // succeeding. The loop stops at the first other error or after twenty rounds, leaving rc
        // and msg from the last prepare.
        for (int attempt = 0; attempt < 20; ++attempt) {
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(db, t.sql.c_str(), -1, &st, nullptr);
            msg = sqlite3_errmsg(db);
            // finalize accepts the null statement left by a failed prepare, so it runs
            // unconditionally.
            sqlite3_finalize(st);
            const std::string prefix = "no such table: ";
            // rfind at position 0 is a starts-with test; only a missing-table message leads to
            // creating another table.
            if (rc == SQLITE_OK || msg.rfind(prefix, 0) != 0) break;
            // The table name is the rest of the message after the prefix, exactly as SQLite wrote
            // it.
            const QString table = QString::fromStdString(msg.substr(prefix.size()));
            // A name containing a dot is schema-qualified, such as kvtools.kvrptputs, and is used
            // unquoted so the table lands in the attached schema. Any other name is quoted.
            // Quoting the dotted name whole would instead create a main-schema table whose name
            // contains a dot.
            const QString create = QStringLiteral("CREATE TABLE %1 (%2)")
                                       .arg(table.contains(QLatin1Char('.')) ? table : QLatin1Char('"') + table + QLatin1Char('"'),
                                            columns.join(QLatin1Char(',')));
            // ASSERT_EQ returns from the whole test on failure. A table that cannot be created
            // therefore ends all remaining statements rather than looping on the same error.
            ASSERT_EQ(sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        }
        // Only two leftovers are accepted: an unqualified column found in more than one created
        // table, since every table gets the same columns, and an unmatched ORDER BY term. Any
        // other message, including a table still missing after twenty rounds, fails and prints the
        // message with the translated SQL.
        if (rc != SQLITE_OK) {
            EXPECT_TRUE(msg.rfind("ambiguous column name", 0) == 0
                        || msg.find("ORDER BY term does not match any column") != std::string::npos)
                << msg << "\n" << t.sql;
        }
    }
}

}  // namespace
