#pragma once
// frm医保类别编辑 ("医保类别编辑"): creates an insurance class or changes one,
// and brings the class list of the insurance class window up to date.
#include <functional>
#include <optional>

#include "editorbase.h"
#include "platform/hostdb/unitofwork.h"
#include "shared/loadedrows.h"

class QCheckBox;

namespace kv::classes {

class frm医保类别编辑 : public EditorBase {
    // No meta-object: moc takes ASCII class names only.
public:
    explicit frm医保类别编辑(QWidget* parent = nullptr);

    // "" creates a class; otherwise the number of the class to change.
    // True when the class was saved.
    static bool 编辑医保类别(const QString& str序号);

    QCheckBox* chk中心() const { return chk中心_; }
    QCheckBox* chk禁止() const { return chk禁止_; }

private:
    bool load(const QString& str序号);
    bool IsValid() override;
    bool SaveData() override;
    void showLoaded();
    // Runs `write` in the save's unit of work once the class is as it was
    // read; true when committed.
    bool saveChecked(int number, const std::function<void()>& write);
    void updateClassList(int number);

    QCheckBox* chk中心_ = nullptr;
    QCheckBox* chk禁止_ = nullptr;
    QString str序号_;
    QString loadSql_;
    LoadedRows loaded_;  // the class as read (an existing class)
};

}  // namespace kv::classes
