#pragma once
// Initialisation, the scheme's start-up, the identification cancel, the
// maintenance entry and the monthly common-disease refresh.
#include "platform/hostdb/connection.h"
#include "shared/journal.h"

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
// thread, reading the host database `connection` (null: only what the
// business log itself proves), closes each open entry of the business log
// that is not in flight and that the settlement records or its family's
// proof show settled.  Gives those proven whose completion the log could
// not take (Intent::closable set).  Never raises, asks nothing.
std::vector<journal::Intent> CloseSettledEntries(const ConnectionPtr& connection);

}  // namespace kv
