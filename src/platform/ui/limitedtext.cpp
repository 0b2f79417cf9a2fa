#include "limitedtext.h"

#include <QLineEdit>
#include <QVariant>
#include <algorithm>

#include "messages.h"

namespace kv::ui {

namespace {

const char* const kLimit = "kvTypingLimit";
const char* const kGiven = "kvGivenText";

}  // namespace

void setLimitedText(QLineEdit* box, const QString& text, int limit) {
    box->setProperty(kLimit, limit);
    box->setProperty(kGiven, text);
    box->setMaxLength(std::max(limit, int(text.size())));
    box->setText(text);
}

bool lengthIsValid(QLineEdit* box, const QString& field, const QString& title) {
    const QString text = box->text();
    const QVariant limitSet = box->property(kLimit);
    const int limit = limitSet.isValid() ? limitSet.toInt() : box->maxLength();
    if (int(text.size()) <= limit) return true;
    if (limitSet.isValid() && text == box->property(kGiven).toString()) return true;
    MsgBox(field + QStringLiteral("所输入内容不能超过") + QString::number(limit) + QStringLiteral("个字符。"),
           vbExclamation, title, box->window());
    box->setFocus();
    box->selectAll();
    return false;
}

}  // namespace kv::ui
