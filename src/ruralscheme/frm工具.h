#pragma once
// The web-service test client: a tree of business codes, a request template
// for each, requests built from the host database for a typed inpatient
// number, and the service's reply as received.
//
// The business tree (Tree.xml) and the templates (Tree.txt) live in the
// folder of the setting KAVLOR\公共全局\医保测试目录, by default the folder
// of the settings store.
#include "platform/ui/formbase.h"
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv::ruralscheme {

// The last stay request the window built (405 and the stay identifier).
extern thread_local QString gstrXML;

// The folder of Tree.xml and Tree.txt.
QString TestTreeFolder();

// The requests the window builds, as pure texts.
QString StayRequest(const QString& hospId);
QString ClearRequest(const QString& hospId);

class frm工具 : public ui::FormDialog {
public:
    explicit frm工具(QWidget* parent = nullptr);
    // Shows the window modally with its owner.
    static void ShowMe(QWidget* owner);

    // Reads the template file; a missing file leaves the templates as they were.
    void loadTest();
    // Selects a node by key and acts as a click on it.
    void clickNode(const QString& key);
    // Enter in the inpatient-number box: builds the current code's request.
    void buildRequest();
    // 调用: sends the request box to the service and shows the reply.
    void send();

    QTreeWidget* tv() const { return tv_; }
    QLineEdit* txt住院号() const { return txt住院号_; }
    QLineEdit* Text1() const { return Text1_; }
    QLineEdit* Text2() const { return Text2_; }
    QPlainTextEdit* txtMain() const { return txtMain_; }
    QPlainTextEdit* txtBack() const { return txtBack_; }
    const QString& code() const { return code_; }
    QTreeWidgetItem* node(const QString& key) const;
    // The splitters between the tree and the request box, and between the
    // request and reply boxes.
    QLabel* lb() const { return lb_; }
    QLabel* lbsp() const { return lbsp_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadTree();
    void dragSplitter(QLabel* splitter, int pointerX);
    void showTemplate(const QString& code);
    QString admissionRequest(long patient, long stay);
    QString settlementRequest(long patient, long stay);

    QLineEdit* txt住院号_ = nullptr;
    QLineEdit* Text1_ = nullptr;
    QLineEdit* Text2_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QTreeWidget* tv_ = nullptr;
    QPlainTextEdit* txtMain_ = nullptr;
    QPlainTextEdit* txtBack_ = nullptr;
    QLabel* lb_ = nullptr;
    QLabel* lbsp_ = nullptr;
    // The drag: the pointer's position within the splitter at the press and,
    // for lb, the request box's right edge then.
    int pressX_ = 0;
    int pressRight_ = 0;
    QString templates_;
    QString code_;
    bool sending_ = false;  // a call runs (Work runs once)
};

}  // namespace kv::ruralscheme
