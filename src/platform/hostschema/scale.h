#pragma once
// A host database at "large hospital" size for benchmarks: deep class
// trees, a long price history, drugs with aliases, a large insurance
// catalogue, many patients and long stays.
namespace kv {
class SqliteConnection;
}

namespace kv::hostschema {

struct ScaleOptions {
    int chargeItems = 40000;      // items in 收费细目 / 收费项目目录 (drugs and materials included)
    int drugs = 8000;             // of which drugs (药品目录, 药品信息, 药品别名)
    int materials = 2000;         // of which materials (诊疗项目目录, 材料特性)
    int priceRows = 300000;       // 收费价目 rows (one current per item, the rest history)
    int catalogueItems = 120000;  // 保险项目 rows of class 697
    int patients = 20000;
    int stays = 2000;             // one stay for each of the first patients
    int longestStay = 10000;      // fee lines of the longest stay; the others 50–249
};

// What was written (rows per table).
struct ScaleCounts {
    long long items = 0, classRows = 0, prices = 0, aliases = 0, drugs = 0, drugAliases = 0, catalogue = 0,
              matches = 0, patients = 0, accounts = 0, stays = 0, feeLines = 0;
};

// Adds the large data set to a database created by createDatabase() (its
// seed rows stay).  Runs in one transaction.  Class trees are five levels
// deep: 收费细目 class rows per charge category (host 9), 收费分类目录 (host
// 10), 药品用途分类 / 诊疗分类目录 for the drugs.
ScaleCounts buildLargeHospital(SqliteConnection& db, const ScaleOptions& options = {});

// The two disease catalogues of the disease matching: `insurance` diseases
// of class 697 (保险病种, IDs from 700001) and `hospital` diseases
// (疾病编码目录, IDs from 800001), every second of which carries the code and
// name of an insurance disease; the other half match nothing.  Replaces
// what both tables held.  Runs in one transaction.
void buildDiseaseCatalogues(SqliteConnection& db, int insurance, int hospital);

}  // namespace kv::hostschema
