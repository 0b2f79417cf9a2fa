/*
 * Provides a small modal dialog that edits two private settings of the account grid: the colour of
 * the alternate rows and the font size. The constructor first shows the design values, then
 * replaces them with any stored values that parse as numbers. Double clicks on the two sample
 * labels are caught by eventFilter and open the colour and font pickers, which update colour_ and
 * size_ through setColour and setFontSize. 确定 saves both values and sets bok before accepting, 还原
 * clears the stored values and resets the samples, and 取消 only rejects.
 */
#include "frmSet帐户.h"

#include <QColorDialog>
#include <QEvent>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "platform/ui/olecolor.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/params.h"

namespace kv::accounts {

using dialogs::svc::px;

frmSet帐户::frmSet帐户(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frmSet帐户"));
    setWindowTitle(QStringLiteral("参数设置"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(3900), px(1800));

    auto* label1 = new QLabel(QStringLiteral("间隔颜色:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(px(180), px(200), px(1000), px(300));
    label3_ = new QLabel(this);
    label3_->setObjectName(QStringLiteral("Label3"));
    label3_->setGeometry(px(1260), px(160), px(2400), px(330));
    label3_->setAutoFillBackground(true);
    label3_->setFrameShape(QFrame::Panel);
    label3_->setFrameShadow(QFrame::Sunken);
    label3_->setToolTip(QStringLiteral("双击选择颜色"));

    auto* label2 = new QLabel(QStringLiteral("字体大小:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(px(180), px(680), px(1000), px(300));
    label4_ = new QLabel(QStringLiteral("字体大小字体大小"), this);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setGeometry(px(1260), px(620), px(2400), px(420));
    label4_->setToolTip(QStringLiteral("双击选择字体大小"));

    command3_ = new QPushButton(QStringLiteral("还原(&R)"), this);
    command3_->setObjectName(QStringLiteral("Command3"));
    command3_->setGeometry(px(180), px(1230), px(1100), px(375));
    command1_ = new QPushButton(QStringLiteral("确定(&Y)"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(px(1380), px(1230), px(1100), px(375));
    command2_ = new QPushButton(QStringLiteral("取消(&X)"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command2_->setGeometry(px(2580), px(1230), px(1100), px(375));
    // With autoDefault off, a focused button does not become the default button, so Enter does not
    // press 确定 or 还原 by accident.
    for (QPushButton* b : {command1_, command2_, command3_}) b->setAutoDefault(false);

    connect(command1_, &QPushButton::clicked, this, &frmSet帐户::save);
    connect(command2_, &QPushButton::clicked, this, &QDialog::reject);
    connect(command3_, &QPushButton::clicked, this, &frmSet帐户::restoreDefaults);
    // The filter lets the plain labels answer double clicks without a QLabel subclass.
    label3_->installEventFilter(this);
    label4_->installEventFilter(this);

    // Loading: the design values, then the stored ones that are numbers.
    bok = false;
    setColour(ui::kSysColor3DLight);
    setFontSize(10.5);
    const QString colour = GetPrivateSetting(QString::fromUtf8(kSettingColour), QString());
    const QString size = GetPrivateSetting(QString::fromUtf8(kSettingFontSize), QString());
    // A stored colour may be any number and is truncated through int64 to the 32-bit value that
    // OleColor takes. An empty or non-numeric string leaves the design colour in place.
    if (const auto c = vb::parseNumber(colour)) setColour(std::int32_t(std::int64_t(*c)));
    // The size must be positive. A stored 0 or -2 keeps the design size of 10.5.
    if (const auto s = vb::parseNumber(size); s && *s > 0) setFontSize(*s);
}

frmSet帐户::~frmSet帐户() = default;

bool frmSet帐户::ShowSettings() {
    // Owned holds the dialog, so bok can still be read after execModal returns.
    dialogs::svc::Owned<frmSet帐户> dlg(new frmSet帐户(nullptr));
    ui::execModal(*dlg);
    return dlg && dlg->bok;
}

void frmSet帐户::setColour(std::int32_t value) {
    colour_ = value;
    QPalette p = label3_->palette();
    p.setColor(QPalette::Window, ui::OleColor(value));
    label3_->setPalette(p);
}

void frmSet帐户::setFontSize(double size) {
    size_ = size;
    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(size);
    label4_->setFont(f);
}

void frmSet帐户::chooseColour() {
    QColorDialog dlg(ui::OleColor(colour_), this);
    dlg.setObjectName(QStringLiteral("cmd"));
    // OleValue turns the picked QColor back into the integer that colour_ keeps and save writes.
    if (ui::execModal(dlg) == QDialog::Accepted) setColour(ui::OleValue(dlg.currentColor()));
}

void frmSet帐户::chooseFont() {
    QFont f = label4_->font();
    QFontDialog dlg(f, this);
    dlg.setObjectName(QStringLiteral("cmd"));
    // Only the point size is kept. Whatever family the picker returns is dropped, because
    // setFontSize always builds the sample in 宋体.
    if (ui::execModal(dlg) == QDialog::Accepted) setFontSize(dlg.currentFont().pointSizeF());
}

void frmSet帐户::save() {
    SavePrivateSetting(QString::fromUtf8(kSettingColour), QString::number(colour_));
    SavePrivateSetting(QString::fromUtf8(kSettingFontSize), QString::number(size_));
    // bok is set before accept, so ShowSettings already sees true when the modal loop ends.
    bok = true;
    accept();
}

void frmSet帐户::restoreDefaults() {
    // Empty strings fail parseNumber on the next load, so the design values come back.
    SavePrivateSetting(QString::fromUtf8(kSettingColour), QString());
    SavePrivateSetting(QString::fromUtf8(kSettingFontSize), QString());
    setColour(ui::kSysColor3DLight);
    setFontSize(10);
}

bool frmSet帐户::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (watched == label3_) chooseColour();
        if (watched == label4_) chooseFont();
        // A double click on either label is consumed once its picker has run, so nothing else
        // handles it.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::accounts
