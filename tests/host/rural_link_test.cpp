// The host's side of the rural web service: the client kvhost builds from
// the class's service address and hands in, the simulated service it runs
// beside the host database, and `kvhost rural`.
#include "component.h"
#include "rural_link.h"

#include "interface/iclsI_TAVRYB.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "support/test_support.h"

#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::host;

namespace {

class HostRural : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString db = dir.filePath(QStringLiteral("demo.db"));
    ConnectionPtr cn = openHostDatabase(db);
    std::unique_ptr<_clsI_TAVRYB> component = createComponent();

    void storeAddress(const QString& address) {
        cn->executeProcedure(QStringLiteral("kv_保险参数_Int(697,'服务器地址','%1')").arg(address));
    }
    static QString endpointOf(const soap::ClientPtr& c) {
        auto* http = dynamic_cast<soap::HttpClient*>(c.get());
        return http ? http->endpoint().toString() : QStringLiteral("<none>");
    }
};

struct ProgramRun {
    int code = -1;
    QString out, err;
};

ProgramRun kvhost(const QStringList& args, const QString& cwd = QString()) {
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(KV_HOST_PROGRAM), args);
    ProgramRun r;
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(HostRuralPaths, StateFileSitsBesideTheDatabaseAndLoopbackIsRecognised) {
    EXPECT_EQ(defaultRuralStatePath("/d/host.db"), "/d/host.rural.db");
    EXPECT_EQ(defaultRuralStatePath("/d/host"), "/d/host.rural");
    struct Case { const char* address; bool loopback; };
    for (const Case c : {Case{"http://127.0.0.1:8080/ncms", true}, Case{"http://localhost/x?wsdl", true},
                         Case{"http://[::1]:81/x", true}, Case{"http://10.1.1.5:8080/ncms", false},
                         Case{"http://ncms.example/x", false}, Case{"", false}})
        EXPECT_EQ(isLoopbackAddress(QString::fromUtf8(c.address)), c.loopback) << c.address;
}

TEST_F(HostRural, OnAFreshDatabaseTheSimulatorsAddressIsStoredAndHandedIn) {
    RuralLink link(cn, 697);
    EXPECT_EQ(link.storedAddress(), "");  // the demo data leaves it empty
    link.startSimulator(QString());
    const QString address = link.simulator()->address().toString();
    // What the settings window loads for the class.
    EXPECT_EQ(link.storedAddress(), address);
    link.handInStored();
    EXPECT_EQ(endpointOf(link.client()), address);
    // The client handed in reaches the simulator.
    link.client()->ncmsAction("v1.03", "HOSP001", "HOSP001", "100000", 123, "<params/>");
    ASSERT_EQ(link.simulator()->journal().size(), 1u);
    EXPECT_EQ(link.simulator()->journal()[0].code, 123);
}

TEST_F(HostRural, AHospitalsOwnAddressIsKeptAndALoopbackOneFollowsTheSimulator) {
    // Another desk's simulated service, running: its address is kept.
    ruralsim::RuralService otherDesk;
    const QByteArray running = otherDesk.address().toString().toUtf8();
    struct Case { const char* stored; bool replaced; };
    for (const Case c : {Case{"http://10.1.1.5:8080/ncms/services/NcmsService?wsdl", false},
                         Case{"http://127.0.0.1:1/old", true}, Case{"", true}, Case{running.constData(), false}}) {
        SCOPED_TRACE(c.stored);
        storeAddress(QString::fromUtf8(c.stored));
        RuralLink link(cn, 697);
        link.startSimulator(QString());
        const QString sim = link.simulator()->address().toString();
        EXPECT_EQ(link.storedAddress(), c.replaced ? sim : QString::fromUtf8(c.stored));
    }
}

// Desks started at one moment on one database, each with its own running
// service and connection: every one ends with the same stored address, the
// service of the desk that claimed it first.
TEST_F(HostRural, DesksStartedTogetherAgreeOnOneService) {
    constexpr int kDesks = 4;
    std::vector<std::unique_ptr<ruralsim::RuralService>> services;
    std::vector<ConnectionPtr> connections;
    for (int i = 0; i < kDesks; ++i) {
        services.push_back(std::make_unique<ruralsim::RuralService>());
        connections.push_back(openHostDatabase(db));
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        storeAddress(QStringLiteral("http://127.0.0.1:1/stopped"));  // a service gone: each may take over
        std::vector<QString> kept(kDesks);
        std::atomic<int> ready{0};
        std::vector<std::thread> desks;
        for (int i = 0; i < kDesks; ++i)
            desks.emplace_back([&, i] {
                ++ready;
                while (ready < kDesks) std::this_thread::yield();
                kept[i] = claimServiceAddress(connections[i], 697, services[i]->address().toString());
            });
        for (std::thread& t : desks) t.join();
        const QString stored = storedServiceAddress(cn, 697);
        EXPECT_NE(stored, QStringLiteral("http://127.0.0.1:1/stopped"));
        for (int i = 0; i < kDesks; ++i) EXPECT_EQ(kept[i], stored) << i;
    }
}

TEST_F(HostRural, ASavedAddressBringsANewClientAndNoAddressNone) {
    RuralLink link(cn, 697);
    link.handInStored();
    EXPECT_EQ(link.client(), nullptr);  // no address, nothing handed in
    struct Step { int insure; const char* address; const char* endpoint; };
    const Step steps[] = {
        {697, "http://10.1.1.5:8080/ncms?wsdl", "http://10.1.1.5:8080/ncms"},
        {901, "http://10.9.9.9/other", "http://10.1.1.5:8080/ncms"},  // another class: unchanged
        {697, "http://10.1.1.6/ncms", "http://10.1.1.6/ncms"},
        {697, "", "<none>"},
    };
    soap::ClientPtr before;
    for (const Step& s : steps) {
        link.addressSaved(s.insure, QString::fromUtf8(s.address));
        EXPECT_EQ(endpointOf(link.client()), QString::fromUtf8(s.endpoint)) << s.insure << s.address;
        if (s.insure != 697) {
            EXPECT_EQ(link.client(), before);
        }
        before = link.client();
    }
    EXPECT_EQ(RuralLink::current(), &link);
}

TEST(HostProgramRural, AScriptCallReachesTheSimulatorsJournal) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    const QString request = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><params><list><bean><type>5</type><id>101</id>"
        "<name>阿莫西林胶囊</name><NHCode>N01</NHCode></bean></list></params>");
    QString escaped = request;
    escaped.replace(u'"', QStringLiteral("\\\""));
    QFile script(dir.filePath(QStringLiteral("call.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("webservice ncmsAction \"v1.03\" \"HOSP001\" \"HOSP001\" \"100000\" 123 \"%1\"\n")
                     .arg(escaped).toUtf8());
    script.close();

    const ProgramRun r = kvhost({QStringLiteral("script"), QStringLiteral("--db"), db, script.fileName()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("成功上传：1"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("rural service http://127.0.0.1:")));

    ruralsim::State state(defaultRuralStatePath(db));
    const auto j = state.journal();
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].code, 123);
    EXPECT_EQ(j[0].request, request);
    EXPECT_EQ(state.itemMatches().size(), 1u);

    // Without the simulator and without an address nothing is handed in.
    const ProgramRun none = kvhost({QStringLiteral("script"), QStringLiteral("--db"), dir.filePath(QStringLiteral("other.db")),
                             QStringLiteral("--no-rural"), script.fileName()});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("no web-service client"))) << none.err.toStdString();
    EXPECT_FALSE(QFile::exists(defaultRuralStatePath(dir.filePath(QStringLiteral("other.db")))));
}

// Desks started together on one database (three, and one more for good
// measure): each starts, and none meets the database locked by another's
// start-up.
TEST(HostProgramRural, DesksStartedTogetherAllStart) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("desks.db"));
    QFile script(dir.filePath(QStringLiteral("desk.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("sql select 参数值 from 保险参数 where 险类=697 and 参数名='服务器地址'\n");
    script.close();
    // A first run makes the database and leaves its stopped service's address.
    ASSERT_EQ(kvhost({QStringLiteral("script"), QStringLiteral("--db"), db, script.fileName()}).code, 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QProcess>> desks;
        for (int i = 0; i < 4; ++i) {
            desks.push_back(std::make_unique<QProcess>());
            desks.back()->start(QStringLiteral(KV_HOST_PROGRAM),
                                {QStringLiteral("script"), QStringLiteral("--db"), db, script.fileName()});
        }
        for (auto& p : desks) {
            ASSERT_TRUE(p->waitForFinished(120000));
            const QString said = QString::fromUtf8(p->readAllStandardOutput() + p->readAllStandardError());
            EXPECT_EQ(p->exitCode(), 0) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("ORA-"))) << said.toStdString();
        }
    }
}

// Desks started together on a database not made yet (three, then five,
// three times each), all running until every one has read the address back
// (each then waits in a call the service answers late, and is ended): the
// first desk to claim the class's address is the one every desk keeps and
// reads back.  (A desk that has ended runs no service: a desk started after
// it takes the address over.)
TEST(HostProgramRural, DesksRunningTogetherFromAFreshDatabaseAgree) {
    for (const int desks : {3, 5}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(QStringLiteral("%1 desks, run %2").arg(desks).arg(run).toStdString());
            QTemporaryDir dir;
            const QString db = dir.filePath(QStringLiteral("desks.db"));
            ASSERT_EQ(kvhost({QStringLiteral("rural"), QStringLiteral("fail"), QStringLiteral("--db"), db,
                              QStringLiteral("302"), QStringLiteral("delay"), QStringLiteral("60000")})
                          .code,
                      0);
            ASSERT_FALSE(QFile::exists(db));
            QFile script(dir.filePath(QStringLiteral("desk.txt")));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("sql select 参数值 from 保险参数 where 险类=697 and 参数名='服务器地址'\n"
                         "webservice ncmsAction \"v1.00\" \"HOSP001\" \"HOSP001\" \"100000\" 302 "
                         "\"<params><hospId>0</hospId></params>\"\n");
            script.close();
            // Each desk's lines as it prints them (its output a line at a time).
            std::vector<std::unique_ptr<QProcess>> started;
            for (int i = 0; i < desks; ++i) {
                started.push_back(std::make_unique<QProcess>());
                started.back()->setProcessChannelMode(QProcess::MergedChannels);
                started.back()->start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral(KV_HOST_PROGRAM),
                                                                 QStringLiteral("script"), QStringLiteral("--db"), db,
                                                                 script.fileName()});
            }
            QStringList own(desks), readBack(desks), said(desks);
            const bool allRead = test::waitUntil(
                [&] {
                    for (int i = 0; i < desks; ++i) {
                        said[i] += QString::fromUtf8(started[i]->readAllStandardOutput());
                        own[i] = said[i].section(QStringLiteral("rural service "), 1).section(u' ', 0, 0);
                        readBack[i] = said[i].section(QStringLiteral("参数值\n"), 1).section(u'\n', 0, 0).trimmed();
                    }
                    return !readBack.contains(QString());
                },
                60000);
            for (auto& p : started) {
                p->kill();
                p->waitForFinished();
            }
            ASSERT_TRUE(allRead) << said.join(u'\n').toStdString();
            EXPECT_EQ(readBack.filter(readBack[0]).size(), desks) << readBack.join(u'\n').toStdString();
            EXPECT_TRUE(own.contains(readBack[0])) << own.join(u'\n').toStdString();
            EXPECT_EQ(storedServiceAddress(openHostDatabase(db), 697), readBack[0]);
        }
    }
}

TEST(HostProgramRural, RuralCommandShowsAndDrivesTheState) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("h.db"));
    struct Step { QStringList args; int code; const char* says; };
    const Step steps[] = {
        {{"rural", "show", "--db", db}, 0, "NH000102  陈桂花  certificate NH0001"},
        {{"rural", "fail", "--db", db, "123", "FALSE"}, 0, "switch 123 FALSE set"},
        {{"rural", "fail", "--db", db, "uploadDiseaseMatch", "delay", "40000"}, 0, "set"},
        {{"rural", "show", "--db", db}, 0, "uploadDiseaseMatch delay 40000 ms"},
        {{"rural", "fail", "--db", db, "123", "sideways"}, 1, "未知的故障开关"},
        {{"rural", "fail", "--db", db, "clear", "123"}, 0, "switch 123 cleared"},
        {{"rural", "reset", "--db", db}, 0, "reset"},
        {{"rural", "show", "--db", db}, 0, "switches: none"},
        {{"rural", "fly", "--db", db}, 1, "usage: kvhost rural"},
        {{"rural", "show"}, 1, "usage: kvhost rural"},
    };
    for (const Step& s : steps) {
        const ProgramRun r = kvhost(s.args);
        EXPECT_EQ(r.code, s.code) << s.args.join(' ').toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(s.says)))
            << s.args.join(' ').toStdString() << "\n" << (r.out + r.err).toStdString();
    }
    ruralsim::State state(defaultRuralStatePath(db));
    EXPECT_TRUE(state.switches().empty());
}

TEST(HostProgramRural, ServeAnswersUntilItIsEnded) {
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral(KV_HOST_PROGRAM),
            {QStringLiteral("rural"), QStringLiteral("serve"), QStringLiteral("--state"), dir.filePath("s.db")});
    ASSERT_TRUE(p.waitForStarted());
    QString said;
    for (int i = 0; i < 100 && !said.contains(u'\n'); ++i) {
        p.waitForReadyRead(100);
        said += QString::fromUtf8(p.readAllStandardOutput());
    }
    const QString address = said.section(u' ', 2, 2);
    ASSERT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:"))) << said.toStdString();
    soap::HttpClient client(address);
    EXPECT_TRUE(client.getDiseaseCatalog("HOSP001").toText().contains(QStringLiteral("急性阑尾炎")));
    p.terminate();  // SIGTERM: ends cleanly
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// The component library's entry keeps its own reference per thread: seen
// from outside through the client's reference count.
TEST_F(HostRural, TheExportedEntryKeepsOneClientPerThread) {
    using SetClient = void (*)(const soap::ClientPtr*);
    auto set = reinterpret_cast<SetClient>(QLibrary(componentLibraryPath()).resolve("kvSetWebServiceClient"));
    ASSERT_NE(set, nullptr);
    soap::ClientPtr first = std::make_shared<soap::HttpClient>(QStringLiteral("http://10.1.1.5/a"));
    soap::ClientPtr second = std::make_shared<soap::HttpClient>(QStringLiteral("http://10.1.1.5/b"));
    set(&first);
    EXPECT_EQ(first.use_count(), 2);
    std::thread other([&] {
        set(nullptr);                      // clears only that thread's
        set(&first);
        EXPECT_EQ(first.use_count(), 3);   // both threads hold it
    });
    other.join();
    EXPECT_EQ(first.use_count(), 2);       // the other thread's went with it
    set(&second);                          // replaces
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 2);
    const soap::ClientPtr empty;
    set(&empty);                           // an empty client clears
    EXPECT_EQ(second.use_count(), 1);
    set(&second);
    set(nullptr);
    EXPECT_EQ(second.use_count(), 1);
}

// A change of the simulated service's state (kvhost rural reset, fail and
// fail clear) waits for the state file while another connection holds its
// write lock, as a desk waits for the host's: a lock that outlasts one
// statement's wait is waited out by trying again, and the change goes
// through once the lock is let go.  A lock never let go ends in its error.
TEST(HostRuralState, AChangeWaitsForTheStateFileAnotherConnectionHolds) {
    using ruralsim::State;
    constexpr int kWaitMs = 100;  // each statement's wait, short here
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.rural.db"));
    {
        State seeded(path);
        seeded.setSwitch({QStringLiteral("123"), QStringLiteral("FALSE"), 0});
    }
    const struct {
        const char* name;
        std::function<void(State&)> change;
        std::function<bool(State&)> done;
    } cases[] = {
        {"fail", [](State& s) { s.setSwitch({QStringLiteral("404"), QStringLiteral("delay"), 3000}); },
         [](State& s) {
             const auto w = s.switches();
             return std::any_of(w.begin(), w.end(), [](const ruralsim::Switch& x) { return x.target == u"404"; });
         }},
        {"fail clear", [](State& s) { s.clearSwitch(QString()); }, [](State& s) { return s.switches().empty(); }},
        {"reset",
         [](State& s) {
             s.setSwitch({QStringLiteral("*"), QStringLiteral("fault"), 0});
             s.reset();
         },
         [](State& s) { return s.switches().empty() && !s.persons().empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State holder(path);
        holder.begin();  // the write lock, held past one statement's wait
        try {
            State once(path, kWaitMs);
            c.change(once);
            ADD_FAILURE() << "the change went through one wait while the lock was held";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), ruralsim::kStateLocked) << e.description().toStdString();
        }
        std::thread letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(4 * kWaitMs));
            holder.commit();
        });
        EXPECT_NO_THROW(withRuralState(path, c.change, kWaitMs));
        letGo.join();
        State after(path);
        EXPECT_TRUE(c.done(after));
    }
    // Held throughout: every attempt waits, then the lock's error is raised.
    State holder(path);
    holder.begin();
    try {
        withRuralState(path, [](State& s) { s.clearSwitch(QString()); }, kWaitMs);
        ADD_FAILURE() << "changed while the lock was held";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), ruralsim::kStateLocked) << e.description().toStdString();
    }
    holder.rollback();
}
