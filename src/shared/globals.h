#pragma once
// Module state of the shared layer: one copy per host thread, living as long
// as the thread.  Set by the host entry points (InitOracle, InitInsure,
// CodeMan) and read by every subsystem.
#include <QString>
#include <memory>

#include "platform/comlib/comlib.h"
#include "platform/hostdb/connection.h"

namespace kv {

// The current operator, filled by GetUserInfo (empty until a row is found).
struct UserInfo {
    long ID = 0;
    long 部门ID = 0;
    QString 编号;
    QString 姓名;
    QString 简码;
    QString 用户名;  // the database user name
    QString 部门名称;
};

// The host's open connection; every statement runs on it.
extern thread_local ConnectionPtr gcnOracle;
// The statement in work (OpenRecord with an empty statement runs it).
extern thread_local QString gstrSQL;
// Title of the system's message boxes (registry 注册信息\GSTRSYSNAME).
extern thread_local QString gstrSysName;
extern thread_local UserInfo gUserInfo;
// Copy of gUserInfo.姓名 (printed after "打印人：").
extern thread_local QString gstrUserName;
// The host's system number (CodeMan's argument; IsVersion1020 reads the
// registry's 系统号 into a local value and leaves this alone).
extern thread_local long glngSys;
// Privilege text of the module CodeMan opened.
extern thread_local QString gstrPrivs;
// The host's database user and input-matching mode handed over by CodeMan.
extern thread_local QString gstrDbUser;
extern thread_local QString gstrMatch;
// The current insurance class (险类).
extern thread_local int gintInsure;
// The hospital's code at the insurance centre and the region code (scheme
// state read by the business call and the centre transactions).
extern thread_local QString gstr医院编码;
extern thread_local QString gstr区域代码;

// The host maker's six service components, created once per thread.
extern thread_local std::shared_ptr<comlib::ComLib> gobjComLib;
extern thread_local std::shared_ptr<comlib::CommFun> gobjCommFun;
extern thread_local std::shared_ptr<comlib::Control> gobjControl;
extern thread_local std::shared_ptr<comlib::Database> gobjDatabase;
extern thread_local std::shared_ptr<comlib::PrintMode> gobjPrintMode;
extern thread_local std::shared_ptr<comlib::Report> gobjReport;

// Creates the six service components when gobjComLib is not set on this
// thread (the test is on gobjComLib alone).  The components run on the
// thread's current gcnOracle (on the connection initCommon was handed while
// gcnOracle is not set).
void CreateServiceComponents();

// Product name of the component's version information (first argument of
// the statement trace).
QString ProductName();

}  // namespace kv
