#pragma once
// Initialisation, the scheme's start-up, the identification cancel, the
// maintenance entry and the monthly common-disease refresh.
#include "platform/hostdb/connection.h"
#include "shared/trace/journal.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace kv {

class clsI_TAVRYB;

bool RunInitInsure(ConnectionPtr& cnOracle, std::int16_t& intInsure);
void RunCodeMan(clsI_TAVRYB& self, std::int32_t lngSys, std::int32_t lngModul, ConnectionPtr& cnMain,
                QWidget*& frmMain, const QString& strDbUser, std::int16_t intInsure);

bool 医保初始化_TAVRYB(std::int16_t intInsure);
bool 身份标识撤销_TAVRYB(std::uint8_t bytType, std::int32_t lng病人ID, std::int16_t intInsure);
void Update常用疾病();
// The workstation's date as the refresh reads it (tests set it; empty = today).
void SetWorkstationDateSource(std::function<QDate()> source);

// The maintenance windows by module number.  Each window's subsystem
// registers how to open it (ShowForm(owner, class)); a number without a
// window opens nothing.
using ShowFormFn = std::function<void(QWidget* owner, std::int16_t intInsure)>;
void RegisterMaintenanceWindow(std::int32_t lngModul, ShowFormFn show);

// The listing's side (kvhost intents, through the component library): on this
// thread, one reading of the business log that lists its open entries (the
// torn lines and the files that could not be read with them), reading the
// host database `connection` too (null: only what the business log itself
// proves): each open entry that is not in flight and that the settlement
// records or its family's proof show settled is closed and left out, one
// proven whose completion the log could not take is listed with
// Intent::closable set.  A day file another program holds is waited for
// once.  Never raises, asks nothing.
journal::Findings ListOpenEntries(const ConnectionPtr& connection);

}  // namespace kv
