#pragma once
// frm医保类别中心 ("医保中心编辑"): adds an insurance centre to a class or
// changes one, and brings the centre combo of the insurance class window up
// to date.
#include "editorbase.h"
#include "shared/loadedrows.h"

class QGroupBox;

namespace kv::classes {

class frm医保类别中心 : public EditorBase {
    // No meta-object: moc takes ASCII class names only.
public:
    explicit frm医保类别中心(QWidget* parent = nullptr);

    // Class lng险类; "" adds a centre, otherwise the number of the centre to
    // change.  True when the centre was saved.
    static bool 编辑保险中心(long lng险类, const QString& str序号);

private:
    bool load(long lng险类, const QString& str序号);
    bool IsValid() override;
    bool SaveData() override;
    void showLoaded();

    long lng险类_ = 0;
    QString str序号_;
    QString loadSql_;
    LoadedRows loaded_;  // the centre as read (an existing centre)
};

}  // namespace kv::classes
