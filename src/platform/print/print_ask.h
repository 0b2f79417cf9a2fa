#pragma once
// The print question "打印": print, preview or workbook, with the printer's
// name; 确定 answers the chosen mode, 取消 answers 0.
#include <QDialog>

class QRadioButton;
class QLabel;
class QPushButton;

namespace kv::print {

class PrintAskDialog : public QDialog {
    Q_OBJECT
public:
    PrintAskDialog(const QString& title, const QString& printerName, QWidget* parent = nullptr);
    // 1 print, 2 preview, 3 Excel (the checked choice).
    int mode() const;
    void setMode(int mode);

private:
    QRadioButton* opt打印_;
    QRadioButton* opt预览_;
    QRadioButton* optExcel_;
    QLabel* lbl打印机_;
};

}  // namespace kv::print
