/*
 * Builds the modal print question: an optional title label, a group of three radio buttons (print,
 * preview, Excel) with print checked first, a label naming the printer, and 确定/取消 buttons wired to
 * accept and reject. mode() and setMode() translate between the checked button and the numbers 1,
 * 2 and 3. PrintMode::ask reads mode() only after the dialog is accepted and returns 0 otherwise.
 */
#include "print_ask.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv::print {

PrintAskDialog::PrintAskDialog(const QString& title, const QString& printerName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmPrintAsk"));
    setWindowTitle(QStringLiteral("打印"));
    auto* top = new QVBoxLayout(this);
    // An empty title adds no label, so the layout starts with the group box.
    if (!title.isEmpty()) {
        auto* lbl = new QLabel(title, this);
        lbl->setObjectName(QStringLiteral("lbl标题"));
        top->addWidget(lbl);
    }
    auto* group = new QGroupBox(QStringLiteral("输出方式"), this);
    auto* options = new QVBoxLayout(group);
    opt打印_ = new QRadioButton(QStringLiteral("打印"), group);
    opt打印_->setObjectName(QStringLiteral("opt打印"));
    opt预览_ = new QRadioButton(QStringLiteral("预览"), group);
    opt预览_->setObjectName(QStringLiteral("opt预览"));
    optExcel_ = new QRadioButton(QStringLiteral("输出到Excel"), group);
    optExcel_->setObjectName(QStringLiteral("optExcel"));
    options->addWidget(opt打印_);
    options->addWidget(opt预览_);
    options->addWidget(optExcel_);
    // The buttons share one group box, so they are exclusive; with print checked here, mode()
    // answers 1 until the operator or setMode picks another.
    opt打印_->setChecked(true);
    top->addWidget(group);
    lbl打印机_ = new QLabel(QStringLiteral("打印机：%1").arg(printerName), this);
    lbl打印机_->setObjectName(QStringLiteral("lbl打印机"));
    top->addWidget(lbl打印机_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmd确定"));
    // Being the default button, 确定 takes the Enter key.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmd取消"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(280);
}

// Only preview and Excel are tested; every other state, print included, maps to 1.
int PrintAskDialog::mode() const {
    if (opt预览_->isChecked()) return 2;
    if (optExcel_->isChecked()) return 3;
    return 1;
}

// Any value other than 2 or 3 checks print: setMode(0) or setMode(7) both select 打印.
void PrintAskDialog::setMode(int mode) {
    (mode == 2 ? opt预览_ : mode == 3 ? optExcel_ : opt打印_)->setChecked(true);
}

}  // namespace kv::print
