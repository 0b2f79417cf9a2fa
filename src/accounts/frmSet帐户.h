#pragma once
// frmSet帐户: the colour of the even rows and the font size of the account
// grid, kept as the operator's private settings.
#include "platform/ui/formbase.h"
#include <cstdint>

class QLabel;
class QPushButton;

namespace kv::accounts {

// The private settings of the account grid.
inline constexpr char kSettingColour[] = "保险帐户\\间隔颜色";
inline constexpr char kSettingFontSize[] = "保险帐户\\字体大小";

class frmSet帐户 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII; the dialog
    // needs no signals or slots of its own.
public:
    // Shows the dialog modally without owner; its bok afterwards (true when
    // the operator saved with 确定).
    static bool ShowSettings();

    explicit frmSet帐户(QWidget* parent = nullptr);
    ~frmSet帐户() override;

    bool bok = false;

    QLabel* Label3() const { return label3_; }
    QLabel* Label4() const { return label4_; }
    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }
    QPushButton* Command3() const { return command3_; }
    std::int32_t colour() const { return colour_; }
    double fontSize() const { return size_; }

    // The double clicks on the samples (colour and font dialogs).
    void chooseColour();
    void chooseFont();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setColour(std::int32_t value);
    void setFontSize(double size);
    void save();
    void restoreDefaults();

    QLabel* label3_ = nullptr;
    QLabel* label4_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    std::int32_t colour_ = 0;
    double size_ = 10.5;
};

}  // namespace kv::accounts
