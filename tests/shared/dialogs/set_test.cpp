/*
 * These are tests for the window that edits a class's server address, opened through
 * kv::参数设置_TAVRYB(cls), which returns whether an address was saved. The SetTest fixture writes and
 * reads the class's 服务器地址 row in 保险参数, and its run() scripts the operator through a drive
 * callback. The tests cover loading, saving unchanged and new addresses, the quit question on 取消
 * and on the close box, the 200-character typing limit and the apostrophe filter for every way
 * text arrives, and the connection test. They also cover failing loads and saves, a second desk
 * changing the row while the window is open, and input given while the window waits.
 */
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

#include "dialog_fixture.h"
#include "platform/ruralsim/service.h"
#include "platform/ui/limitedtext.h"
#include "support/text_arrival.h"
#include "platform/soap/loopback_service.h"
#include "platform/ui/workinprogress.h"
#include "shared/dialogs/frmSet.h"
#include "shared/webservice.h"
#include "support/host_fixture.h"
#include "support/queued_input.h"
#include "support/slow_connection.h"
#include "support/work_attempts.h"

using namespace kv;
using kv::dialogs::frmSet;
using kv::test::Leave;

namespace {

// The exact question the window asks when it is cancelled or closed after an edit; the tests queue
// answers to it through ui->answer.
const QString kQuit = QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？");

class SetTest : public kv::test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The address is written only for a class that exists.
        exec("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (12,'测试类别',0,0,0)");
    }
    // The tester and owner-locator hooks are static, so they are cleared here to keep a test that
    // sets them from affecting later tests.
    void TearDown() override {
        frmSet::setTester({});
        frmSet::setOwnerLocator({});
        DialogTest::TearDown();
    }
    // Deleting before inserting leaves at most one 服务器地址 row per class, which rows() checks after
    // saves.
    void store(int cls, const QString& value) {
        exec("DELETE FROM 保险参数 WHERE 险类=? AND 参数名='服务器地址'", {cls});
        exec("INSERT INTO 保险参数 (险类,参数名,参数值,序号) VALUES (?,'服务器地址',?,1)", {cls, value});
    }
    Variant stored(int cls) {
        return scalar("SELECT 参数值 FROM 保险参数 WHERE 险类=? AND 参数名='服务器地址'", {cls});
    }
    long rows(int cls) {
        return long(
            scalar("SELECT COUNT(*) FROM 保险参数 WHERE 险类=? AND 参数名='服务器地址'", {cls}).toLong());
    }
    // Runs the window with `drive` as the operator.
    bool run(int cls, std::function<void(frmSet&)> drive) {
        ui->dialog("frmSet", [drive](QDialog& d) {
            auto& dlg = kv::test::shown<frmSet>(d);
            drive(dlg);
            return dlg.result();
        });
        // Across these tests this returns true only after 确定 stored an address; it is false after
        // 取消, the close box, a refused or failing save, or a failing load.
        return kv::参数设置_TAVRYB(cls);
    }
};

}  // namespace

// Classes 697 and 698 each load their own row; class 12 has no row and shows an empty box.
TEST_F(SetTest, LoadsTheStoredAddressOfTheClass) {
    store(697, "http://a/ncms?wsdl");
    store(698, "http://b/other");
    const struct {
        int cls;
        const char* shown;
    } cases[] = {{697, "http://a/ncms?wsdl"}, {698, "http://b/other"}, {12, ""}};
    for (const auto& c : cases) {
        EXPECT_FALSE(run(c.cls, [&](frmSet& dlg) {
            EXPECT_EQ(dlg.txtServer()->text(), QString::fromUtf8(c.shown)) << c.cls;
            EXPECT_FALSE(dlg.changed());
            // With nothing edited, 取消 asks no question, so prompts stays empty.
            QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);  // no question: nothing edited
        }));
        EXPECT_EQ(ui->prompts().size(), 0);
    }
}

// 确定 stores an address that was never edited, leaves exactly one row, closes no transaction late
// (the level is back to 0), and shows no message.
TEST_F(SetTest, OkSavesTheAddressEvenUnchanged) {
    store(697, "http://a/ncms");
    EXPECT_TRUE(run(697, [](frmSet& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("参数设置"));
        // The window is 480 by 133 and the address box accepts at most 200 typed characters.
        EXPECT_EQ(dlg.size(), QSize(480, 133));
        EXPECT_EQ(ui::typingLimit(dlg.txtServer()), 200);
        kv::test::saveScreenshot(&dlg, "frmSet");
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    }));
    EXPECT_EQ(stored(697), Variant("http://a/ncms"));
    EXPECT_EQ(rows(697), 1);
    EXPECT_EQ(db->transactionLevel(), 0);
    EXPECT_TRUE(ui->prompts().isEmpty());
}

// The listener hears only saves: a 取消 run tells it nothing. Each entry records the value read from
// the table inside the callback, so the stored value must already be the new address when the
// listener is told.
TEST_F(SetTest, ASavedAddressIsToldToTheHostsListener) {
    store(697, "http://a/ncms");
    QStringList heard;
    SetServiceAddressListener([&](int cls, const QString& address) {
        heard << QStringLiteral("%1 %2 %3").arg(cls).arg(address).arg(stored(cls).toText());
    });
    EXPECT_FALSE(run(697, [](frmSet& dlg) {
        dlg.txtServer()->setText(QStringLiteral("http://b/ncms"));
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
    }));
    EXPECT_TRUE(heard.isEmpty());  // nothing saved, nothing told
    EXPECT_TRUE(run(697, [](frmSet& dlg) {
        dlg.txtServer()->setText(QStringLiteral("http://b/ncms"));
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    }));
    // The listener is cleared so later tests run with none set.
    SetServiceAddressListener({});
    // Told once, after the address was stored.
    EXPECT_EQ(heard, QStringList{QStringLiteral("697 http://b/ncms http://b/ncms")});
}

// setText bypasses the key filter that drops apostrophes, so the apostrophe reaches the store and
// must be written back exactly as given.
TEST_F(SetTest, OkWritesANewAddressHoldingAnApostrophe) {
    EXPECT_TRUE(run(12, [](frmSet& dlg) {
        dlg.txtServer()->setText("http://h/x?a='1'");  // pasted, not typed
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    }));
    EXPECT_EQ(stored(12), Variant("http://h/x?a='1'"));
}

TEST_F(SetTest, CancelAfterAnEditAsksAndNoKeepsTheWindowOpen) {
    store(697, "http://old");
    // Answers are used in order: No to the first question, asked by 取消, and Yes to the second,
    // asked by the close box.
    ui->answer(ui::vbNo, kQuit).answer(ui::vbYes, kQuit);
    EXPECT_FALSE(run(697, [](frmSet& dlg) {
        dlg.txtServer()->setFocus();
        dlg.txtServer()->selectAll();
        QTest::keyClicks(dlg.txtServer(), "http://new");
        EXPECT_TRUE(dlg.changed());
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());  // answered No
        dlg.close();                   // the close box asks too: Yes
        EXPECT_FALSE(dlg.isVisible());
    }));
    ASSERT_EQ(ui->prompts().size(), 2);
    // Both questions are the quit question; the first is checked for its title, its Yes/No
    // buttons, its question icon and its default button.
    const auto& q = ui->shown()[0].message;
    EXPECT_EQ(q.prompt, kQuit);
    EXPECT_EQ(q.title, QStringLiteral("医保测试"));
    EXPECT_EQ(q.buttons(), ui::vbYesNo);
    EXPECT_EQ(q.icon(), ui::Icon::Question);
    EXPECT_EQ(q.defaultButton(), 1);
    EXPECT_EQ(stored(697), Variant("http://old"));
}

// Esc is 取消: after an edit it asks (a real box: Esc there is No, Alt+Y is
// Yes); Enter on the focused 取消 presses it the same way.
TEST_F(SetTest, EscAndEnterOnCancelAskThroughTheRealQuestion) {
    store(697, "http://old");
    std::shared_ptr<test::ModalAnswer> no, yes;
    EXPECT_FALSE(run(697, [&](frmSet& dlg) {
        // Within this guard's scope the questions appear as real boxes, per the test's own
        // comment, and pressOnNextModal presses a key in the next modal one.
        ui::ServiceGuard realBoxes(nullptr);
        QTest::mouseClick(dlg.txtServer(), Qt::LeftButton);
        dlg.txtServer()->selectAll();
        QTest::keyClicks(dlg.txtServer(), "http://new");
        no = test::pressOnNextModal(Qt::Key_Escape);
        // Esc in the address acts as 取消 and asks; Esc in that box answers No, so the window stays
        // open.
        QTest::keyClick(dlg.txtServer(), Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
        dlg.cmdCancel()->setFocus(Qt::TabFocusReason);
        yes = test::pressOnNextModal(Qt::Key_Y, QString(), Qt::AltModifier);
        // Enter on the focused 取消 presses it; Alt+Y answers Yes and the window closes with the old
        // address still stored.
        QTest::keyClick(dlg.cmdCancel(), Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
    }));
    ASSERT_TRUE(no && no->answered);
    ASSERT_TRUE(yes && yes->answered);
    EXPECT_EQ(no->text, kQuit);
    EXPECT_EQ(yes->text, kQuit);
    EXPECT_EQ(stored(697), Variant("http://old"));
}

// The typed apostrophe is dropped, giving "abc"; Enter in the address moves the focus to 测试
// without saving, and 取消 then asks the quit question once, as the text was edited.
TEST_F(SetTest, KeysApostropheDroppedAndEnterMovesOn) {
    ui->answer(ui::vbYes, kQuit);
    EXPECT_FALSE(run(12, [](frmSet& dlg) {
        dlg.activateWindow();
        dlg.txtServer()->setFocus();
        QTest::keyClicks(dlg.txtServer(), "ab'c");
        EXPECT_EQ(dlg.txtServer()->text(), QStringLiteral("abc"));
        QTest::keyClick(dlg.txtServer(), Qt::Key_Return);
        EXPECT_EQ(dlg.focusWidget(), dlg.cmdTest());
        EXPECT_TRUE(dlg.isVisible());  // Enter does not save
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
    }));
    EXPECT_EQ(rows(12), 0);
    EXPECT_EQ(ui->prompts(), QStringList{kQuit});
}

TEST_F(SetTest, ConnectionTestAgainstTheServiceAndAClosedPort) {
    soap::LoopbackService service;
    ruralsim::RuralService rural;
    // The probe listens on a free port and closes when its scope ends, so a connection to
    // closedPort is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Both local services must pass the test with an information icon; the refused port and the
    // unparsable address fail with a critical one.
    const struct {
        QString address;
        const char* message;
        ui::Icon icon;
    } cases[] = {
        {service.address().toString() + QStringLiteral("?wsdl"), "测试成功！", ui::Icon::Information},
        {rural.address().toString(), "测试成功！", ui::Icon::Information},
        {QStringLiteral("http://127.0.0.1:%1/ncms?wsdl").arg(closedPort), "测试失败！", ui::Icon::Critical},
        {QStringLiteral("not an address"), "测试失败！", ui::Icon::Critical},
    };
    for (const auto& c : cases) {
        ui->clear();
        EXPECT_FALSE(run(12, [&](frmSet& dlg) {
            dlg.txtServer()->setText(c.address);
            QTest::mouseClick(dlg.cmdTest(), Qt::LeftButton);
            QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        }));
        // After setText, unlike typing, 取消 asks nothing here: the single message expected is the
        // test result.
        ASSERT_EQ(ui->prompts().size(), 1) << c.address.toStdString();
        EXPECT_EQ(ui->shown()[0].message.prompt, QString::fromUtf8(c.message)) << c.address.toStdString();
        EXPECT_EQ(ui->shown()[0].message.icon(), c.icon);
        EXPECT_EQ(ui->shown()[0].message.title, QStringLiteral("医保测试"));
    }
    EXPECT_EQ(rows(12), 0);  // the test stores nothing
}

TEST_F(SetTest, OwnedByTheClassWindowWhenOpen) {
    QWidget classes;
    classes.setObjectName("frm医保类别");
    // When the locator returns a widget, the window opens as that widget's child.
    frmSet::setOwnerLocator([&classes] { return &classes; });
    EXPECT_FALSE(run(12, [&classes](frmSet& dlg) {
        EXPECT_EQ(dlg.parentWidget(), &classes);
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
    }));
}

TEST_F(SetTest, FailingSaveKeepsTheWindowOpenAndRollsBack) {
    exec("DROP TABLE 保险参数");
    exec(
        "CREATE TABLE 保险参数 (险类 NUMBER(5) NOT NULL, 中心 NUMBER(5), 参数名 VARCHAR2(50) NOT NULL,"
        " 参数值 VARCHAR2(5), 是否固定 NUMBER(1), 序号 NUMBER(5), CHECK (length(参数值) <= 5))");
    EXPECT_FALSE(run(12, [this](frmSet& dlg) {
        dlg.txtServer()->setText("http://too-long");
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        // After the failed write the window stays open, saved() is false, and the transaction is
        // rolled back to level 0, so no row remains.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.saved());
        EXPECT_EQ(db->transactionLevel(), 0);
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
    }));
    EXPECT_EQ(rows(12), 0);
}

TEST_F(SetTest, FailingLoadShowsNoWindow) {
    int asked = 0;
    // The policy returns 1 the first time and 0 after; the test expects it to be consulted twice.
    comlib::setErrPolicy([&asked](const kv::Error&) { return ++asked == 1 ? 1 : 0; });
    exec("DROP TABLE 保险参数");
    // With the table dropped, loading fails and the function returns false without showing a
    // window.
    EXPECT_FALSE(kv::参数设置_TAVRYB(697));  // no dialog is scripted: showing one would fail
    EXPECT_EQ(asked, 2);
}

// While 测试 waits for the service the window stays, whatever closes it or
// clicks on it, and nothing done meanwhile acts afterwards: one test, one
// answer, the address as typed before.
TEST_F(SetTest, TheTestWaitHoldsTheWindowAndDropsWhatIsDoneMeanwhile) {
    // The server accepts the connection but answers only after the queued actions have run,
    // keeping the window in its wait for that long.
    QTcpServer slow;
    ASSERT_TRUE(slow.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/ncms?wsdl").arg(slow.serverPort());
    QPointer<QTcpSocket> client;
    int connections = 0;
    bool attempted = false, answered = false;
    // It answers once, and only after the actions are done and a client has connected; whichever
    // comes second, readyRead or the timer, sends the reply.
    const auto answer = [&] {
        if (!attempted || !client || answered) return;
        answered = true;
        const QByteArray body = "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\"/>";
        client->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        client->disconnectFromHost();
    };
    QObject::connect(&slow, &QTcpServer::newConnection, [&] {
        ++connections;
        client = slow.nextPendingConnection();
        // Before attempted is set, the request is read but left unanswered, which holds the test
        // in its wait.
        QObject::connect(client, &QTcpSocket::readyRead, [&] { answer(); });
    });
    bool inside = false, openDuringWait = false;
    QString textAfter;
    EXPECT_FALSE(run(12, [&](frmSet& dlg) {
        dlg.txtServer()->setText(address);
        // A zero timer fires inside the event loop that the wait runs. It records whether
        // WorkInProgress is running, then gives Esc, a window-system close, a second 测试 click, a
        // typed "x" and 取消, all while the wait is in progress.
        QTimer::singleShot(0, &dlg, [&] {
            inside = ui::WorkInProgress::running();
            QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_Escape);
            kv::test::closeFromWindowSystem(&dlg);
            QTest::mouseClick(dlg.cmdTest(), Qt::LeftButton);
            QTest::keyClicks(dlg.txtServer(), QStringLiteral("x"));
            QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            openDuringWait = dlg.isVisible();
            attempted = true;
            answer();
        });
        // This click returns only after the wait has ended with the reply.
        QTest::mouseClick(dlg.cmdTest(), Qt::LeftButton);
        QApplication::processEvents();
        textAfter = dlg.txtServer()->text();
        EXPECT_TRUE(dlg.isVisible());
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
    }));
    EXPECT_TRUE(inside);
    EXPECT_TRUE(openDuringWait);
    // None of the queued input acts: the text is unchanged, one connection was made, and the only
    // message shown is the test's success.
    EXPECT_EQ(textAfter, address);
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(ui->prompts(), QStringList{QStringLiteral("测试成功！")});
}

// A stored address longer than may be typed is shown whole and an untouched
// 确定 keeps it; an address the operator changed keeps to 200 characters.
TEST_F(SetTest, ALongStoredAddressIsShownWholeAndKeptUntouched) {
    // Untouched stored addresses always save, whatever their length. Edited with End, Backspace
    // and y, the 200 case saves, while 201 and 450 are refused with this message and focus returns
    // to the address.
    const QString tooLong = QStringLiteral("服务器地址所输入内容不能超过200个字符。");
    const struct {
        int length;
        bool backspace;   // the operator deletes the last character and types "y"
        bool saved;       // as the box shows it afterwards
    } cases[] = {
        {200, false, true}, {201, false, true}, {450, false, true},
        {200, true, true},  {201, true, false}, {450, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.backspace ? " edited" : " untouched"));
        const QString address = QStringLiteral("http://h/") + QString(c.length - 9, u'a');
        store(697, address);
        ui->clear();
        QString shown, edited;
        bool stayed = false;
        run(697, [&](frmSet& dlg) {
            shown = dlg.txtServer()->text();
            if (c.length == 450 && !c.backspace) kv::test::saveScreenshot(&dlg, "frmSet_long_address");
            if (c.backspace) {
                QTest::mouseClick(dlg.txtServer(), Qt::LeftButton);
                QTest::keyClick(dlg.txtServer(), Qt::Key_End);
                QTest::keyClick(dlg.txtServer(), Qt::Key_Backspace);
                QTest::keyClick(dlg.txtServer(), Qt::Key_Y);
            }
            edited = dlg.txtServer()->text();
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            stayed = dlg.isVisible();
            if (stayed) {
                EXPECT_EQ(QApplication::focusWidget(), dlg.txtServer());
                ui->answer(ui::vbYes, kQuit);
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            }
        });
        EXPECT_EQ(shown, address);
        EXPECT_EQ(stayed, !c.saved);
        // A refused save shows the length message first and leaves the stored address untouched; a
        // saved one stores the text as it stood before 确定.
        EXPECT_EQ(ui->prompts().value(0), c.saved ? QString() : tooLong);
        EXPECT_EQ(stored(697).toText(), c.saved ? edited : address);
        EXPECT_EQ(rows(697), 1);
    }
}

namespace {

// Two desks on one class's address: the other desk (a second connection to
// the same database) stores an address while the window is open.
class SetDesksTest : public SetTest {
protected:
    void SetUp() override {
        SetTest::SetUp();
        host = std::make_unique<kv::test::SharedHostFile>(false);
        db = host->first;
        gcnOracle = db;
        other = host->openDesk();
        store(697, "http://a/ncms");
    }
    void TearDown() override {
        SetTest::TearDown();
        db.reset();
        other.reset();
        host.reset();
    }
    std::unique_ptr<kv::test::SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

}  // namespace

TEST_F(SetDesksTest, AnAddressAnotherDeskStoredIsReplacedOnlyWhenTheOperatorSaysSo) {
    const QString replace = QStringLiteral("服务器地址已被其他操作员修改为http://b/ncms，是否用您输入的地址替换？");
    const QString saveAnyway = QStringLiteral("服务器地址已被其他操作员删除，是否用您输入的地址保存？");
    // The other desk stores through the kv_保险参数_Int procedure but deletes with plain SQL, so the
    // two are run differently at 632.
    const char* stores = "kv_保险参数_Int(697,'服务器地址','http://b/ncms')";
    const char* deletes = "DELETE FROM 保险参数 WHERE 险类=697 AND 参数名='服务器地址'";
    // Untouched, a changed row refuses the save with a refresh message. Typed, it asks whether to
    // replace or save anyway: Yes writes the typed address, while No or Enter on the real box
    // leaves the other desk's state.
    const struct {
        const char* what;
        const char* otherDesk;  // what the other desk does meanwhile ("" nothing)
        const char* typed;      // "" = untouched
        int answer;             // to the question (0: none asked)
        bool realBox;           // the question is the real box, answered by Enter (its default)
        const char* told;       // the message shown
        const char* stored;     // nullptr: no address stored
        bool saved;
    } cases[] = {
        {"untouched, nobody else", "", "", 0, false, "", "http://a/ncms", true},
        {"typed, nobody else", "", "http://c/ncms", 0, false, "", "http://c/ncms", true},
        {"untouched, the other desk stored", stores, "", 0, false, "服务器地址已被其他操作员修改，请刷新后重试。",
         "http://b/ncms", false},
        {"typed, the other desk stored, Enter on the question", stores, "http://c/ncms", 0, true, "", "http://b/ncms",
         false},
        {"typed, the other desk stored, 否", stores, "http://c/ncms", ui::vbNo, false, "", "http://b/ncms", false},
        {"typed, the other desk stored, 是", stores, "http://c/ncms", ui::vbYes, false, "", "http://c/ncms", true},
        {"untouched, the other desk deleted", deletes, "", 0, false, "服务器地址已被其他操作员删除，请刷新后重试。",
         nullptr, false},
        {"typed, the other desk deleted, Enter on the question", deletes, "http://c/ncms", 0, true, "", nullptr,
         false},
        {"typed, the other desk deleted, 否", deletes, "http://c/ncms", ui::vbNo, false, "", nullptr, false},
        {"typed, the other desk deleted, 是", deletes, "http://c/ncms", ui::vbYes, false, "", "http://c/ncms", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ui->clear();
        // The question depends on what the other desk did: a deleted row asks whether to save
        // anyway, and a changed row asks whether to replace it.
        const QString question = c.otherDesk == deletes ? saveAnyway : replace;
        if (c.answer) ui->answer(c.answer, question);
        // A Yes to the quit question is always queued for closing a window left open; that
        // question is removed from the prompts at 657 before they are compared.
        ui->answer(ui::vbYes, kQuit);
        QStringList real;
        QString shownAfter;
        const bool saved = run(697, [&](frmSet& dlg) {
            if (*c.typed) {
                kv::test::click(dlg.txtServer());
                dlg.txtServer()->selectAll();
                QTest::keyClicks(dlg.txtServer(), QString::fromUtf8(c.typed));
            }
            if (c.otherDesk == stores)
                other->executeProcedure(QString::fromUtf8(c.otherDesk));
            else if (*c.otherDesk)
                other->execute(QString::fromUtf8(c.otherDesk));
            {
                // The real box is shown only while the 确定 click runs and only in the realBox
                // cases; Enter answers it with its default button.
                std::optional<kv::test::RealBoxes> boxes;
                if (c.realBox) boxes.emplace(Qt::Key_Return);
                QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
                if (boxes) real = boxes->prompts();
            }
            shownAfter = dlg.txtServer()->text();
            if (dlg.isVisible()) dlg.close();
        });
        EXPECT_EQ(saved, c.saved);
        if (c.stored) {
            EXPECT_EQ(stored(697), Variant(c.stored));
            EXPECT_EQ(rows(697), 1);
        } else {
            EXPECT_EQ(rows(697), 0);
        }
        // No transaction is left open, whichever way the save went.
        EXPECT_EQ(db->transactionLevel(), 0);
        QStringList expected;
        if (*c.told) expected << QString::fromUtf8(c.told);
        if (c.answer) expected << question;
        QStringList told = ui->prompts();
        told.removeAll(kQuit);
        EXPECT_EQ(told, expected) << told.join(u'/').toStdString();
        if (c.realBox) {
            EXPECT_EQ(real, QStringList{question});
        }
        // Refused untouched, the window shows the address as it stands now.
        if (*c.told) {
            EXPECT_EQ(shownAfter, c.stored ? QString::fromUtf8(c.stored) : QString());
        }
        TearDown();
    }
}

// An address given to the box by every way text arrives: typed, it stops at
// 200 characters and is saved so; pasted, dropped or committed by an input
// method it is taken whole, never cut, and 确定 refuses it with the length
// message, nothing saved.
TEST_F(SetTest, AnAddressOverItsLimitIsNeverCutHoweverItArrives) {
    const QString address = QStringLiteral("http://h/") + QString(221, u'a');  // 230 characters
    const QString tooLong = QStringLiteral("服务器地址所输入内容不能超过200个字符。");
    // arrivals() yields each way text can reach the box, paired with its name for the trace.
    for (const auto& [route, how] : kv::test::arrivals()) {
        SCOPED_TRACE(route);
        store(697, QStringLiteral("http://old"));
        ui->clear();
        QString shown;
        bool stayed = false;
        run(697, [&](frmSet& dlg) {
            dlg.txtServer()->setFocus();
            dlg.txtServer()->selectAll();
            // The box is emptied first, so the arriving text is all it holds.
            QTest::keyClick(dlg.txtServer(), Qt::Key_Delete);
            kv::test::arrive(dlg.txtServer(), how, address);
            shown = dlg.txtServer()->text();
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            stayed = dlg.isVisible();
            if (stayed) {
                ui->answer(ui::vbYes, kQuit);
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            }
        });
        if (how == kv::test::Arrival::Keys) {
            EXPECT_EQ(shown, address.left(200));
            EXPECT_FALSE(stayed);
            EXPECT_EQ(stored(697).toText(), address.left(200));
        } else {
            EXPECT_EQ(shown, address);
            EXPECT_TRUE(stayed);
            EXPECT_EQ(ui->prompts().value(0), tooLong);
            EXPECT_EQ(stored(697).toText(), QStringLiteral("http://old"));
        }
    }
}

// An apostrophe never reaches the address, however it arrives: typed, the
// key does nothing; pasted, dropped or committed by an input method, the
// text holding it is refused whole.
TEST_F(SetTest, AnApostropheNeverReachesTheAddressHoweverItArrives) {
    const QString given = QStringLiteral("http://h'x/");
    for (const auto& [route, how] : kv::test::arrivals()) {
        SCOPED_TRACE(route);
        ui->clear();
        QString shown;
        run(697, [&](frmSet& dlg) {
            dlg.txtServer()->setFocus();
            dlg.txtServer()->selectAll();
            QTest::keyClick(dlg.txtServer(), Qt::Key_Delete);
            kv::test::arrive(dlg.txtServer(), how, given);
            shown = dlg.txtServer()->text();
            // The box was edited by the Delete, so 取消 asks the quit question, answered Yes here.
            ui->answer(ui::vbYes, kQuit);
            QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
        });
        EXPECT_EQ(shown, how == kv::test::Arrival::Keys ? QStringLiteral("http://hx/") : QString());
    }
}

// 确定 while the address is written: what the operator gives meanwhile (a
// click on another window, a key there) is queued by the window system and
// dropped when it is delivered after the write; the window closes with the
// address as typed, and a click given afterwards acts.
TEST_F(SetTest, NothingGivenWhileTheAddressIsWrittenActsAfterIt) {
    store(697, "http://a/ncms");
    // The slow connection wraps db and becomes gcnOracle, so the window's write goes through it
    // and can run the input in the middle of the write.
    auto slow = std::make_shared<kv::test::SlowConnection>(db);
    gcnOracle = slow;
    kv::test::Bystander bystander;
    QWidget* other = bystander.button();
    struct Input {
        const char* name;
        std::function<void()> give;
    };
    // Each input is queued through the window system during the write; the bystander's click count
    // shows whether it acted when delivered.
    const Input inputs[] = {
        {"a click on another window", [other] { kv::test::QueuedInput::click(other); }},
        {"Space on another window's button",
         [other] {
             other->setFocus();
             kv::test::QueuedInput::key(other, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
         }},
    };
    int n = 0;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // Each run types its own address, ending in 1 or 2, so the stored value shows that run's
        // save went through.
        const QString typed = QStringLiteral("http://b/ncms%1").arg(++n);
        EXPECT_TRUE(run(697, [&](frmSet& dlg) {
            kv::test::QueuedInput::settle(&dlg);
            dlg.txtServer()->setText(typed);
            // The input is given once, while the kv_保险参数_Int write is in progress.
            slow->onceInWrite(QStringLiteral("kv_保险参数_Int"), input.give);
            QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_FALSE(dlg.isVisible());
        }));
        QApplication::processEvents();
        // One slow write per run, no bystander click, and the typed address is stored.
        EXPECT_EQ(slow->slowWrites, 1);
        EXPECT_EQ(bystander.clicks, 0);
        EXPECT_EQ(stored(697), Variant(typed));
    }
    // A click queued after the runs, with no write in progress, reaches the bystander.
    kv::test::QueuedInput::click(other);
    QApplication::processEvents();
    EXPECT_EQ(bystander.clicks, 1);
}
