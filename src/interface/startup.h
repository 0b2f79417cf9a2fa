#pragma once
// Initialisation, the scheme's start-up, the identification cancel, the
// maintenance entry and the monthly common-disease refresh.
#include "platform/hostdb/connection.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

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

}  // namespace kv
