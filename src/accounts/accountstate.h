#pragma once
// What the insured-account window keeps beyond its widget: one set per host
// thread, living as long as the thread, so closing and reopening the window
// finds its class, filter, list and initialisation cache again.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "platform/core/recordset.h"

namespace kv::accounts {

struct AccountWindowState {
    std::int16_t mint险类 = 0;
    QString mstrFilter;
    RecordsetPtr mrs帐户;
    // 保险类别.具有中心 of the classes loaded into the combo, by class.
    std::map<int, double> mcol具有中心;
    // Result of the scheme's start-up per class; never cleared.
    std::map<int, bool> mcol初始化;
    // The extra identity columns (names only, each an offered column).
    QStringList mstr补充字段;
    bool mblnFirst = false;
};

AccountWindowState& WindowState();

// The scheme's start-up for a class, run at most once per class for the
// thread's life: a stored result (also a failure) is returned again.
bool CheckInitInsure(std::int16_t intInsure);

// Settings of the window: the extra identity fields, read from the settings
// store and kept to the columns the chooser offers.
QString FieldsSection();
QString ReadStoredFields();
void SaveStoredFields(const QString& value);
// The columns of 病人信息 the chooser offers (its query without a stored
// choice).  Raises a database failure.
QStringList OfferedColumns();
// The stored choice kept to the offered columns, in stored order.
QStringList ValidStoredFields();

}  // namespace kv::accounts
