#pragma once
// The disease windows' lists: the toolkit's list view with the windows' image
// list ("Fix", "FixD", "Common", "CommonD", "Disease", "Limit", the same
// picture large and small), opening in the report view.
#include <QIcon>
#include <QStringList>

#include "platform/ui/listview.h"

namespace kv::diseases {

using ui::ListView;

QIcon diseaseIcon(const QString& key);

// A list with these column headers and the image list.
ListView* diseaseList(const QStringList& headers, QWidget* parent = nullptr);

}  // namespace kv::diseases
