#pragma once
// frmLoad ("下载上传"): runs the centre's catalogue query of_mitem_query
// over a fixed date range when it opens and again at each start; what the
// query returns is not used.
#include "platform/ui/formbase.h"

#include "platform/core/recordset.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv::items {

class frmLoad : public ui::FormDialog {
public:
    explicit frmLoad(QWidget* parent = nullptr);

    // Set by the opener (上传新项目); the window does not read them.
    QString flag;
    RecordsetPtr rs;
    // True after 中断, False after 开始; nothing reads it.
    bool bCut = false;

    // Runs the catalogue query once.
    void action();

    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }
    QTimer* Timer1() const { return timer1_; }

protected:
    // Esc and the close box do what 退出 does, and only while it can be
    // pressed (after 中断).
    bool canClose(int result) override;

private:
    QPushButton* command1_;
    QPushButton* command2_;
    QTimer* timer1_;
    QLabel* lbTip_;
    QProgressBar* pg_;
};

}  // namespace kv::items
