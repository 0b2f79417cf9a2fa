#pragma once
// frm保险病种目录, "保险病种目录下载": fetches the rural scheme's disease
// catalogue (getDiseaseCatalog) and stores every entry as an insurance
// disease of the class through kv_保险病种_沅岚合医, each with a fresh ID.
#include "platform/ui/formbase.h"
#include <functional>

class QLabel;
class QPushButton;

namespace kv::diseases {

class frm保险病种目录 : public ui::FormDialog {
public:
    static void ShowMe(QWidget* owner, int 险类);
    frm保险病种目录(QWidget* owner, int 险类);

    QPushButton* cmdDown() const { return cmdDown_; }
    QPushButton* cmdStop() const { return cmdStop_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QLabel* LabStatus() const { return LabStatus_; }
    QLabel* labBar() const { return labBar_; }
    QLabel* pbrBar() const { return pbrBar_; }

    void download();
    void stop() { stop_ = true; }
    // Called before each entry is stored, with its index (tests stop there).
    void setEntryHook(std::function<void(int index)> hook) { hook_ = std::move(hook); }

private:
    void idle();
    // The running look: 下载 hidden, 关闭 disabled, 终止 shown (usable once
    // the catalogue is in).
    void showRunning(bool stopUsable);
    // One step of the download under the error convention: idle while the
    // error centre asks, running again when it repeats the step.
    bool runStep(bool stopUsable, const std::function<void()>& step);

    int 险类_;
    bool stop_ = false;
    std::function<void(int)> hook_;
    QLabel* LabStatus_ = nullptr;
    QLabel* pbrBar_ = nullptr;
    QLabel* labBar_ = nullptr;
    QPushButton* cmdDown_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace kv::diseases
