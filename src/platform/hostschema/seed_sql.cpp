// The rows every installation needs: host version and parameters, the
// operator and departments, settlement methods, insurance class 697 with its
// setup, a small charge catalogue and the insurance catalogue.
//
// Placeholders replaced before the script runs (server clock at seeding):
//   {NOW} {TODAY} {YESTERDAY}  date-time texts
//   {USER}                     the connection's database user, upper case
#include "seed_sql.h"

namespace kv::hostschema {

// Returns a pointer to one static raw string literal, so it stays valid for the whole run and
// needs no freeing. The text cannot run as it stands: every {NOW}, {TODAY}, {YESTERDAY} and {USER}
// must be replaced first. The script also calls kvSpellCode and writes to tables in the kvtools
// schema, so that function and that schema must both be available on the connection before it
// runs.
const char* seedSql()
{
    // The statements run in order, and the order matters. The settlement-method uses read 结算方式, so
    // they must follow its insert. Its cross join of two occasions with the nine methods whose 性质
    // is 1 to 4 (09 is excluded) gives 18 rows, and 现金 is the default in each occasion. The report
    // rows are written with INSERT OR REPLACE, and their parts are deleted before being inserted,
    // so running the script again against a shared kvtools store replaces those rows rather than
    // doubling them.
    return R"SQL(
INSERT INTO kvSystems (编号, 名称, 版本号) VALUES (100, '医院信息系统', '10.20.0');

INSERT INTO 系统参数表 (参数号, 参数名, 参数值) VALUES
  (9, '金额位数', '2'),
  (14, '分币方式', '0'),
  (101, '缺省结算方式', '现金');

INSERT INTO 号码控制表 (项目序号, 最大号码, 编号规则) VALUES
  (1, '1', NULL),
  (14, NULL, 1);

INSERT INTO 人员表 (ID, 编号, 姓名, 简码) VALUES (1, '001', '操作员', 'CZY');
INSERT INTO 上机人员表 (人员ID, 用户名) VALUES (1, '{USER}');
INSERT INTO 部门人员 (人员ID, 部门ID, 缺省) VALUES (1, 40, 1);

INSERT INTO 部门表 (ID, 编码, 名称, 撤档时间) VALUES
  (10, '01', '内科门诊', NULL),
  (20, '02', '内科', NULL),
  (21, '03', '外科', '3000-01-01 00:00:00'),
  (30, '04', '检验科', NULL),
  (40, '05', '收费处', NULL),
  (50, '06', '旧病区', '{YESTERDAY}');
INSERT INTO 部门性质说明 (部门ID, 工作性质, 服务对象) VALUES
  (10, '临床', 1),
  (20, '临床', 2),
  (21, '手术', 3),
  (30, '治疗', 1),
  (40, '管理', 0),
  (50, '临床', 2);
INSERT INTO 护理等级 (序号, 名称) VALUES (1, '一级护理'), (2, '二级护理'), (3, '三级护理');

-- Privilege strings of the maintenance modules for the operator.  The
-- report store may be a file shared by several databases: its rows are
-- replaced, not duplicated.
INSERT INTO kv模块权限 (用户名, 系统, 模块, 权限) VALUES
  ('{USER}', 100, 1600, '增删改;年龄段;保险费用档;运行参数设置'),
  ('{USER}', 100, 1601, '诊疗项目;药品项目;增删改;设置审批项目;医保项目对照表'),
  ('{USER}', 100, 1602, '增删改'),
  ('{USER}', 100, 1603, '诊疗项目;药品项目;增删改;设置审批项目;医保项目对照表'),
  ('{USER}', 100, 1604, '增删改;医保帐户清单;医保结算汇总'),
  ('{USER}', 100, 1605, '增删改;校正'),
  ('{USER}', 100, 1606, '增删改'),
  ('{USER}', 100, 1607, '增删改;SQL查询;Web服务测试');

INSERT OR REPLACE INTO kvtools.kvreports (id, 编号, 名称, 发布时间, 系统) VALUES
  (1, 'KV1_REPORT_1604_1', '医保帐户清单', '{YESTERDAY}', NULL),
  (2, 'KV1_REPORT_1604_2', '医保结算汇总', '{YESTERDAY}', NULL),
  (3, 'KV1_REPORT_1603_1', '医保项目对照表', '{YESTERDAY}', NULL),
  (4, 'KV1_INSIDE_1604', '医保结算单', NULL, NULL),
  (5, 'KV1_INSIDE_1605', '医保结算记录单', NULL, NULL);
INSERT OR REPLACE INTO kvtools.kvrptputs (报表id, 程序id) VALUES (1, 1604), (2, 1604), (3, 1603), (4, 1604), (5, 1605);
-- The reports' parts: statements in the host's dialect, [name] markers bound
-- to the conditions the windows pass.
DELETE FROM kvtools.kvrptdatas WHERE 报表id IN (1, 2, 3, 4, 5);
INSERT INTO kvtools.kvrptdatas (报表id, 序号, 种类, 内容, 合计列) VALUES
  (1, 1, 2, 'select b.医保号,a.姓名,a.性别,b.卡号,b.人员身份,b.帐户余额 from 保险帐户 b,病人信息 a where a.病人ID=b.病人ID and (b.病人ID=[病人ID] or [病人ID] is null) order by b.医保号', '帐户余额'),
  (2, 1, 1, 'select a.姓名,a.住院号 from 病人信息 a where a.病人ID=[病人ID]', NULL),
  (2, 2, 2, 'select t.记录ID as 结帐ID,to_char(t.结算时间,''yyyy-mm-dd'') as 结算日期,t.发生费用金额,t.统筹报销金额,t.个人帐户支付 from 保险结算记录 t where t.病人ID=[病人ID] and (t.主页ID=[主页ID] or [主页ID] is null) and (t.记录ID=[结帐ID] or nvl([结帐ID],0)=0) order by t.结算时间', '发生费用金额,统筹报销金额,个人帐户支付'),
  (3, 1, 2, 'select c.编码,c.名称,c.计算单位 as 单位,t.项目编码 as 医保编码,t.项目名称 as 医保名称,t.附注 from 保险支付项目 t,收费细目 c where t.收费细目ID=c.ID order by c.编码', NULL),
  (4, 1, 1, 'select a.姓名,a.性别,b.医保号,b.卡号,b.人员身份,b.单位编码,b.帐户余额 from 保险帐户 b,病人信息 a where a.病人ID=b.病人ID and b.险类=[险类] and b.医保号=[医保号]', NULL),
  (4, 2, 2, 'select to_char(t.结算时间,''yyyy-mm-dd'') as 结算日期,case t.性质 when 1 then ''门诊'' when 2 then ''住院'' else ''其他'' end as 性质,t.发生费用金额,t.统筹报销金额,t.个人帐户支付 from 保险结算记录 t,保险帐户 b where t.病人ID=b.病人ID and t.险类=b.险类 and b.险类=[险类] and b.医保号=[医保号] order by t.结算时间', '发生费用金额,统筹报销金额,个人帐户支付'),
  (5, 1, 1, 'select a.姓名,a.住院号,(select b.医保号 from 保险帐户 b where b.病人ID=a.病人ID and b.险类=[险类]) as 医保号,c.NO as 单据号,to_char(c.收费时间,''yyyy-mm-dd hh24:mi:ss'') as 结帐时间 from 病人结帐记录 c,病人信息 a where c.病人ID=a.病人ID and c.ID=[ID]', NULL),
  (5, 2, 2, 'select decode(a.附加标志,9,''误差'',(select b.类别 from 收费类别 b where b.编码=a.收费类别)) as 收费类别,decode(a.附加标志,9,null,nvl((select c.名称 from 收费细目 c where c.ID=a.收费细目ID),a.收据费目)) as 收费细目,decode(a.附加标志,9,null,(select c.规格 from 收费细目 c where c.ID=a.收费细目ID)) as 规格,decode(a.附加标志,9,null,a.计算单位) as 单位,a.付数*a.数次 as 数次,a.标准单价 as 单价,a.实收金额,a.统筹金额 from 住院费用记录 a where a.结帐ID=[ID] order by a.ID', '实收金额,统筹金额');

-- Settlement methods: 性质 1 cash, 2 other, 3/4 insurance, 5 excluded.
INSERT INTO 结算方式 (编码, 名称, 性质) VALUES
  ('01', '现金', 1),
  ('02', '支票', 2),
  ('03', '统筹支付', 3),
  ('04', '医保帐户', 3),
  ('05', '公务员补偿', 4),
  ('06', '大病补助', 4),
  ('07', '统筹金额', 3),
  ('08', '个人帐户', 3),
  ('09', '转帐', 5),
  ('10', '大病补助.', 4);
INSERT INTO 结算方式应用 (应用场合, 结算方式, 缺省标志)
  SELECT o.场合, m.名称, CASE WHEN m.名称 = '现金' THEN 1 ELSE 0 END
  FROM (SELECT '收费' AS 场合 UNION ALL SELECT '结帐') o, 结算方式 m
  WHERE m.性质 IN (1, 2, 3, 4);

-- Insurance classes and their setup.
INSERT INTO 保险类别 (序号, 名称, 说明, 医院编码, 是否固定, 具有中心, 是否禁止) VALUES
  (697, '城镇职工医保', '城镇职工基本医疗保险', 'HOSP001', 1, 0, 0),
  (901, '异地医保', NULL, 'H01', 0, 0, 0);
INSERT INTO 保险中心目录 (险类, 序号, 编码, 名称) VALUES
  (697, 0, '1', '城镇职工医保'),
  (901, 0, '1', '异地医保');
INSERT INTO 保险人群 (险类, 序号, 名称) VALUES
  (697, 1, '在职'),
  (697, 2, '退休'),
  (901, 1, '在职');
INSERT INTO 保险参数 (险类, 中心, 参数名, 参数值, 是否固定, 序号) VALUES
  (697, NULL, '服务器地址', NULL, 0, 1),
  (697, NULL, '区域代码', '100000', 0, 2);

-- Charge categories.
INSERT INTO 收费类别 (编码, 类别) VALUES
  ('4', '卫生材料'), ('5', '西成药'), ('6', '中成药'), ('7', '中草药'),
  ('C', '检查'), ('D', '检验'), ('E', '治疗'), ('F', '手术'), ('G', '麻醉'),
  ('H', '护理'), ('J', '床位'), ('K', '输血'), ('L', '输氧'), ('R', '挂号'), ('Z', '其他');

-- Class rows of the charge items (host 9 tree) and the classification
-- (host 10 tree).
INSERT INTO 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 服务对象, 建档时间) VALUES
  (9001, NULL, 0, 'C', 'C', '检查类', 1, '{YESTERDAY}'),
  (9002, 9001, 0, 'C', 'C01', '影像检查', 1, '{YESTERDAY}'),
  (9003, NULL, 0, 'D', 'D', '检验类', 1, '{YESTERDAY}'),
  (9004, NULL, 0, 'E', 'E', '治疗类', 1, '{YESTERDAY}');
INSERT INTO 收费分类目录 (ID, 上级ID, 编码, 名称) VALUES
  (1, NULL, '01', '诊疗类'),
  (2, 1, '0101', '检查检验'),
  (3, 1, '0102', '治疗护理'),
  (4, NULL, '02', '综合服务');

-- Drug classes (both hosts) and, for host 10, the same classes plus the
-- material classes in the treatment classification.
INSERT INTO 药品用途分类 (ID, 上级ID, 材质, 编码, 名称) VALUES
  (10, NULL, '西成药', '01', '西药'),
  (11, 10, '西成药', '0101', '抗感染药'),
  (12, 10, '西成药', '0102', '心血管系统用药'),
  (20, NULL, '中成药', '02', '中成药'),
  (21, 20, '中成药', '0201', '清热解毒药'),
  (30, NULL, '中草药', '03', '中草药'),
  (31, 30, '中草药', '0301', '补益药');
INSERT INTO 诊疗分类目录 (ID, 上级ID, 类型, 编码, 名称) VALUES
  (10, NULL, 1, '01', '西药'),
  (11, 10, 1, '0101', '抗感染药'),
  (12, 10, 1, '0102', '心血管系统用药'),
  (20, NULL, 2, '02', '中成药'),
  (21, 20, 2, '0201', '清热解毒药'),
  (30, NULL, 3, '03', '中草药'),
  (31, 30, 3, '0301', '补益药'),
  (40, NULL, 7, '04', '卫生材料'),
  (41, 40, 7, '0401', '输注材料');

-- Items: one current, priced, aliased item per category at least.
CREATE TEMP TABLE seed_item (ID, 类别, 编码, 名称, 规格, 说明, 产地, 计算单位, 价格, 分类ID, 上级ID, 是否变价);
INSERT INTO temp.seed_item VALUES
  (101, 'C', 'C001', '胸部X线摄片', NULL, NULL, NULL, '次', 60, 2, 9002, 0),
  (102, 'C', 'C002', '腹部B超', NULL, NULL, NULL, '次', 80, 2, 9002, 0),
  (103, 'D', 'D001', '血常规', NULL, NULL, NULL, '次', 15, 2, 9003, 0),
  (104, 'D', 'D002', '肝功能', NULL, NULL, NULL, '次', 45.5, 2, 9003, 0),
  (105, 'E', 'E001', '静脉输液', NULL, NULL, NULL, '次', 8, 3, 9004, 0),
  (106, 'F', 'F001', '阑尾切除术', NULL, NULL, NULL, '次', 800, 3, NULL, 0),
  (107, 'G', 'G001', '全身麻醉', NULL, NULL, NULL, '次', 500, 3, NULL, 0),
  (108, 'H', 'H001', '二级护理', NULL, NULL, NULL, '日', 12, 3, NULL, 0),
  (109, 'J', 'J001', '普通病房床位费', NULL, NULL, NULL, '日', 30, 4, NULL, 0),
  (110, 'K', 'K001', '输血费', NULL, NULL, NULL, '次', 20, 4, NULL, 0),
  (111, 'L', 'L001', '吸氧', NULL, NULL, NULL, '小时', 3.5, 4, NULL, 0),
  (112, 'R', 'R001', '普通挂号', NULL, NULL, NULL, '次', 5, 4, NULL, 0),
  (113, 'Z', 'Z001', '病历工本费', NULL, NULL, NULL, '本', 1, 4, NULL, 0),
  (201, '5', 'X001', '阿莫西林胶囊', '0.25g*24粒', NULL, '某制药厂', '盒', 18.5, NULL, NULL, 0),
  (202, '5', 'X002', '硝苯地平片', '10mg*100片', NULL, '某制药厂', '瓶', 12, NULL, NULL, 0),
  (203, '6', 'Y001', '板蓝根颗粒', '10g*20袋', NULL, '某中药厂', '盒', 15, NULL, NULL, 0),
  (204, '7', 'Z101', '黄芪', '饮片', NULL, '甘肃', '克', 0.12, NULL, NULL, 1),
  (301, '4', 'M001', '一次性输液器', '普通型', NULL, '某医疗器械厂', '个', 2.5, NULL, NULL, 0);

INSERT INTO 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 规格, 说明, 计算单位, 是否变价, 服务对象, 撤档时间, 建档时间)
  SELECT ID, 上级ID, 1, 类别, 编码, 名称, 规格, COALESCE(说明, 产地), 计算单位, 是否变价, 3, NULL, '{YESTERDAY}'
  FROM temp.seed_item;
INSERT INTO 收费项目目录 (ID, 类别, 编码, 名称, 规格, 产地, 说明, 计算单位, 是否变价, 服务对象, 分类ID, 撤档时间)
  SELECT ID, 类别, 编码, 名称, 规格, 产地, 说明, 计算单位, 是否变价, 3, 分类ID, NULL FROM temp.seed_item;
INSERT INTO 收费价目 (收费细目ID, 现价, 执行日期, 终止日期)
  SELECT ID, 价格, '{YESTERDAY}', NULL FROM temp.seed_item;
INSERT INTO 收费别名 (收费细目ID, 名称, 简码)
  SELECT ID, 名称, kvSpellCode(名称) FROM temp.seed_item;
DROP TABLE temp.seed_item;

INSERT INTO 药品剂型 (编码, 名称) VALUES ('01', '胶囊剂'), ('02', '片剂'), ('03', '颗粒剂'), ('04', '饮片');
INSERT INTO 药品信息 (药名ID, 通用名称, 剂型, 材质分类, 用途分类ID) VALUES
  (1, '阿莫西林', '01', '西成药', 11),
  (2, '硝苯地平', '02', '西成药', 12),
  (3, '板蓝根', '03', '中成药', 21),
  (4, '黄芪', '04', '中草药', 31);
INSERT INTO 药品特性 (药名ID, 药品剂型) VALUES (1, '胶囊剂'), (2, '片剂'), (3, '颗粒剂'), (4, '饮片');
INSERT INTO 药品目录 (药品ID, 药名ID, 编码, 规格, 产地, 售价单位, 撤档时间) VALUES
  (201, 1, 'X001', '0.25g*24粒', '某制药厂', '盒', NULL),
  (202, 2, 'X002', '10mg*100片', '某制药厂', '瓶', NULL),
  (203, 3, 'Y001', '10g*20袋', '某中药厂', '盒', NULL),
  (204, 4, 'Z101', '饮片', '甘肃', '克', NULL);
INSERT INTO 药品别名 (药品ID, 名称) VALUES (201, '阿莫仙'), (202, '心痛定');
INSERT INTO 诊疗项目目录 (ID, 分类ID) VALUES (3001, 41);
INSERT INTO 材料特性 (材料ID, 诊疗ID) VALUES (301, 3001);

-- The insurance catalogue of class 697.
INSERT INTO 保险支付大类 (ID, 险类, 编码, 名称, 简码) VALUES
  (1, 697, '01', '西药', 'XY'),
  (2, 697, '02', '中成药', 'ZCY'),
  (3, 697, '03', '诊疗项目', 'ZLXM'),
  (4, 697, '04', '医用材料', 'YYCL');
INSERT INTO 保险项目 (险类, 编码, 名称, 简码, 大类编码, 附注) VALUES
  (697, 'XY0001', '阿莫西林胶囊', 'AMXLJN', '01', '甲类|0|100|||||'),
  (697, 'XY0002', '硝苯地平片', 'XBDPP', '01', '甲类|0|100|||||'),
  (697, 'ZCY001', '板蓝根颗粒', 'BLGKL', '02', '乙类|10|90|||||'),
  (697, 'ZCY002', '黄芪', 'HQ', '02', '乙类|10|90|||||'),
  (697, 'ZL0001', '胸部X线摄片', 'XBXXSP', '03', '甲类|0|100|||||'),
  (697, 'ZL0002', '血常规', 'XCG', '03', '甲类|0|100|||||'),
  (697, 'ZL0003', '阑尾切除术', 'LWQCS', '03', '乙类|20|80|||||'),
  (697, 'CL0001', '一次性输液器', 'YCXSYQ', '04', '乙类|10|90|||||');

-- Diseases.
INSERT INTO 疾病编码目录 (ID, 编码, 名称, 简码, 撤档时间) VALUES
  (1, 'J06.9', '急性上呼吸道感染', 'JXSHXDGR', NULL),
  (2, 'I10', '原发性高血压', 'YFXGXY', NULL),
  (3, 'E11.9', '2型糖尿病', 'XTNB', NULL),
  (4, 'K35.9', '急性阑尾炎', 'JXLWY', NULL);
INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码, 类别, 特殊封顶线, 封顶线金额) VALUES
  (1, 697, 'J06.9', '急性上呼吸道感染', 'JXSHXDGR', 0, 0, NULL),
  (2, 697, 'I10', '原发性高血压', 'YFXGXY', 1, 0, NULL),
  (3, 697, 'E11.9', '2型糖尿病', 'XTNB', 1, 1, 20000),
  (4, 697, 'K35.9', '阑尾炎手术', 'LWYSS', 2, 1, NULL);
)SQL";
}

}  // namespace kv::hostschema
