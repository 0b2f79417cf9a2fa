/*
 * Defines the shared layer's per-thread state and creates the six service components when they are
 * first needed, connecting them to the calling thread's host connection.
 */
#include "globals.h"

#include "platform/core/writetransaction.h"

namespace kv {

thread_local ConnectionPtr gcnOracle;
thread_local QString gstrSQL;
thread_local QString gstrSysName;
thread_local UserInfo gUserInfo;
thread_local QString gstrUserName;
thread_local long glngSys = 0;
thread_local QString gstrPrivs;
thread_local QString gstrDbUser;
thread_local QString gstrMatch;
thread_local int gintInsure = 0;
thread_local QString gstr医院编码;
thread_local QString gstr区域代码;

thread_local std::shared_ptr<comlib::ComLib> gobjComLib;
thread_local std::shared_ptr<comlib::CommFun> gobjCommFun;
thread_local std::shared_ptr<comlib::Control> gobjControl;
thread_local std::shared_ptr<comlib::Database> gobjDatabase;
thread_local std::shared_ptr<comlib::PrintMode> gobjPrintMode;
thread_local std::shared_ptr<comlib::Report> gobjReport;

namespace {
// The host connection of the calling thread is the one the waits ask after.
bool hostConnectionHoldsWrite() { return gcnOracle && gcnOracle->holdsWriteTransaction(); }
// The comma expression runs addProbe once at static initialisation. Write-transaction waits can
// then ask whether this thread's gcnOracle holds a write transaction.
[[maybe_unused]] const bool probeInstalled = (writeTransactions::addProbe(&hostConnectionHoldsWrite), true);
}  // namespace

void CreateServiceComponents() {
    if (gobjComLib) return;
    // The source reads gcnOracle each time it is called, so the components use the connection the
    // calling thread holds at that moment, not the one it held at creation.
    comlib::setConnectionSource([] { return gcnOracle; });
    gobjComLib = std::make_shared<comlib::ComLib>();
    gobjCommFun = std::make_shared<comlib::CommFun>();
    gobjControl = std::make_shared<comlib::Control>();
    gobjDatabase = std::make_shared<comlib::Database>();
    gobjPrintMode = std::make_shared<comlib::PrintMode>();
    gobjReport = std::make_shared<comlib::Report>();
}

QString ProductName() {
    return QStringLiteral("kavlor");
}

}  // namespace kv
