#pragma once
// frmSet: the settings window of an insurance class — the web-service
// address (insurance parameter 服务器地址), with a connection test.
#include "platform/ui/formbase.h"
#include <QString>
#include <functional>
#include <optional>

#include "shared/loadedrows.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

// Shows the settings window for class `intInsure`; true when the operator
// saved the address with 确定.  `classGone`, when given, is set when the
// window closed because the class is no longer the one it read (another
// desk deleted it, or made another under its number; nothing written): the
// window that opened it lists the classes again.  `listedName`, when given,
// is the 名称 under which the window that opens it lists the class: the save
// writes only for the class so listed, one deleted or made again under its
// number since that window read it included.  Without it the class counts
// as the settings window reads it when it opens.
bool 参数设置_TAVRYB(int intInsure, bool* classGone = nullptr,
                     const std::optional<QString>& listedName = std::nullopt);

namespace dialogs {

class frmSet : public ui::FormDialog {
    Q_OBJECT
public:
    explicit frmSet(QWidget* parent = nullptr);
    ~frmSet() override;

    // Loads the address of class `intInsure`, shows the window modally and
    // returns whether the address was saved with 确定 (`classGone`,
    // `listedName`: as 参数设置_TAVRYB's).
    static bool 参数设置(int intInsure, bool* classGone = nullptr,
                         const std::optional<QString>& listedName = std::nullopt);

    // The window the settings window is shown over (the insurance-class
    // window while it is open).  The class setup installs the locator.
    static void setOwnerLocator(std::function<QWidget*()> locator);
    // Whether a web service answers at an address (the 测试 button).  The
    // default fetches the address and accepts a service description or a
    // SOAP answer; tests may replace it.
    using Tester = std::function<bool(const QString& address)>;
    static void setTester(Tester tester);
    static bool defaultTester(const QString& address, int timeoutMs = 5000);

    QLineEdit* txtServer() const { return txtServer_; }
    QPushButton* cmdTest() const { return cmdTest_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    bool saved() const { return saved_; }
    bool changed() const { return changed_; }
    // Whether a save found the class deleted by another desk, or another
    // made under its number (its 名称 not as read).
    bool classGone() const { return classGone_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Unsaved edits ask before any close.
    bool canClose(int result) override;

private:
    bool load();
    bool SaveSet();
    // One attempt: writes the address when the class is still as read and
    // the stored rows are `expected`; false when they are not (nothing
    // written; classGone_ tells which), nullopt when it failed.
    std::optional<bool> writeOver(const LoadedRows& expected);
    void test();
    void ok();
    void cancel();

    QGroupBox* fra_ = nullptr;
    QLabel* lblEdit_ = nullptr;
    QLineEdit* txtServer_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    int class_ = 0;
    bool saved_ = false;
    bool changed_ = false;
    bool classGone_ = false;
    QString classRefusal_;  // what a save told of the class when classGone_
    // The class's 名称 as the opening window listed it, else as read when the
    // window opened; nothing when it was not there.
    std::optional<QString> className_;
    bool classListed_ = false;  // className_ is the opening window's
    LoadedRows loaded_;  // the stored address rows as read
};

}  // namespace dialogs
}  // namespace kv
