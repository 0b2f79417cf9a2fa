/*
 * Maps six fixed keys to standard icons of the application's current style; any other key gives an
 * empty icon. diseaseList builds a ui::ListView with the given headers and registers each of the
 * six icons under its key, passing the same icon for both image slots.
 */
#include "listimages.h"

#include <QApplication>
#include <QStyle>

namespace kv::diseases {

QIcon diseaseIcon(const QString& key) {
    QStyle* s = QApplication::style();
    if (key == QLatin1String("Fix")) return s->standardIcon(QStyle::SP_FileIcon);
    if (key == QLatin1String("FixD")) return s->standardIcon(QStyle::SP_DriveHDIcon);
    if (key == QLatin1String("Common")) return s->standardIcon(QStyle::SP_DirIcon);
    if (key == QLatin1String("CommonD")) return s->standardIcon(QStyle::SP_DirOpenIcon);
    if (key == QLatin1String("Disease")) return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (key == QLatin1String("Limit")) return s->standardIcon(QStyle::SP_DialogApplyButton);
    return {};
}

ListView* diseaseList(const QStringList& headers, QWidget* parent) {
    auto* list = new ListView(headers, parent);
    for (const char* key : {"Fix", "FixD", "Common", "CommonD", "Disease", "Limit"}) {
        const QIcon icon = diseaseIcon(QString::fromLatin1(key));
        list->addImage(QString::fromLatin1(key), icon, icon);
    }
    return list;
}

}  // namespace kv::diseases
