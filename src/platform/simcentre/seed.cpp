// The demonstration data of the simulated centre, in one place so that the
// host's demonstration data can file the same persons (see docs/centre.md).
#include "store.h"
#include "text.h"

namespace kvsim {

namespace {

struct SeedPerson {
    const char* no;        // 个人编号 (personal insurance number)
    const char* idno;      // identity-card number (18 or 15 characters)
    const char* name;
    const char* unit;      // work unit "名称(编码)"
    const char* category;  // 人员类别
    const char* balance;   // account balance
    const char* region;    // 行政区域
    int frozen;
};

// Balances are decimal texts converted when inserted; frozen is 0 or 1, and only the fourth row is
// frozen.
const SeedPerson persons[] = {
    {"0101000001", "350203198005120014", "张三", "岚屿市机械厂(0101)", "在职", "1200", "岚屿市滨海区", 0},
    {"0101000002", "350203550312002", "李四", "岚屿市机械厂(0101)", "退休", "800.5", "岚屿市滨海区", 0},
    {"0102000003", "350206197511230036", "王五", "岚屿市第一中学(0102)", "公务员", "3000", "岚屿市山前区", 0},
    {"0103000004", "350211198808080047", "赵六", "岚屿市纺织公司(0103)", "在职", "500", "岚屿市新港区", 1},
    {"0101000005", "350203196902140025", "钱七", "岚屿市机械厂(0101)", "退休", "0", "岚屿市滨海区", 0},
};

struct SeedApproval {
    const char* no;
    const char* code;
    const char* name;
    const char* approvalNo;
    const char* approved;
};

// Each approval refers to a person above by personal number; approval dates are yyyymmdd texts.
const SeedApproval approvals[] = {
    {"0101000002", "1001", "糖尿病", "SP000001", "20260105"},
    {"0101000005", "1002", "高血压", "SP000002", "20260315"},
};

struct SeedItem {
    const char* code;
    const char* name;
    int typeCode;
    const char* unit;
    const char* packing;  // 规格
    const char* price;
    const char* changed;
    int drug;
};

// Type codes feed the settlement rule: code 21 marks the herbal item, whose lines are paid at a
// ratio 20 points lower, and no item here has the uncovered code 20. Drug is 1 for the three
// medicine rows and 0 for services.
const SeedItem items[] = {
    {"Y0001", "阿莫西林胶囊", 1, "盒", "0.25g*24粒", "12.5", "20120115", 1},
    {"Y0002", "复方丹参滴丸", 2, "盒", "27mg*180丸", "27.8", "20120210", 1},
    {"Y0003", "当归", 21, "克", "饮片", "0.35", "20120301", 1},
    {"Z0001", "血常规", 3, "次", "", "15", "20111220", 0},
    {"Z0002", "普通门诊诊查费", 6, "次", "", "5", "20120320", 0},
    {"Z0003", "床位费", 4, "日", "三人间", "30", "20120401", 0},
};

}  // namespace

// Fills the person, approval and item tables in that order, preparing one statement per row; each
// insert fails unless the table already exists.
void seed(Store& store) {
    for (const SeedPerson& p : persons) {
        Statement q(store.db(), "insert into person(no, idno, name, unit, category, balance, region, frozen)"
                                " values (?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(1, p.no).bind(2, p.idno).bind(3, p.name).bind(4, p.unit).bind(5, p.category)
            .bind(6, *parseAmount(p.balance)).bind(7, p.region).bind(8, p.frozen).run();
    }
    for (const SeedApproval& a : approvals) {
        Statement q(store.db(), "insert into approval(no, code, name, approval_no, approved) values (?, ?, ?, ?, ?)");
        q.bind(1, a.no).bind(2, a.code).bind(3, a.name).bind(4, a.approvalNo).bind(5, a.approved).run();
    }
    for (const SeedItem& i : items) {
        Statement q(store.db(), "insert into item(code, name, type_code, unit, packing, price, changed, drug)"
                                " values (?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(1, i.code).bind(2, i.name).bind(3, i.typeCode).bind(4, i.unit).bind(5, i.packing)
            .bind(6, *parseAmount(i.price)).bind(7, i.changed).bind(8, i.drug).run();
    }
    // Records the first person's number under the key "reader".
    store.setMeta("reader", persons[0].no);
}

}  // namespace kvsim
