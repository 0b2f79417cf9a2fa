#pragma once
// The item matching window over a seeded host database (version 9 or 10),
// with the operator's rights, a scripted message service and a private
// settings store.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "items/frm保险项目.h"
#include "items/items_common.h"
#include "platform/billedit/billedit.h"
#include "platform/comlib/comlib.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/print/output_log.h"
#include "platform/print/printmode.h"
#include "platform/ruralsim/service.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/webservice.h"
#include "support/test_support.h"

namespace kv::test {

inline const QString kAllRights = QStringLiteral("诊疗项目;药品项目;增删改;设置审批项目;医保项目对照表");

class ItemsTest : public ::testing::Test {
public:
    virtual QString hostVersion() const { return QStringLiteral("10.20"); }

    // The seeded host database the window works on (this desk's connection).
    virtual std::shared_ptr<SqliteConnection> openDatabase() {
        hostschema::registerAll();
        SqliteConnection::Options o;
        o.user = QStringLiteral("demo");
        o.serverClock = serverClock();
        auto opened = SqliteConnection::open(o);
        hostschema::createDatabase(*opened, hostVersion(), false);
        return opened;
    }
    static std::function<QDateTime()> serverClock() {
        return [] { return makeDateTime(2026, 3, 10, 10, 0, 0); };
    }

    void SetUp() override {
        db = openDatabase();
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setConnection(nullptr);
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        comlib::setErrLogFolder(logDir.path());
        comlib::traceSink().clear();
        gstrSysName = QStringLiteral("医保测试");
        gstrPrivs = kAllRights;
        gstrDbUser = QStringLiteral("demo");
        gstrMatch = QStringLiteral("0");
        gUserInfo = UserInfo{};
        gUserInfo.用户名 = QStringLiteral("DEMO");
        gstrUserName = QStringLiteral("张三");
        gintInsure = 697;
        print::setOutputFolder(outDir.path());
        print::setOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        print::outputLog().clear();
    }
    void TearDown() override {
        closeWindow();
        print::setOpener({});
        comlib::setErrPolicy({});
        comlib::setErrLogFolder(QString());
        gcnOracle.reset();
    }

    items::frm保险项目* open(std::int16_t klass = 697) {
        items::frm保险项目::ShowForm(nullptr, klass);
        QApplication::processEvents();
        w = items::frm保险项目::instance();
        return w;
    }
    void closeWindow() {
        if (auto* win = items::frm保险项目::instance()) {
            // Put away as it is: an editor left open would be committed by the close.
            win->mshSum_S()->setEditVisible(false);
            win->cmdSave()->setEnabled(false);
            win->close();
            delete win;
        }
        w = nullptr;
    }

    billedit::BillEdit& grid() { return *w->mshSum_S(); }
    QString cell(int row, int col) { return grid().TextMatrix(row, col); }
    // Sets a match on a row as the operator leaves it: the scheme's code,
    // then its class (name and ID).
    void setMatch(int row, const char* code, const char* big = "01.西药", long bigId = 1) {
        grid().setRow(row);
        grid().setTextMatrix(row, items::col::医保项目编码, QString::fromUtf8(code));
        w->Get医保项目信息();
        grid().setTextMatrix(row, items::col::医保大类名称, QString::fromUtf8(big));
        grid().setTextMatrix(row, items::col::大类ID, QString::number(bigId));
        w->MarkRowEdit();
    }
    // Removes a row's match as the operator does: Delete on the row's code.
    void removeMatch(int row) {
        grid().setRow(row);
        grid().setCol(items::col::编码);
        key(Qt::Key_Delete);
        ASSERT_EQ(cell(row, items::col::是否修改), QStringLiteral("删除"));
    }
    // The grid row of an item, 0 when it is not listed.
    int rowOf(long id) {
        for (int r = 1; r < grid().Rows(); ++r)
            if (grid().RowData(r) == id) return r;
        return 0;
    }
    QTreeWidgetItem* node(const QString& key) {
        for (QTreeWidgetItemIterator it(w->tvwMain_S()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
        return nullptr;
    }
    void click(const QString& key) {
        QTreeWidgetItem* n = node(key);
        ASSERT_NE(n, nullptr) << key.toStdString();
        w->tvwMain_S()->setCurrentItem(n);
        w->tvwMain_S_NodeClick(n);
    }
    void exec(const QString& sql, const std::vector<Variant>& binds = {}) { db->execNative(sql, binds); }
    Variant scalar(const QString& sql, const std::vector<Variant>& binds = {}) {
        RecordsetPtr rs = db->queryNative(sql, binds);
        if (rs->recordCount() == 0) return Variant();
        rs->moveFirst();
        return rs->value(0);
    }
    // A key as the operator presses it on the grid (the open list or
    // editor takes it when one is open).
    void key(Qt::Key k, const QString& text = {}) {
        QWidget* target = grid().listVisible() ? static_cast<QWidget*>(grid().dropList())
                          : grid().EditVisible() ? static_cast<QWidget*>(grid().editor())
                                                 : static_cast<QWidget*>(grid().MsfObj());
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    // Types `text` into the code cell of a row (the editor opens on the
    // first character) and presses Enter.
    void enterCode(int row, const QString& text) {
        grid().setRow(row);
        grid().setCol(items::col::医保项目编码);
        key(Qt::Key_F2);
        grid().setEditText(text);
        key(Qt::Key_Return);
    }
    // Types `text` into the code cell of a row as the operator does, the
    // focus on the grid (its first character opens the editor); no Enter.
    void typeCode(int row, const QString& text) {
        grid().setRow(row);
        grid().setCol(items::col::医保项目编码);
        grid().MsfObj()->setFocus();
        QTest::keyClicks(grid().MsfObj(), text.left(1));
        ASSERT_TRUE(grid().EditVisible());
        QTest::keyClicks(grid().editor(), text.mid(1));
        ASSERT_EQ(grid().EditText(), text);
    }
    // The statements traced since the last clear.
    QStringList traced() {
        QStringList out;
        for (const auto& e : comlib::traceSink().statements()) out << e.statement;
        return out;
    }

    TempSettings settings;
    ScriptedUi ui;
    QTemporaryDir logDir;
    QTemporaryDir outDir;
    QStringList opened;
    std::shared_ptr<SqliteConnection> db;
    items::frm保险项目* w = nullptr;
};

// The simulated rural service that the match save reports to: the
// hospital's codes and a client of the service for the test's thread, and
// the business log in a folder of its own, dated 2026-03-10, while it lives.
// Made after the test's settings store.
struct ConnectedRuralService {
    ConnectedRuralService() {
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), businessLogDir.path());
        businesslog::setDateSource([] { return QDate(2026, 3, 10); });
        gstr医院编码 = QStringLiteral("HOSP001");
        gstr区域代码 = QStringLiteral("100000");
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    }
    ~ConnectedRuralService() {
        SetSoapClient(nullptr);
        businesslog::setDateSource({});
    }
    QString businessLog() const {
        QFile f(businessLogDir.filePath(QStringLiteral("2026-03-10.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir businessLogDir;
    ruralsim::RuralService rural;
};

class ItemsTest9 : public ItemsTest {
public:
    QString hostVersion() const override { return QStringLiteral("9"); }
};

}  // namespace kv::test
