#pragma once
// The tools window of module 1607: a two-level list of large icons whose
// only behaviour is moving between the levels.
#include "platform/ui/formbase.h"
#include <QString>
#include <cstdint>
#include <vector>

namespace kv::ui {
class ListView;
}

namespace kv::ruralscheme {

class frm医保工具 : public ui::FormDialog {
public:
    // Shows the window modally with frmParent as its owner; returns when it
    // is closed.  intInsure is not used.
    static void ShowForm(QWidget* frmParent, std::int16_t intInsure);

    explicit frm医保工具(QWidget* parent = nullptr);
    ~frm医保工具() override;

    // The list: an item's key is "K_" + its number, its tag the level (""
    // at the top); 返回 is ghosted at the top level.  Each level opens with
    // its first item selected.
    ui::ListView* lvwMain() const { return lvwMain_; }
    // Opens the selected item (a double-click or Enter on the list).
    void openSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every close saves the size and position.
    void closing(int result) override;

private:
    struct Entry {
        int 上级ID;
        int ID;
        QString 标题;
        QString 权限;
    };
    void addItem(int number, const QString& text, const QString& icon, const QString& tag);
    void addFixedItems(const QString& tag, bool topLevel);

    ui::ListView* lvwMain_ = nullptr;
    QString privs_;
    std::vector<Entry> entries_;
};

}  // namespace kv::ruralscheme
