// The host database's tables, views and indexes as native SQL.
//
// Type declarations follow the host's Oracle types so that the engine keeps
// Oracle's comparisons: NUMBER / INTEGER columns have numeric affinity (a
// quoted number compared with or written into them becomes a number), texts
// are VARCHAR2, dates are DATE columns holding "yyyy-MM-dd HH:mm:ss" text.
// Amounts are NUMBER(16,5).
#include "schema.h"

namespace kv::hostschema {

// Returns a static raw string literal, so the pointer stays valid for the program's life and needs
// no freeing. The text holds many semicolon-separated statements, all plain CREATE without IF NOT
// EXISTS, so running it against a database that already has these tables fails at the first one.
// Column order is part of the contract: 病人费用记录 is SELECT * UNION ALL over the two fee tables,
// which must keep the same column count and order, and the tvqx tables are filled by INSERT
// without a column list.
const char* mainSchemaSql()
{
    // The engine assigns affinity by name: VARCHAR2 contains CHAR and gets text affinity, while
    // NUMBER and DATE get numeric affinity, so a 'yyyy-MM-dd HH:mm:ss' text, not being a number,
    // stays text. Declared lengths are not enforced by the engine. INTEGER PRIMARY KEY columns
    // alias the rowid and take the next number when written as NULL; other keys do not. The unique
    // index on 保险参数 (险类, 参数名) refuses a second row with the same name even for another 中心.
    return R"SQL(
-- Host system, staff and departments ------------------------------------
CREATE TABLE kvSystems (
  编号 INTEGER PRIMARY KEY,
  名称 VARCHAR2(50),
  版本号 VARCHAR2(20) NOT NULL
);
CREATE TABLE 系统参数表 (
  参数号 INTEGER PRIMARY KEY,
  参数名 VARCHAR2(50),
  参数值 VARCHAR2(200)
);
CREATE TABLE 号码控制表 (
  项目序号 INTEGER PRIMARY KEY,
  最大号码 VARCHAR2(20),
  编号规则 NUMBER(2)
);
CREATE TABLE 上机人员表 (
  人员ID NUMBER(18) NOT NULL,
  用户名 VARCHAR2(30) NOT NULL PRIMARY KEY
);
CREATE TABLE 人员表 (
  ID INTEGER PRIMARY KEY,
  编号 VARCHAR2(20),
  姓名 VARCHAR2(20),
  简码 VARCHAR2(10)
);
CREATE TABLE 部门人员 (
  人员ID NUMBER(18) NOT NULL,
  部门ID NUMBER(18) NOT NULL,
  缺省 NUMBER(1),
  PRIMARY KEY (人员ID, 部门ID)
);
CREATE TABLE 部门表 (
  ID INTEGER PRIMARY KEY,
  编码 VARCHAR2(20),
  名称 VARCHAR2(50),
  撤档时间 DATE
);
CREATE TABLE 部门性质说明 (
  部门ID NUMBER(18) NOT NULL,
  工作性质 VARCHAR2(20) NOT NULL,
  服务对象 NUMBER(1),
  PRIMARY KEY (部门ID, 工作性质)
);
CREATE TABLE 护理等级 (
  序号 INTEGER PRIMARY KEY,
  名称 VARCHAR2(20)
);
CREATE TABLE kv模块权限 (
  用户名 VARCHAR2(30) NOT NULL,
  系统 NUMBER(5) NOT NULL,
  模块 NUMBER(5) NOT NULL,
  权限 VARCHAR2(2000),
  PRIMARY KEY (用户名, 系统, 模块)
);

-- Patients, stays and diagnoses -------------------------------------------
-- 病人ID must stay the first column: a caller takes column 1 of "select *".
CREATE TABLE 病人信息 (
  病人ID INTEGER PRIMARY KEY,
  门诊号 NUMBER(18),
  住院号 NUMBER(18),
  费别 VARCHAR2(20),
  医疗付款方式 VARCHAR2(30),
  姓名 VARCHAR2(64),
  性别 VARCHAR2(4),
  年龄 VARCHAR2(20),
  出生日期 DATE,
  出生地点 VARCHAR2(100),
  身份证号 VARCHAR2(20),
  身份 VARCHAR2(20),
  职业 VARCHAR2(40),
  民族 VARCHAR2(20),
  国籍 VARCHAR2(30),
  学历 VARCHAR2(20),
  婚姻状况 VARCHAR2(10),
  家庭地址 VARCHAR2(100),
  家庭电话 VARCHAR2(20),
  户口邮编 VARCHAR2(10),
  联系人姓名 VARCHAR2(64),
  联系人关系 VARCHAR2(20),
  联系人地址 VARCHAR2(100),
  联系人电话 VARCHAR2(20),
  合同单位ID NUMBER(18),
  工作单位 VARCHAR2(100),
  单位电话 VARCHAR2(20),
  单位邮编 VARCHAR2(10),
  单位开户行 VARCHAR2(50),
  单位帐号 VARCHAR2(50),
  担保人 VARCHAR2(64),
  担保额 NUMBER(16,5),
  险类 NUMBER(5),
  医保号 VARCHAR2(30),
  住院次数 NUMBER(5),
  当前科室ID NUMBER(18),
  当前床号 VARCHAR2(10),
  停用时间 DATE,
  登记时间 DATE
);
CREATE INDEX 病人信息_IX_住院号 ON 病人信息 (住院号);
CREATE INDEX 病人信息_IX_当前科室 ON 病人信息 (当前科室ID);
CREATE INDEX 病人信息_IX_姓名 ON 病人信息 (姓名);

CREATE TABLE 病案主页 (
  病人ID NUMBER(18) NOT NULL,
  主页ID NUMBER(5) NOT NULL,
  险类 NUMBER(5),
  病人类型 VARCHAR2(20),
  入院日期 DATE,
  出院日期 DATE,
  入院科室ID NUMBER(18),
  出院科室ID NUMBER(18),
  当前病区id NUMBER(18),
  门诊医师 VARCHAR2(20),
  住院医师 VARCHAR2(20),
  入院病床 VARCHAR2(10),
  出院病床 VARCHAR2(10),
  护理等级ID NUMBER(3),
  登记人 VARCHAR2(20),
  PRIMARY KEY (病人ID, 主页ID)
);
CREATE INDEX 病案主页_IX_病区 ON 病案主页 (当前病区id);

CREATE TABLE 病人余额 (
  病人ID NUMBER(18) NOT NULL,
  性质 NUMBER(2) NOT NULL,
  费用余额 NUMBER(16,5),
  预交余额 NUMBER(16,5),
  PRIMARY KEY (病人ID, 性质)
);
CREATE TABLE 诊断情况 (
  病人ID NUMBER(18) NOT NULL,
  主页ID NUMBER(5),
  诊断类型 NUMBER(3),
  描述信息 VARCHAR2(200)
);
CREATE INDEX 诊断情况_IX_病人 ON 诊断情况 (病人ID, 主页ID);
CREATE TABLE 病人诊断记录 (
  病人ID NUMBER(18) NOT NULL,
  主页ID NUMBER(5),
  疾病ID NUMBER(18),
  诊断类型 NUMBER(3),
  诊断描述 VARCHAR2(200),
  记录日期 DATE
);
CREATE INDEX 病人诊断记录_IX_病人 ON 病人诊断记录 (病人ID, 主页ID);
CREATE INDEX 病人诊断记录_IX_日期 ON 病人诊断记录 (记录日期);
CREATE TABLE 疾病编码目录 (
  ID INTEGER PRIMARY KEY,
  编码 VARCHAR2(20),
  名称 VARCHAR2(100),
  简码 VARCHAR2(20),
  撤档时间 DATE
);
CREATE INDEX 疾病编码目录_IX_编码 ON 疾病编码目录 (编码);

-- Fees, checkouts, payments -----------------------------------------------
-- Outpatient and inpatient fee lines share one column set; IDs are unique
-- over both tables.  病人费用记录 shows both.
CREATE TABLE 门诊费用记录 (
  ID INTEGER PRIMARY KEY,
  NO VARCHAR2(8),
  序号 NUMBER(5),
  价格父号 NUMBER(5),
  记录性质 NUMBER(2),
  记录状态 NUMBER(2),
  门诊标志 NUMBER(2),
  病人ID NUMBER(18),
  主页ID NUMBER(5),
  标识号 NUMBER(18),
  姓名 VARCHAR2(64),
  性别 VARCHAR2(4),
  年龄 VARCHAR2(20),
  费别 VARCHAR2(20),
  收费类别 VARCHAR2(1),
  收据费目 VARCHAR2(20),
  收费细目ID NUMBER(18),
  计算单位 VARCHAR2(20),
  付数 NUMBER(5),
  数次 NUMBER(16,5),
  标准单价 NUMBER(16,5),
  实收金额 NUMBER(16,5),
  统筹金额 NUMBER(16,5),
  结帐金额 NUMBER(16,5),
  记帐费用 NUMBER(1),
  保险大类ID NUMBER(18),
  保险编码 VARCHAR2(30),
  摘要 VARCHAR2(200),
  是否急诊 NUMBER(1),
  开单部门ID NUMBER(18),
  开单人 VARCHAR2(20),
  执行部门ID NUMBER(18),
  发生时间 DATE,
  登记时间 DATE,
  操作员姓名 VARCHAR2(20),
  实际票号 VARCHAR2(20),
  结帐ID NUMBER(18),
  附加标志 NUMBER(2) DEFAULT 0,
  是否上传 NUMBER(1)
);
CREATE INDEX 门诊费用记录_IX_病人 ON 门诊费用记录 (病人ID);
CREATE INDEX 门诊费用记录_IX_NO ON 门诊费用记录 (NO, 记录性质);
CREATE INDEX 门诊费用记录_IX_结帐 ON 门诊费用记录 (结帐ID);
CREATE INDEX 门诊费用记录_IX_登记 ON 门诊费用记录 (登记时间);

CREATE TABLE 住院费用记录 (
  ID INTEGER PRIMARY KEY,
  NO VARCHAR2(8),
  序号 NUMBER(5),
  价格父号 NUMBER(5),
  记录性质 NUMBER(2),
  记录状态 NUMBER(2),
  门诊标志 NUMBER(2),
  病人ID NUMBER(18),
  主页ID NUMBER(5),
  标识号 NUMBER(18),
  姓名 VARCHAR2(64),
  性别 VARCHAR2(4),
  年龄 VARCHAR2(20),
  费别 VARCHAR2(20),
  收费类别 VARCHAR2(1),
  收据费目 VARCHAR2(20),
  收费细目ID NUMBER(18),
  计算单位 VARCHAR2(20),
  付数 NUMBER(5),
  数次 NUMBER(16,5),
  标准单价 NUMBER(16,5),
  实收金额 NUMBER(16,5),
  统筹金额 NUMBER(16,5),
  结帐金额 NUMBER(16,5),
  记帐费用 NUMBER(1),
  保险大类ID NUMBER(18),
  保险编码 VARCHAR2(30),
  摘要 VARCHAR2(200),
  是否急诊 NUMBER(1),
  开单部门ID NUMBER(18),
  开单人 VARCHAR2(20),
  执行部门ID NUMBER(18),
  发生时间 DATE,
  登记时间 DATE,
  操作员姓名 VARCHAR2(20),
  实际票号 VARCHAR2(20),
  结帐ID NUMBER(18),
  附加标志 NUMBER(2) DEFAULT 0,
  是否上传 NUMBER(1)
);
CREATE INDEX 住院费用记录_IX_病人 ON 住院费用记录 (病人ID, 主页ID);
CREATE INDEX 住院费用记录_IX_NO ON 住院费用记录 (NO, 序号);
CREATE INDEX 住院费用记录_IX_结帐 ON 住院费用记录 (结帐ID);

CREATE VIEW 病人费用记录 AS
  SELECT * FROM 门诊费用记录
  UNION ALL
  SELECT * FROM 住院费用记录;

CREATE TABLE 病人结帐记录 (
  ID INTEGER PRIMARY KEY,
  NO VARCHAR2(8),
  病人ID NUMBER(18),
  主页ID NUMBER(5),
  操作员姓名 VARCHAR2(20),
  收费时间 DATE,
  记录状态 NUMBER(2),
  缴款 NUMBER(16,5),
  找补 NUMBER(16,5)
);
CREATE INDEX 病人结帐记录_IX_病人 ON 病人结帐记录 (病人ID);
CREATE INDEX 病人结帐记录_IX_时间 ON 病人结帐记录 (收费时间);

CREATE TABLE 病人预交记录 (
  ID INTEGER PRIMARY KEY,
  NO VARCHAR2(8),
  病人ID NUMBER(18),
  主页ID NUMBER(5),
  科室ID NUMBER(18),
  记录性质 NUMBER(2),
  记录状态 NUMBER(2),
  结算方式 VARCHAR2(20),
  结算号码 VARCHAR2(30),
  金额 NUMBER(16,5),
  冲预交 NUMBER(16,5),
  结帐ID NUMBER(18),
  收款时间 DATE,
  操作员姓名 VARCHAR2(20),
  缴款单位 VARCHAR2(100),
  单位开户行 VARCHAR2(50),
  单位帐号 VARCHAR2(50)
);
CREATE INDEX 病人预交记录_IX_病人 ON 病人预交记录 (病人ID, 主页ID);
CREATE INDEX 病人预交记录_IX_结帐 ON 病人预交记录 (结帐ID);
CREATE INDEX 病人预交记录_IX_NO ON 病人预交记录 (NO);
CREATE INDEX 病人预交记录_IX_时间 ON 病人预交记录 (收款时间);

-- No column named 结帐ID here: callers join it with an unqualified 结帐id.
CREATE TABLE 结算方式 (
  编码 VARCHAR2(10),
  名称 VARCHAR2(20) NOT NULL PRIMARY KEY,
  性质 NUMBER(2)
);
CREATE TABLE 结算方式应用 (
  应用场合 VARCHAR2(20) NOT NULL,
  结算方式 VARCHAR2(20) NOT NULL,
  缺省标志 NUMBER(1),
  PRIMARY KEY (应用场合, 结算方式)
);
CREATE TABLE 合约单位 (
  ID INTEGER PRIMARY KEY,
  上级ID NUMBER(18),
  末级 NUMBER(1),
  编码 VARCHAR2(20),
  名称 VARCHAR2(100),
  地址 VARCHAR2(100),
  电话 VARCHAR2(20),
  开户银行 VARCHAR2(50),
  帐号 VARCHAR2(50),
  联系人 VARCHAR2(20)
);
CREATE INDEX 合约单位_IX_上级 ON 合约单位 (上级ID);

-- Charge-item and drug catalogue -----------------------------------------
CREATE TABLE 收费类别 (
  编码 VARCHAR2(1) NOT NULL PRIMARY KEY,
  类别 VARCHAR2(20)
);
CREATE TABLE 收费细目 (
  ID INTEGER PRIMARY KEY,
  上级ID NUMBER(18),
  末级 NUMBER(1),
  类别 VARCHAR2(1),
  编码 VARCHAR2(20),
  名称 VARCHAR2(100),
  规格 VARCHAR2(60),
  说明 VARCHAR2(100),
  计算单位 VARCHAR2(20),
  是否变价 NUMBER(1),
  服务对象 NUMBER(1),
  费用类型 VARCHAR2(20),
  撤档时间 DATE,
  建档时间 DATE
);
CREATE INDEX 收费细目_IX_上级 ON 收费细目 (上级ID);
CREATE INDEX 收费细目_IX_类别 ON 收费细目 (类别, 编码);
CREATE TABLE 收费项目目录 (
  ID INTEGER PRIMARY KEY,
  类别 VARCHAR2(1),
  编码 VARCHAR2(20),
  名称 VARCHAR2(100),
  规格 VARCHAR2(60),
  产地 VARCHAR2(60),
  说明 VARCHAR2(100),
  计算单位 VARCHAR2(20),
  是否变价 NUMBER(1),
  服务对象 NUMBER(1),
  分类ID NUMBER(18),
  撤档时间 DATE
);
CREATE INDEX 收费项目目录_IX_分类 ON 收费项目目录 (分类ID);
CREATE INDEX 收费项目目录_IX_类别 ON 收费项目目录 (类别, 编码);
CREATE TABLE 收费价目 (
  收费细目ID NUMBER(18) NOT NULL,
  现价 NUMBER(16,5),
  执行日期 DATE,
  终止日期 DATE
);
CREATE INDEX 收费价目_IX_细目 ON 收费价目 (收费细目ID, 执行日期);
CREATE TABLE 收费别名 (
  收费细目ID NUMBER(18) NOT NULL,
  名称 VARCHAR2(100),
  简码 VARCHAR2(30)
);
CREATE INDEX 收费别名_IX_细目 ON 收费别名 (收费细目ID);
CREATE INDEX 收费别名_IX_简码 ON 收费别名 (简码);
CREATE TABLE 收费分类目录 (
  ID INTEGER PRIMARY KEY,
  上级ID NUMBER(18),
  编码 VARCHAR2(20),
  名称 VARCHAR2(60)
);
CREATE INDEX 收费分类目录_IX_上级 ON 收费分类目录 (上级ID);
CREATE TABLE 诊疗分类目录 (
  ID INTEGER PRIMARY KEY,
  上级ID NUMBER(18),
  类型 NUMBER(2),
  编码 VARCHAR2(20),
  名称 VARCHAR2(60)
);
CREATE INDEX 诊疗分类目录_IX_上级 ON 诊疗分类目录 (上级ID);
-- Only these columns: the materials statement names 是否变价 unqualified.
CREATE TABLE 诊疗项目目录 (
  ID INTEGER PRIMARY KEY,
  分类ID NUMBER(18)
);
CREATE INDEX 诊疗项目目录_IX_分类 ON 诊疗项目目录 (分类ID);
CREATE TABLE 材料特性 (
  材料ID NUMBER(18) NOT NULL PRIMARY KEY,
  诊疗ID NUMBER(18)
);
CREATE INDEX 材料特性_IX_诊疗 ON 材料特性 (诊疗ID);
CREATE TABLE 药品目录 (
  药品ID INTEGER PRIMARY KEY,
  药名ID NUMBER(18),
  编码 VARCHAR2(20),
  规格 VARCHAR2(60),
  产地 VARCHAR2(60),
  售价单位 VARCHAR2(20),
  撤档时间 DATE
);
CREATE INDEX 药品目录_IX_药名 ON 药品目录 (药名ID);
CREATE TABLE 药品信息 (
  药名ID INTEGER PRIMARY KEY,
  通用名称 VARCHAR2(100),
  剂型 VARCHAR2(20),
  材质分类 VARCHAR2(20),
  用途分类ID NUMBER(18)
);
CREATE INDEX 药品信息_IX_用途 ON 药品信息 (用途分类ID);
CREATE TABLE 药品特性 (
  药名ID INTEGER PRIMARY KEY,
  药品剂型 VARCHAR2(40)
);
CREATE TABLE 药品剂型 (
  编码 VARCHAR2(20) NOT NULL PRIMARY KEY,
  名称 VARCHAR2(40)
);
CREATE TABLE 药品别名 (
  药品ID NUMBER(18) NOT NULL,
  名称 VARCHAR2(100)
);
CREATE INDEX 药品别名_IX_药品 ON 药品别名 (药品ID);
CREATE TABLE 药品用途分类 (
  ID INTEGER PRIMARY KEY,
  上级ID NUMBER(18),
  材质 VARCHAR2(20),
  编码 VARCHAR2(20),
  名称 VARCHAR2(60)
);
CREATE INDEX 药品用途分类_IX_上级 ON 药品用途分类 (上级ID);

-- Insurance setup ---------------------------------------------------------
CREATE TABLE 保险类别 (
  序号 INTEGER PRIMARY KEY,
  名称 VARCHAR2(50),
  说明 VARCHAR2(200),
  医院编码 VARCHAR2(100),
  是否固定 NUMBER(1),
  具有中心 NUMBER(1),
  是否禁止 NUMBER(1)
);
CREATE TABLE 保险中心目录 (
  险类 NUMBER(5) NOT NULL,
  序号 NUMBER(5) NOT NULL,
  编码 VARCHAR2(10),
  名称 VARCHAR2(50),
  PRIMARY KEY (险类, 序号)
);
CREATE TABLE 保险人群 (
  险类 NUMBER(5) NOT NULL,
  序号 NUMBER(3) NOT NULL,
  名称 VARCHAR2(20),
  PRIMARY KEY (险类, 序号)
);
CREATE TABLE 保险年龄段 (
  险类 NUMBER(5) NOT NULL,
  中心 NUMBER(5) NOT NULL,
  在职 NUMBER(3) NOT NULL,
  年龄段 NUMBER(3) NOT NULL,
  名称 VARCHAR2(20),
  下限 NUMBER(3),
  上限 NUMBER(3),
  全额统筹 NUMBER(1),
  无起付线 NUMBER(1),
  无封顶线 NUMBER(1),
  PRIMARY KEY (险类, 中心, 在职, 年龄段)
);
CREATE TABLE 保险费用档 (
  险类 NUMBER(5) NOT NULL,
  中心 NUMBER(5) NOT NULL,
  档次 NUMBER(3) NOT NULL,
  名称 VARCHAR2(20),
  下限 NUMBER(16,5),
  上限 NUMBER(16,5),
  PRIMARY KEY (险类, 中心, 档次)
);
CREATE TABLE 保险参数 (
  险类 NUMBER(5) NOT NULL,
  中心 NUMBER(5),
  参数名 VARCHAR2(50) NOT NULL,
  参数值 VARCHAR2(500),
  是否固定 NUMBER(1),
  序号 NUMBER(5)
);
CREATE UNIQUE INDEX 保险参数_UQ_名称 ON 保险参数 (险类, 参数名);

-- Insured accounts, registrations and settlements -------------------------
CREATE TABLE 保险帐户 (
  病人ID NUMBER(18) NOT NULL,
  险类 NUMBER(5) NOT NULL,
  中心 NUMBER(5),
  卡号 VARCHAR2(30),
  医保号 VARCHAR2(30),
  密码 VARCHAR2(30),
  顺序号 VARCHAR2(30),
  人员身份 VARCHAR2(30),
  单位编码 VARCHAR2(30),
  退休证号 VARCHAR2(30),
  帐户余额 NUMBER(16,5),
  当前状态 NUMBER(2),
  病种ID NUMBER(18),
  在职 NUMBER(3),
  就诊时间 DATE,
  年龄 NUMBER(3),
  扩展12 NUMBER(16,5),
  扩展16 VARCHAR2(100),
  PRIMARY KEY (病人ID, 险类)
);
CREATE INDEX 保险帐户_IX_医保号 ON 保险帐户 (医保号);
CREATE INDEX 保险帐户_IX_就诊 ON 保险帐户 (险类, 就诊时间);
CREATE TABLE 帐户年度信息 (
  险类 NUMBER(5) NOT NULL,
  病人ID NUMBER(18) NOT NULL,
  年度 NUMBER(4) NOT NULL,
  住院次数累计 NUMBER(5),
  帐户增加累计 NUMBER(16,5),
  帐户支出累计 NUMBER(16,5),
  本次起付线 NUMBER(16,5),
  起付线累计 NUMBER(16,5),
  基本统筹限额 NUMBER(16,5),
  进入统筹累计 NUMBER(16,5),
  统筹报销累计 NUMBER(16,5),
  大额统筹限额 NUMBER(16,5),
  大额统筹累计 NUMBER(16,5),
  封销信息 VARCHAR2(200),
  PRIMARY KEY (病人ID, 险类, 年度)
);
CREATE TABLE 就诊登记记录 (
  险类 NUMBER(5) NOT NULL,
  病人ID NUMBER(18) NOT NULL,
  主页ID NUMBER(5) NOT NULL,
  登记时间 DATE,
  扩展5 NUMBER(16,5),
  扩展6 NUMBER(16,5),
  扩展7 NUMBER(16,5),
  病种ID NUMBER(18),
  慢病病种 VARCHAR2(200),
  扩展10 VARCHAR2(100),
  IC卡信息 VARCHAR2(200),
  HIS流水号 VARCHAR2(50),
  PRIMARY KEY (险类, 病人ID, 主页ID)
);
-- One row per settlement and per reversal; 记录ID repeats, the rowid is the
-- row's identity.
CREATE TABLE 保险结算记录 (
  性质 NUMBER(2),
  记录ID NUMBER(18),
  险类 NUMBER(5),
  病人ID NUMBER(18),
  年度 NUMBER(4),
  扩展6 NUMBER(16,5),
  扩展7 NUMBER(16,5),
  扩展8 NUMBER(16,5),
  扩展9 NUMBER(16,5),
  扩展10 NUMBER(16,5),
  外伤 NUMBER(1),
  起付线 NUMBER(16,5),
  实际起付线 NUMBER(16,5),
  发生费用金额 NUMBER(16,5),
  全自付金额 NUMBER(16,5),
  首先自付金额 NUMBER(16,5),
  进入统筹金额 NUMBER(16,5),
  统筹报销金额 NUMBER(16,5),
  大病自付金额 NUMBER(16,5),
  超限自付金额 NUMBER(16,5),
  个人帐户支付 NUMBER(16,5),
  支付顺序号 VARCHAR2(50),
  主页ID NUMBER(5),
  扩展24 NUMBER(16,5),
  备注 VARCHAR2(200),
  校正 NUMBER(1),
  计算机名 VARCHAR2(64),
  医疗类别 NUMBER(2),
  结算附加 VARCHAR2(200),
  病种ID NUMBER(18),
  慢病病种 VARCHAR2(200),
  结算时间 DATE,
  冲销ID NUMBER(18)
);
CREATE INDEX 保险结算记录_IX_记录 ON 保险结算记录 (记录ID, 性质);
CREATE INDEX 保险结算记录_IX_病人 ON 保险结算记录 (险类, 病人ID);
CREATE INDEX 保险结算记录_IX_时间 ON 保险结算记录 (结算时间);
CREATE TABLE 保险结算计算 (
  结帐ID NUMBER(18) NOT NULL,
  档次 NUMBER(3) NOT NULL,
  进入统筹金额 NUMBER(16,5),
  统筹报销金额 NUMBER(16,5),
  比例 NUMBER(16,5),
  PRIMARY KEY (结帐ID, 档次)
);
CREATE TABLE 医保核对表 (
  结帐ID NUMBER(18) NOT NULL,
  结算方式 VARCHAR2(20) NOT NULL,
  金额 NUMBER(16,5),
  PRIMARY KEY (结帐ID, 结算方式)
);

-- Item catalogue and matching ---------------------------------------------
CREATE TABLE 保险支付大类 (
  ID INTEGER PRIMARY KEY,
  险类 NUMBER(5),
  编码 VARCHAR2(6),
  名称 VARCHAR2(40),
  简码 VARCHAR2(10)
);
CREATE INDEX 保险支付大类_IX_险类 ON 保险支付大类 (险类, 编码);
CREATE TABLE 保险项目 (
  险类 NUMBER(5) NOT NULL,
  编码 VARCHAR2(20) NOT NULL,
  名称 VARCHAR2(40),
  简码 VARCHAR2(10),
  大类编码 VARCHAR2(6),
  附注 VARCHAR2(500),
  PRIMARY KEY (险类, 编码)
);
CREATE INDEX 保险项目_IX_简码 ON 保险项目 (险类, 简码);
CREATE TABLE 保险支付项目 (
  收费细目ID NUMBER(18) NOT NULL,
  险类 NUMBER(5) NOT NULL,
  大类ID NUMBER(18),
  项目编码 VARCHAR2(20),
  项目名称 VARCHAR2(100),
  附注 VARCHAR2(500),
  是否医保 NUMBER(1),
  要求审批 NUMBER(1),
  PRIMARY KEY (收费细目ID, 险类)
);
CREATE INDEX 保险支付项目_IX_险类 ON 保险支付项目 (险类, 项目编码);
CREATE TABLE 医保对照类别 (
  险类 NUMBER(5) NOT NULL,
  编码 NUMBER(3) NOT NULL,
  名称 VARCHAR2(40),
  PRIMARY KEY (险类, 编码)
);
CREATE TABLE 医保对照明细 (
  险类 NUMBER(5) NOT NULL,
  收费细目ID NUMBER(18) NOT NULL,
  类别 NUMBER(3),
  项目编码 VARCHAR2(20) NOT NULL,
  说明 VARCHAR2(200),
  PRIMARY KEY (险类, 收费细目ID, 项目编码)
);

-- Disease catalogue and matching ------------------------------------------
CREATE TABLE 保险病种 (
  ID INTEGER PRIMARY KEY,
  险类 NUMBER(5),
  编码 VARCHAR2(20),
  名称 VARCHAR2(100),
  简码 VARCHAR2(20),
  类别 NUMBER(2),
  特殊封顶线 NUMBER(1),
  封顶线金额 NUMBER(16,5)
);
CREATE INDEX 保险病种_IX_险类 ON 保险病种 (险类, 编码, 名称);
CREATE TABLE 保险特准项目 (
  病种ID NUMBER(18) NOT NULL,
  收费细目ID NUMBER(18) NOT NULL,
  大类 NUMBER(1) NOT NULL,
  性质 NUMBER(2),
  PRIMARY KEY (病种ID, 大类, 收费细目ID)
);
CREATE TABLE 疾病病种对应 (
  险类 NUMBER(5) NOT NULL,
  疾病ID NUMBER(18) NOT NULL,
  病种ID NUMBER(18),
  PRIMARY KEY (险类, 疾病ID)
);
CREATE INDEX 疾病病种对应_IX_病种 ON 疾病病种对应 (病种ID);
CREATE TABLE 医保对照日志 (
  险类 NUMBER(5),
  HisID NUMBER(18),
  医保ID NUMBER(18),
  日期 DATE,
  操作 VARCHAR2(10),
  日志类别 VARCHAR2(20)
);
CREATE INDEX 医保对照日志_IX_险类 ON 医保对照日志 (险类, 操作, HisID);
CREATE TABLE 常用疾病 (
  疾病ID INTEGER PRIMARY KEY,
  累计 NUMBER(18),
  名称 VARCHAR2(100)
);

-- Print data (written by INSERT without a column list) --------------------
CREATE TABLE tvqx_门诊结算数据 (
  结帐ID NUMBER(18),
  病人ID NUMBER(18),
  字段1 VARCHAR2(200), 字段2 VARCHAR2(200), 字段3 VARCHAR2(200), 字段4 VARCHAR2(200),
  字段5 VARCHAR2(200), 字段6 VARCHAR2(200), 字段7 VARCHAR2(200), 字段8 VARCHAR2(200),
  字段9 VARCHAR2(200), 字段10 VARCHAR2(200), 字段11 VARCHAR2(200), 字段12 VARCHAR2(200),
  字段13 VARCHAR2(200), 字段14 VARCHAR2(200), 字段15 VARCHAR2(200), 字段16 VARCHAR2(200),
  字段17 VARCHAR2(200), 字段18 VARCHAR2(200), 字段19 VARCHAR2(200)
);
CREATE INDEX tvqx_门诊结算数据_IX_结帐 ON tvqx_门诊结算数据 (结帐ID);
CREATE TABLE tvqx_住院结算数据 (
  结帐ID NUMBER(18),
  病人ID NUMBER(18),
  主页ID NUMBER(5),
  字段1 VARCHAR2(200), 字段2 VARCHAR2(200), 字段3 VARCHAR2(200), 字段4 VARCHAR2(200),
  字段5 VARCHAR2(200), 字段6 VARCHAR2(200), 字段7 VARCHAR2(200), 字段8 VARCHAR2(200),
  字段9 VARCHAR2(200), 字段10 VARCHAR2(200), 字段11 VARCHAR2(200), 字段12 VARCHAR2(200),
  字段13 VARCHAR2(200), 字段14 VARCHAR2(200), 字段15 VARCHAR2(200), 字段16 VARCHAR2(200),
  字段17 VARCHAR2(200), 字段18 VARCHAR2(200), 字段19 VARCHAR2(200)
);
CREATE INDEX tvqx_住院结算数据_IX_结帐 ON tvqx_住院结算数据 (结帐ID);

-- Rural scheme ------------------------------------------------------------
CREATE TABLE 农合基本信息 (
  病人ID NUMBER(18) NOT NULL,
  主页ID NUMBER(5) NOT NULL,
  姓名 VARCHAR2(64),
  医疗证号 VARCHAR2(30),
  卡号 VARCHAR2(30),
  个人编号 VARCHAR2(30),
  家庭编码 VARCHAR2(30),
  户主姓名 VARCHAR2(64),
  身份证号 VARCHAR2(20),
  性别 VARCHAR2(4),
  地址 VARCHAR2(100),
  停用标识 NUMBER(2),
  出生日期 DATE,
  备用字段1 NUMBER(5),
  备用字段2 VARCHAR2(200),
  PRIMARY KEY (病人ID, 主页ID)
);
CREATE TABLE 农合费用信息 (
  病人ID NUMBER(18) NOT NULL,
  主页ID NUMBER(5) NOT NULL
);
CREATE INDEX 农合费用信息_IX_病人 ON 农合费用信息 (病人ID, 主页ID);
-- A department may hold several rows (the mapping window replaces them all).
CREATE TABLE 农合科室对应 (
  id NUMBER(18) NOT NULL,
  农合科室编码 VARCHAR2(20),
  农合科室名称 VARCHAR2(50)
);
CREATE INDEX 农合科室对应_IX_ID ON 农合科室对应 (id);
-- No column named id: the list selects "rownum id, z.*".
CREATE TABLE 农合科室代码 (
  代码 VARCHAR2(20) NOT NULL PRIMARY KEY,
  名称 VARCHAR2(50),
  简码 VARCHAR2(20)
);
)SQL";
}

// Every table is qualified with kvtools, so a database of that name must be attached to the
// connection before this runs. IF NOT EXISTS lets it run again on a file that already holds them.
// kvrptputs and kvrptdatas refer to kvreports by 报表id with no declared foreign key, so removing a
// report leaves their rows behind unless they are deleted too.
const char* kvtoolsSchemaSql()
{
    return R"SQL(
CREATE TABLE IF NOT EXISTS kvtools.kvreports (
  id INTEGER PRIMARY KEY,
  编号 VARCHAR2(30),
  名称 VARCHAR2(100),
  发布时间 DATE,
  系统 NUMBER(5)
);
CREATE TABLE IF NOT EXISTS kvtools.kvrptputs (
  报表id NUMBER(18) NOT NULL,
  程序id NUMBER(5) NOT NULL,
  PRIMARY KEY (报表id, 程序id)
);
-- The parts of a report, in 序号 order: 种类 1 heading lines from a one-row
-- statement, 2 a table; 合计列 names the columns given a total line.
CREATE TABLE IF NOT EXISTS kvtools.kvrptdatas (
  报表id NUMBER(18) NOT NULL,
  序号 NUMBER(5) NOT NULL,
  种类 NUMBER(1) NOT NULL,
  内容 VARCHAR2(4000) NOT NULL,
  合计列 VARCHAR2(200),
  PRIMARY KEY (报表id, 序号)
);
)SQL";
}

// Tables added since the first schema: created in a database file made
// before them too.
const char* addedSchemaSql()
{
    // IF NOT EXISTS creates only the tables a file lacks and leaves an existing one untouched, so
    // a changed column list here never reaches a file that already has that table. The primary key
    // on 医保调用占用 (对象类别, 对象) makes a second insert for the same object fail while the first row
    // stands. 时间 VARCHAR2(19) exactly fits a 'yyyy-MM-dd HH:mm:ss' text of 19 characters.
    return R"SQL(
-- The rural scheme's clearings of a stay's uploaded details: 次数 moves
-- when a clearing begins (before the scheme is asked) and again when the
-- stay's marks are reset, so that a fee-upload batch sent before can tell
-- that the scheme may no longer hold its lines.
CREATE TABLE IF NOT EXISTS 农合清空记录 (
  病人ID NUMBER(18) NOT NULL,
  主页ID NUMBER(5) NOT NULL,
  次数 NUMBER(18) NOT NULL,
  PRIMARY KEY (病人ID, 主页ID)
);
-- Claims on an object while a desk's remote call about it stands (an
-- item's match, a class's disease-match batch): one row per object, naming
-- the claiming process (machine, process ID, its start in milliseconds
-- since 1970) and the time of the claim; 令牌 tells one attempt's claim
-- from another's.  Written and removed in short units.
CREATE TABLE IF NOT EXISTS 医保调用占用 (
  对象类别 VARCHAR2(40) NOT NULL,
  对象 VARCHAR2(200) NOT NULL,
  主机 VARCHAR2(100),
  进程 NUMBER(18),
  进程启动 VARCHAR2(20),
  时间 VARCHAR2(19) NOT NULL,
  令牌 VARCHAR2(40) NOT NULL,
  PRIMARY KEY (对象类别, 对象)
);
-- The calls whose outcome a business log holds open, for every machine
-- (a settlement, a reversal, an admission or its cancel, the rural
-- clearing and test upload): the entry's ID in its log, the object (for an
-- outpatient settlement also its bills' No, comma-separated), the call and
-- its serial, the log's machine and folder and the writing process, its
-- state (结果不明, 已受理待写入, 人工核对), whether it replied, and the time
-- by the database's clock; 核对 names who closed it by hand.  Written and
-- removed in short units; never a claim.
CREATE TABLE IF NOT EXISTS 医保交易待核 (
  业务日志项 VARCHAR2(80) NOT NULL,
  对象类别 VARCHAR2(40) NOT NULL,
  对象 VARCHAR2(200) NOT NULL,
  交易 VARCHAR2(40) NOT NULL,
  结帐ID NUMBER(18),
  病人ID NUMBER(18),
  主页ID NUMBER(18),
  票据 VARCHAR2(4000),
  流水号 VARCHAR2(100),
  主机 VARCHAR2(100),
  日志 VARCHAR2(1000),
  进程 NUMBER(18),
  进程启动 VARCHAR2(20),
  状态 VARCHAR2(20) NOT NULL,
  已应答 VARCHAR2(1) NOT NULL,
  时间 VARCHAR2(19) NOT NULL,
  核对 VARCHAR2(1000),
  PRIMARY KEY (业务日志项)
);
)SQL";
}

}  // namespace kv::hostschema
