#pragma once
// Filing the patient whose insurance card has just been read.
//
// The card string (卡信息串) is the identity text of the card dialog without
// its patient-ID field: fields separated by ";", numbered from 0, padded to
// 27 fields before reading (0 卡号 or "-1", 1 医保号, 3 姓名, 4 性别,
// 5 出生日期, 6 身份证号, 7 工作单位 "名称(编码)", 8 中心, 16 年龄, the
// account's and the yearly figures' values in 2, 9–15, 17–22, 24–26).
//
// Save病人信息 finds the patient through the insured account of the class
// (or takes the ID the caller knows), creates the patient or rewrites the
// stored row, and files the account and the current year's figures, through
// kv_病人信息_Insert / kv_病人信息_Update, kv_保险帐户_insert and
// kv_帐户年度信息_Insert, all in one unit of work of its own on gcnOracle (a
// savepoint when the caller already holds one).  Texts go into the call
// texts with apostrophes doubled.  The stored patient is read, and the
// deactivation message and the name question shown, before the unit; the
// unit writes only while that patient is still as read (else it reads and
// asks again).  An error rolls the unit back before the error centre asks;
// 重试 runs the unit again from its check.
//
// Result: the patient ID filed under (lng病人ID when given, else the one
// found, else a new number); lng病人ID unchanged, nothing written, when the
// card string is blank; 0 when the patient is deactivated (a message is
// shown), when the operator answers No to the name question, or when the
// error centre gives up on a failure (everything rolled back).  Inside a
// transaction the caller holds, an error is raised to the caller with the
// filing's own savepoint undone.
#include <QDateTime>
#include <QString>

namespace kv {

long Save病人信息(int bytKind, const QString& str卡信息, long lng病人ID, int intInsure);

// The work-unit code of a work-unit text "名称(编码)": the text after its last
// "(" without that text's last character; the whole text when it holds no
// "(".  Raises kv::Error for a text ending in "(".
QString WorkUnitCode(const QString& unit);

// The age filed when the card gives none: whole days from the birth date to
// the filing time, divided by 365 and rounded; 0 when birthText is no date.
long ComputedAge(const QString& birthText, const QDateTime& filingTime);

}  // namespace kv
