#pragma once
// frm病种查找, "查找": finds the diseases of a class whose code or name holds
// a text and steps the catalogue window's selection from match to match.
// Modeless, owned by the catalogue window, closed with it.
#include "platform/ui/formbase.h"
#include <vector>

class QLineEdit;
class QPushButton;

namespace kv::diseases {

class DiseaseFindTarget;

class frm病种查找 : public ui::FormDialog {
public:
    frm病种查找(QWidget* owner, DiseaseFindTarget* target);

    long lng险类 = 0;

    QLineEdit* txt内容() const { return txt内容_; }
    QPushButton* cmdFind() const { return cmdFind_; }
    QPushButton* cmd取消() const { return cmd取消_; }
    void find();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Every close forgets the matches of the last search.
    void closing(int result) override;

private:
    void reset();

    DiseaseFindTarget* target_;
    QLineEdit* txt内容_ = nullptr;
    QPushButton* cmdFind_ = nullptr;
    QPushButton* cmd取消_ = nullptr;
    std::vector<long> matches_;
    std::size_t current_ = 0;
};

}  // namespace kv::diseases
