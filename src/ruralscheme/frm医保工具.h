#pragma once
// The tools window of module 1607: a two-level list of large icons whose
// only behaviour is moving between the levels.
#include "platform/ui/formbase.h"
#include <QString>
#include <cstdint>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace kv::ruralscheme {

class frm医保工具 : public ui::FormDialog {
public:
    // Shows the window modally with frmParent as its owner; returns when it
    // is closed.  intInsure is not used.
    static void ShowForm(QWidget* frmParent, std::int16_t intInsure);

    explicit frm医保工具(QWidget* parent = nullptr);
    ~frm医保工具() override;

    QListWidget* lvwMain() const { return lvwMain_; }
    // Item data: the key ("K_" + number), the tag (the level, "" at the top)
    // and the top-level mark of 返回.
    static constexpr int kKeyRole = Qt::UserRole + 1;
    static constexpr int kTagRole = Qt::UserRole + 2;
    static constexpr int kGhostedRole = Qt::UserRole + 3;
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
    void addItem(int number, const QString& text, int icon, const QString& tag);
    void addFixedItems(const QString& tag, bool topLevel);

    QListWidget* lvwMain_ = nullptr;
    QString privs_;
    std::vector<Entry> entries_;
};

}  // namespace kv::ruralscheme
