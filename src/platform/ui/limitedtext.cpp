#include "limitedtext.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <QValidator>
#include <QVariant>

#include "messages.h"

namespace kv::ui {

namespace {

const char* const kGiven = "kvGivenText";

// A box's rule at work.  A line box's validator judges every change of its
// text, however it came (a key goes through the same change as a paste): a
// typed key the rule refuses does nothing, text that arrived otherwise is
// refused whole.  Whether a change is a key being typed is told by the key
// press the box is handling; the validator runs after every key filter of
// the box, so the windows' own key handling (its beeps, Enter, Esc) comes
// first.  A box of several lines has no validator: its typing limit is kept
// by the key filter, installed before the window's own.
class RuleKeeper : public QValidator {
public:
    RuleKeeper(QWidget* box, TextRule rule) : QValidator(box), box_(box), rule_(std::move(rule)) {
        box->installEventFilter(this);
        if (auto* line = qobject_cast<QLineEdit*>(box)) {
            last_ = line->text();
            givenLength_ = last_.size();
            line->setValidator(this);
            connect(line, &QLineEdit::textChanged, this, [this, line](const QString& t) {
                last_ = t;
                // A text put in by code is no edit: typing may go on to its length.
                if (!line->isModified()) givenLength_ = t.size();
            });
            connect(line, &QLineEdit::inputRejected, this, [this] { rejected(); });
        }
    }

    static RuleKeeper* of(const QWidget* box) {
        return box ? box->findChild<RuleKeeper*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }

    TextRule& rule() { return rule_; }
    void setRule(const TextRule& rule) { rule_ = rule; }

    State validate(QString& input, int&) const override {
        refusedCharacters_ = false;
        // What the change put in: the text between the parts it kept.
        const QString& before = last_;
        qsizetype head = 0;
        while (head < before.size() && head < input.size() && before[head] == input[head]) ++head;
        qsizetype tail = 0;
        while (tail < before.size() - head && tail < input.size() - head &&
               before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const QStringView added = QStringView(input).mid(head, input.size() - head - tail);
        if (rule_.takes)
            for (const QChar c : added)
                if (!rule_.takes(c)) return refuseCharacters();
        if (rule_.fits && !added.isEmpty() && !rule_.fits(input)) return refuseCharacters();
        if ((typing_ || !rule_.lengthChecked) && passesLimit(before.size(), input.size())) return Invalid;
        return Acceptable;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress: break;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            typing_ = false;
            return false;
        default:
            return false;
        }
        const auto* k = static_cast<QKeyEvent*>(e);
        const QString typed = k->text();
        typing_ = !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !typed.isEmpty() &&
                  typed.at(0).isPrint();
        auto* plain = qobject_cast<QPlainTextEdit*>(box_.data());
        if (!typing_ || !plain || plain->isReadOnly()) return false;
        const QTextCursor c = plain->textCursor();
        const qsizetype length = plain->toPlainText().size();
        const qsizetype after = length - (c.selectionEnd() - c.selectionStart()) + typed.size();
        if (!passesLimit(length, after)) return false;
        e->accept();  // the key does nothing, as at a maximum length
        return true;
    }

private:
    bool passesLimit(qsizetype before, qsizetype after) const {
        return rule_.limit >= 0 && after > std::max<qsizetype>(rule_.limit, givenLength_) && after > before;
    }
    State refuseCharacters() const {
        refusedCharacters_ = true;
        return Invalid;
    }
    // A change the validator refused: said, when it came from the operator
    // otherwise than by a key (a key is refused as a key filter refuses it;
    // a change by code is no edit) and the box has a word for it.  The box
    // is in the middle of the change: the message comes once it is undone.
    void rejected() {
        auto* line = qobject_cast<QLineEdit*>(box_.data());
        if (!line || typing_ || !refusedCharacters_ || rule_.refusal.isEmpty() || !line->isModified()) return;
        const QString text = rule_.refusal, title = rule_.title;
        QPointer<QLineEdit> box(line);
        QTimer::singleShot(0, line, [box, text, title] {
            if (!box) return;
            MsgBox(text, vbExclamation, title, box->window());
            if (box) box->setFocus();
        });
    }

    QPointer<QWidget> box_;
    TextRule rule_;
    QString last_;         // the box's text before the change being validated
    qsizetype givenLength_ = 0;  // the length of the text last put in by code
    bool typing_ = false;  // the box is handling a typed key
    mutable bool refusedCharacters_ = false;
};

RuleKeeper* keeperFor(QWidget* box) {
    if (RuleKeeper* k = RuleKeeper::of(box)) return k;
    return new RuleKeeper(box, TextRule{});
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

TextRule digitsRule(int limit, bool lengthChecked, const QString& refusal, const QString& title) {
    TextRule r;
    r.takes = isDigit;
    r.limit = limit;
    r.lengthChecked = lengthChecked;
    r.refusal = refusal;
    r.title = title;
    return r;
}

TextRule amountRule(int limit) {
    TextRule r;
    r.takes = [](QChar c) { return isDigit(c) || c == u'.'; };
    r.fits = [](const QString& text) { return text.count(u'.') <= 1; };
    r.limit = limit;
    r.lengthChecked = false;
    return r;
}

TextRule noApostropheRule(int limit) {
    TextRule r;
    r.takes = [](QChar c) { return c != u'\''; };
    r.limit = limit;
    return r;
}

void setTextRule(QWidget* box, const TextRule& rule) {
    if (RuleKeeper* k = RuleKeeper::of(box))
        k->setRule(rule);
    else
        new RuleKeeper(box, rule);
}

int typingLimit(const QWidget* box) {
    RuleKeeper* keeper = RuleKeeper::of(box);
    return keeper ? keeper->rule().limit : -1;
}

void setLimitedText(QLineEdit* box, const QString& text, int limit) {
    keeperFor(box)->rule().limit = limit;
    box->setProperty(kGiven, text);
    box->setText(text);
}

bool lengthIsValid(QLineEdit* box, const QString& field, const QString& title) {
    const QString text = box->text();
    RuleKeeper* keeper = RuleKeeper::of(box);
    const int limit = keeper && keeper->rule().limit >= 0 ? keeper->rule().limit : box->maxLength();
    if (int(text.size()) <= limit) return true;
    const QVariant given = box->property(kGiven);
    if (given.isValid() && text == given.toString()) return true;
    MsgBox(field + QStringLiteral("所输入内容不能超过") + QString::number(limit) + QStringLiteral("个字符。"),
           vbExclamation, title, box->window());
    box->setFocus();
    box->selectAll();
    return false;
}

}  // namespace kv::ui
