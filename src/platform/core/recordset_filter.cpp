/*
 * Compiles Recordset filter text into a tree of FilterNode objects that test one stored row each,
 * and orders row ids for sort text. compileFilter first settles every packed column, then a
 * recursive-descent Parser builds Or, And, Null, key, text and Like nodes that hold pointers into
 * the ColumnStore's column and key vectors and read them at evaluation time. sortRows builds
 * per-key columns of rank, number or text with a packed prefix, then stable-sorts a permutation of
 * the ids. ColumnStore keeps one Variant vector per field, an optional PackedColumn awaiting
 * settling, lazily extended numeric keys, and a change count that each mutation bumps.
 * convertForField turns a value into what a field of a given ADO type stores.
 */
#include "recordset_filter.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>

#include "error.h"
#include "gbk.h"
#include "vb.h"

namespace kv::rsimpl {

namespace {

// Syntax errors in filter or sort text are reported as ErrInvalidArgument; [[noreturn]] lets
// callers use it as the last branch without a return value.
[[noreturn]] void invalid(const QString& why) {
    throw Error(QStringLiteral("筛选或排序条件无效：") + why, ErrInvalidArgument);
}
// Values that cannot be compared with, or stored in, a field of the given type raise
// err::TypeMismatch instead.
[[noreturn]] void mismatch(const QString& why) {
    throw Error(QStringLiteral("类型不匹配：") + why, err::TypeMismatch);
}

// Folds only 'A'..'Z' to lower case, so every other UTF-16 unit, including Chinese characters and
// non-ASCII letters, compares exactly.
inline char16_t fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Loose is used for fields whose kind is Other (such as adVariant), where each stored value
// decides how it is compared.
enum class Mode { Number, Text, Date, Bool, Loose };

Mode modeOf(int adoType) {
    switch (ado::kindOf(adoType)) {
        case ado::Kind::Number:
            return Mode::Number;
        case ado::Kind::Text:
            return Mode::Text;
        case ado::Kind::Date:
            return Mode::Date;
        case ado::Kind::Bool:
            return Mode::Bool;
        case ado::Kind::Other:
            return Mode::Loose;
    }
    return Mode::Loose;
}

// Gives a Variant's value as a double for number comparisons and keys: true becomes -1 and false
// 0, text counts only when vb::parseNumber accepts it, and every other type, Date included,
// reports false.
bool numberOf(const Variant& v, double& out) {
    switch (v.type()) {
        case VarType::Int:
            out = double(v.asInt());
            return true;
        case VarType::Double:
            out = v.asDouble();
            return true;
        case VarType::Currency:
            out = v.asCurrency().toDouble();
            return true;
        case VarType::Bool:
            out = v.asBool() ? -1 : 0;
            return true;
        case VarType::Text:
            if (const auto d = vb::parseNumber(v.asText())) {
                out = *d;
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Dates are compared as milliseconds since the epoch; a Date value is taken as is, text only when
// vb::parseDate reads it, and anything else fails.
bool dateOf(const Variant& v, double& ms) {
    if (v.isDate()) {
        ms = double(v.asDate().toMSecsSinceEpoch());
        return true;
    }
    if (v.isText())
        if (const auto d = vb::parseDate(v.asText())) {
            ms = double(d->toMSecsSinceEpoch());
            return true;
        }
    return false;
}

// The value as text for a text comparison; nullptr for Null/Empty/arrays.
const QString* textOf(const Variant& v, QString& tmp) {
    switch (v.type()) {
        case VarType::Text:
            return &v.asText();
        case VarType::Empty:
        case VarType::Null:
        case VarType::Array:
            return nullptr;
        default:
            // Other scalars are converted into the caller's tmp, so the returned pointer is valid
            // only while tmp lives.
            tmp = v.toText();
            return &tmp;
    }
}

// The second argument must already be folded with foldAscii; only `a` is folded, unit by unit, so
// no folded copy of each row's text is made.
bool equalsFolded(const QString& a, const QString& foldedB) {
    if (a.size() != foldedB.size()) return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* q = reinterpret_cast<const char16_t*>(foldedB.constData());
    for (qsizetype i = 0, n = a.size(); i < n; ++i)
        if (fold(p[i]) != q[i]) return false;
    return true;
}

// Does `s` hold the folded text `core` at position `pos`?
bool matchFoldedAt(const QString& s, qsizetype pos, const QString& core) {
    // A negative pos lets a Suffix test on a text shorter than the pattern fail here rather than
    // read before the text.
    if (pos < 0 || pos + core.size() > s.size()) return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData()) + pos;
    const char16_t* q = reinterpret_cast<const char16_t*>(core.constData());
    for (qsizetype i = 0, n = core.size(); i < n; ++i)
        if (fold(p[i]) != q[i]) return false;
    return true;
}

// Uses only operator<, so any ordered type works; for doubles a NaN on either side yields 0, as if
// equal.
template <typename T>
int cmp3(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// ------------------------------------------------------------- nodes -----

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// Turns a three-way result (-1, 0, 1) into the answer for one operator, e.g. Le with c = -1 is
// true.
bool test(Op op, int c) {
    switch (op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Gt:
            return c > 0;
        case Op::Le:
            return c <= 0;
        case Op::Ge:
            return c >= 0;
    }
    return false;
}

// One parsed comparison value. A quoted string may also carry a number and a date when it reads as
// one, which lets the same literal serve number, date, text and loose fields.
struct Literal {
    enum Kind { Num, Str, Date, Null, Bool } kind = Str;
    QString text;    // as written (string contents, number token, date text)
    QString folded;  // text with ASCII case folded
    double num = 0;  // when hasNum
    bool hasNum = false;
    double ms = 0;  // date as msecs since epoch, when hasDate
    bool hasDate = false;
};

class AndNode : public FilterNode {
public:
    std::vector<std::unique_ptr<FilterNode>> parts;
    // Stops at the first part that fails, so later parts are not evaluated for that row.
    bool eval(std::size_t row) const override {
        for (const auto& p : parts)
            if (!p->eval(row)) return false;
        return true;
    }
};

class OrNode : public FilterNode {
public:
    std::vector<std::unique_ptr<FilterNode>> parts;
    // Stops at the first part that passes.
    bool eval(std::size_t row) const override {
        for (const auto& p : parts)
            if (p->eval(row)) return true;
        return false;
    }
};

class NullNode : public FilterNode {
public:
    NullNode(const std::vector<Variant>* col, bool wantNull) : col_(col), wantNull_(wantNull) {}
    // Built for "= Null" (wantNull true) and "<> Null" (false); it tests isNothing() on the stored
    // Variant directly.
    bool eval(std::size_t row) const override { return (*col_)[row].isNothing() == wantNull_; }

private:
    const std::vector<Variant>* col_;
    bool wantNull_;
};

// Number, boolean and date comparisons on the store's numeric keys.
class KeyCompareNode : public FilterNode {
public:
    KeyCompareNode(const ColumnStore* store, std::size_t field, Op op, double lit)
        : store_(store), field_(field), keys_(&store->keysOf(field)), op_(op), lit_(lit) {}
    // The keys vector can be shorter than the rows when rows were added after the filter was
    // compiled; keysOf extends the same vector up to the column's length, so keys_ then covers the
    // row.
    bool eval(std::size_t row) const override {
        if (row >= keys_->size()) store_->keysOf(field_);  // rows added since
        const double x = (*keys_)[row];
        // A NaN key marks a value that did not convert (for instance Null, or text that is not a
        // number), and such a row fails every operator, <> included.
        if (std::isnan(x)) return false;
        switch (op_) {
            case Op::Eq:
                return x == lit_;
            case Op::Ne:
                return x != lit_;
            case Op::Lt:
                return x < lit_;
            case Op::Gt:
                return x > lit_;
            case Op::Le:
                return x <= lit_;
            case Op::Ge:
                return x >= lit_;
        }
        return false;
    }

private:
    const ColumnStore* store_;
    std::size_t field_;
    const std::vector<double>* keys_;
    Op op_;
    double lit_;
};

class CompareNode : public FilterNode {
public:
    CompareNode(const std::vector<Variant>* col, Op op, Mode mode, Literal lit)
        : col_(col), op_(op), mode_(mode), lit_(std::move(lit)) {}

    // The parser only builds CompareNode for Text and Loose fields; number, boolean and date
    // fields go through KeyCompareNode.
    bool eval(std::size_t row) const override {
        const Variant& v = (*col_)[row];
        switch (mode_) {
            case Mode::Number: {
                double x;
                if (!numberOf(v, x)) return false;
                return test(op_, cmp3(x, lit_.num));
            }
            case Mode::Bool: {
                double x;
                if (!numberOf(v, x)) return false;
                return test(op_, cmp3(x != 0 ? 1.0 : 0.0, lit_.num));
            }
            case Mode::Date: {
                double ms;
                if (!dateOf(v, ms)) return false;
                return test(op_, cmp3(ms, lit_.ms));
            }
            case Mode::Text:
                return textTest(v);
            case Mode::Loose:
                return looseTest(v);
        }
        return false;
    }

private:
    // Null, Empty and arrays fail every text test, so "<> 'x'" does not select Null rows. Ordering
    // uses compareFolded, the same collation the sort uses.
    bool textTest(const Variant& v) const {
        QString tmp;
        const QString* s = textOf(v, tmp);
        if (!s) return false;
        if (op_ == Op::Eq) return equalsFolded(*s, lit_.folded);
        if (op_ == Op::Ne) return !equalsFolded(*s, lit_.folded);
        return test(op_, compareFolded(*s, lit_.folded));
    }

    // A value is compared as a number when the literal has a number and the value converts, else
    // as a date when both allow, else as text. E.g. a stored Int 5 with literal '5' compares 5 = 5
    // numerically; stored "abc" against 5 falls through to text.
    bool looseTest(const Variant& v) const {
        if (v.isNothing() || v.isArray()) return false;
        double x, ms;
        if (lit_.hasNum && numberOf(v, x)) return test(op_, cmp3(x, lit_.num));
        if (lit_.hasDate && dateOf(v, ms)) return test(op_, cmp3(ms, lit_.ms));
        return textTest(v);
    }

    const std::vector<Variant>* col_;
    Op op_;
    Mode mode_;
    Literal lit_;
};

class LikeNode : public FilterNode {
public:
    enum Shape { Exact, Prefix, Suffix, Contains, Any };
    LikeNode(const std::vector<Variant>* col, Shape shape, QString core)
        : col_(col), shape_(shape), core_(std::move(core)) {}

    // Rows whose value has no text (Null, Empty, array) never match, not even the Any shape.
    bool eval(std::size_t row) const override {
        QString tmp;
        const QString* s = textOf((*col_)[row], tmp);
        if (!s) return false;
        switch (shape_) {
            case Any:
                return true;
            case Exact:
                return equalsFolded(*s, core_);
            case Prefix:
                return matchFoldedAt(*s, 0, core_);
            case Suffix:
                // For a text shorter than the pattern the start is negative, and matchFoldedAt
                // rejects it.
                return matchFoldedAt(*s, s->size() - core_.size(), core_);
            case Contains:
                // Tries each start where the whole pattern still fits; an empty text with a
                // non-empty pattern tries none and fails.
                for (qsizetype i = 0; i + core_.size() <= s->size(); ++i)
                    if (matchFoldedAt(*s, i, core_)) return true;
                return false;
        }
        return false;
    }

private:
    const std::vector<Variant>* col_;
    Shape shape_;
    QString core_;
};

// ------------------------------------------------------------ parser -----

bool isNameChar(QChar c) {
    // Everything else counts as part of an unbracketed name or number token, so letters, Chinese
    // characters, '.', '-', '+', '*' and '%' all continue a token; e.g. "a-b=1" reads the field
    // name "a-b".
    if (c.isSpace()) return false;
    switch (c.unicode()) {
        case u'(':
        case u')':
        case u'=':
        case u'<':
        case u'>':
        case u'\'':
        case u'"':
        case u'#':
        case u'[':
        case u']':
        case u',':
            return false;
        default:
            return true;
    }
}

// Recursive descent over the text with i_ as the read position. Precedence from low to high: Or,
// And, parenthesised factor, comparison; "a=1 or b=2 and c=3" becomes Or[a=1, And[b=2, c=3]]. Each
// method skips leading whitespace and leaves i_ after what it consumed.
class Parser {
public:
    Parser(const QString& text, const ColumnStore& store, const FieldLookup& lookup)
        : t_(text), fields_(store.fields), lookup_(lookup), columns_(store.cols), store_(store) {}

    // Whatever follows a complete expression is an error, so text like "a=1 b=2" is rejected
    // rather than half applied.
    std::unique_ptr<FilterNode> parseAll() {
        auto node = parseOr();
        skipWs();
        if (i_ < t_.size()) invalid(QStringLiteral("多余的内容 “%1”").arg(t_.mid(i_)));
        return node;
    }

private:
    void skipWs() {
        while (i_ < t_.size() && t_[i_].isSpace()) ++i_;
    }

    // A keyword at the current position, followed by something that ends it.
    bool keyword(const char* kw) {
        // Matches ASCII case-insensitively, and only when the next character cannot continue a
        // name: "order=1" is not read as the keyword "or" followed by "der".
        skipWs();
        const QLatin1String k(kw);
        if (t_.size() - i_ < k.size()) return false;
        if (QStringView(t_).mid(i_, k.size()).compare(k, Qt::CaseInsensitive) != 0) return false;
        const qsizetype end = i_ + k.size();
        if (end < t_.size() && isNameChar(t_[end])) return false;
        i_ = end;
        return true;
    }

    // Or groups are flat: "a=1 or b=2 or c=3" gives one OrNode with three parts, not a nested
    // chain.
    std::unique_ptr<FilterNode> parseOr() {
        auto first = parseAnd();
        if (!keyword("or")) return first;
        auto node = std::make_unique<OrNode>();
        node->parts.push_back(std::move(first));
        do node->parts.push_back(parseAnd());
        while (keyword("or"));
        return node;
    }

    std::unique_ptr<FilterNode> parseAnd() {
        auto first = parseFactor();
        if (!keyword("and")) return first;
        auto node = std::make_unique<AndNode>();
        node->parts.push_back(std::move(first));
        do node->parts.push_back(parseFactor());
        while (keyword("and"));
        return node;
    }

    // A parenthesis restarts at the lowest precedence, so "(a=1 or b=2) and c=3" ties the Or
    // tighter than the And.
    std::unique_ptr<FilterNode> parseFactor() {
        skipWs();
        if (i_ < t_.size() && t_[i_] == u'(') {
            ++i_;
            auto node = parseOr();
            skipWs();
            if (i_ >= t_.size() || t_[i_] != u')') invalid(QStringLiteral("缺少右括号"));
            ++i_;
            return node;
        }
        return parseComparison();
    }

    QString parseName() {
        skipWs();
        // A bracketed name runs to the first ']' and may hold spaces or operator characters; it is
        // passed to the lookup as written between the brackets, without trimming.
        if (i_ < t_.size() && t_[i_] == u'[') {
            const qsizetype end = t_.indexOf(u']', i_ + 1);
            if (end < 0) invalid(QStringLiteral("缺少 ]"));
            QString name = t_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return name;
        }
        const qsizetype start = i_;
        while (i_ < t_.size() && isNameChar(t_[i_])) ++i_;
        if (i_ == start) invalid(QStringLiteral("缺少字段名"));
        return t_.mid(start, i_ - start);
    }

    // Unknown field names raise err::ItemNotFound rather than a syntax error, matching what
    // value() raises for an unknown field.
    int resolve(const QString& name) {
        const int f = lookup_(name);
        if (f < 0) throw Error(QStringLiteral("找不到字段 %1").arg(name), err::ItemNotFound);
        return f;
    }

    std::unique_ptr<FilterNode> parseComparison() {
        const QString name = parseName();
        const int field = resolve(name);
        skipWs();
        bool like = false;
        Op op = Op::Eq;
        const auto at = [&](const char* s) {
            const QLatin1String k(s);
            if (QStringView(t_).mid(i_).startsWith(k)) {
                i_ += k.size();
                return true;
            }
            return false;
        };
        // Two-character operators are tried before their one-character prefixes, otherwise "<>"
        // would be read as "<" followed by a value starting with ">".
        if (at("<>"))
            op = Op::Ne;
        else if (at("<="))
            op = Op::Le;
        else if (at(">="))
            op = Op::Ge;
        else if (at("="))
            op = Op::Eq;
        else if (at("<"))
            op = Op::Lt;
        else if (at(">"))
            op = Op::Gt;
        else if (keyword("like"))
            like = true;
        else
            invalid(QStringLiteral("字段 %1 后缺少比较运算符").arg(name));

        Literal lit = parseValue();
        // Null may only be tested with = or <>; "a < Null" and "a Like Null" are rejected at
        // compile time.
        if (lit.kind == Literal::Null) {
            if (like || (op != Op::Eq && op != Op::Ne)) invalid(QStringLiteral("Null 只能用 = 或 <> 比较"));
            return std::make_unique<NullNode>(&columns_[std::size_t(field)], op == Op::Eq);
        }
        if (like) return makeLike(field, lit);
        return makeCompare(field, op, std::move(lit));
    }

    // Accepts a quoted string (single or double quotes), a #date#, a number token, Null, True or
    // False. An unquoted word such as abc is rejected, since it is not a field-to-field
    // comparison.
    Literal parseValue() {
        skipWs();
        if (i_ >= t_.size()) invalid(QStringLiteral("缺少比较值"));
        Literal lit;
        const QChar c = t_[i_];
        if (c == u'\'' || c == u'"') {
            lit.kind = Literal::Str;
            ++i_;
            for (;;) {
                if (i_ >= t_.size()) invalid(QStringLiteral("引号不成对"));
                // A doubled quote inside the string stands for one quote character: 'O''Neil'
                // gives the text O'Neil.
                if (t_[i_] == c) {
                    if (i_ + 1 < t_.size() && t_[i_ + 1] == c) {
                        lit.text += c;
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                lit.text += t_[i_++];
            }
            // The text of a quoted string is also tried as a number and as a date, so '12' can be
            // compared with a number field and '2020-1-2' with a date field.
            if (const auto d = vb::parseNumber(lit.text)) {
                lit.num = *d;
                lit.hasNum = true;
            }
            if (const auto d = vb::parseDate(lit.text)) {
                lit.ms = double(d->toMSecsSinceEpoch());
                lit.hasDate = true;
            }
        } else if (c == u'#') {
            // The text between '#' signs must read as a date, otherwise the whole filter is
            // rejected.
            const qsizetype end = t_.indexOf(u'#', i_ + 1);
            if (end < 0) invalid(QStringLiteral("日期缺少结尾的 #"));
            lit.kind = Literal::Date;
            lit.text = t_.mid(i_ + 1, end - i_ - 1).trimmed();
            i_ = end + 1;
            const auto d = vb::parseDate(lit.text);
            if (!d) invalid(QStringLiteral("无效的日期 #%1#").arg(lit.text));
            lit.ms = double(d->toMSecsSinceEpoch());
            lit.hasDate = true;
        } else if (c.isDigit() || c == u'.' || c == u'-' || c == u'+') {
            const qsizetype start = i_;
            while (i_ < t_.size() && isNameChar(t_[i_])) ++i_;
            lit.kind = Literal::Num;
            lit.text = t_.mid(start, i_ - start);
            const auto d = vb::parseNumber(lit.text);
            if (!d || lit.text.contains(u',')) invalid(QStringLiteral("无效的数值 %1").arg(lit.text));
            lit.num = *d;
            lit.hasNum = true;
        } else if (keyword("null")) {
            lit.kind = Literal::Null;
        } else if (const bool t = keyword("true"); t || keyword("false")) {
            lit.kind = Literal::Bool;
            const bool b = t;
            lit.text = b ? QStringLiteral("True") : QStringLiteral("False");
            lit.num = b ? -1 : 0;
            lit.hasNum = true;
        } else {
            invalid(QStringLiteral("无效的比较值 %1").arg(t_.mid(i_)));
        }
        // The folded text is what text and Like comparisons use, including for number and boolean
        // literals compared with text fields.
        lit.folded = foldAscii(lit.text);
        return lit;
    }

    // Checks the literal against the field's kind at compile time, so a type mismatch is raised
    // once instead of failing silently on every row.
    std::unique_ptr<FilterNode> makeCompare(int field, Op op, Literal lit) {
        const Mode mode = modeOf(fields_[std::size_t(field)].type);
        const QString& name = fields_[std::size_t(field)].name;
        switch (mode) {
            case Mode::Number:
                // A number field needs a literal that reads as a number; a #date# or a quoted text
                // that is not numeric raises TypeMismatch.
                if (lit.kind == Literal::Date || !lit.hasNum)
                    mismatch(QStringLiteral("数值字段 %1 不能与 %2 比较").arg(name, lit.text));
                break;
            case Mode::Bool:
                // A quoted text that is not numeric counts only as 'true' or 'false' in any ASCII
                // case. Every other literal with a number is normalised to 1 or 0 below, so True
                // (-1), '5' and 1 all match stored true, which KeyCompareNode sees as key 1.
                if (lit.kind == Literal::Str && !lit.hasNum) {
                    if (lit.folded == QLatin1String("true"))
                        lit.num = 1;
                    else if (lit.folded == QLatin1String("false"))
                        lit.num = 0;
                    else
                        mismatch(QStringLiteral("逻辑字段 %1 不能与 %2 比较").arg(name, lit.text));
                } else if (lit.kind == Literal::Date) {
                    mismatch(QStringLiteral("逻辑字段 %1 不能与日期比较").arg(name));
                } else {
                    lit.num = lit.num != 0 ? 1 : 0;
                }
                break;
            case Mode::Date:
                if (!lit.hasDate) mismatch(QStringLiteral("日期字段 %1 不能与 %2 比较").arg(name, lit.text));
                break;
            case Mode::Text:
            case Mode::Loose:
                break;
        }
        // Number, boolean and date fields compare against the store's cached double keys; the
        // literal is reduced to one double (the number, or the date in milliseconds).
        if (mode == Mode::Number || mode == Mode::Bool)
            return std::make_unique<KeyCompareNode>(&store_, std::size_t(field), op, lit.num);
        if (mode == Mode::Date) return std::make_unique<KeyCompareNode>(&store_, std::size_t(field), op, lit.ms);
        return std::make_unique<CompareNode>(&columns_[std::size_t(field)], op, mode, std::move(lit));
    }

    // Leading and trailing '*' or '%' are stripped from the folded pattern; what is left is
    // matched literally. E.g. '*ab%' gives Contains "ab", 'ab*' Prefix, '*ab' Suffix, '*' Any and
    // 'ab' Exact.
    std::unique_ptr<FilterNode> makeLike(int field, const Literal& lit) {
        QString core = lit.folded;
        const auto isWild = [](QChar ch) { return ch == u'*' || ch == u'%'; };
        bool lead = false, trail = false;
        while (!core.isEmpty() && isWild(core.front())) {
            core.remove(0, 1);
            lead = true;
        }
        while (!core.isEmpty() && isWild(core.back())) {
            core.chop(1);
            trail = true;
        }
        // A wildcard inside the pattern, as in 'a*b', is rejected, since the shapes below can only
        // express leading and trailing ones.
        for (QChar ch : core)
            if (isWild(ch)) invalid(QStringLiteral("Like 的通配符只能在开头或结尾：%1").arg(lit.text));
        LikeNode::Shape shape = LikeNode::Exact;
        // Only a pattern made of wildcards alone gives Any; an empty pattern ('') stays Exact and
        // matches only empty text.
        if (core.isEmpty() && (lead || trail))
            shape = LikeNode::Any;
        else if (lead && trail)
            shape = LikeNode::Contains;
        else if (lead)
            shape = LikeNode::Suffix;
        else if (trail)
            shape = LikeNode::Prefix;
        return std::make_unique<LikeNode>(&columns_[std::size_t(field)], shape, core);
    }

    const QString& t_;
    const std::vector<FieldDef>& fields_;
    const FieldLookup& lookup_;
    const Columns& columns_;
    const ColumnStore& store_;
    qsizetype i_ = 0;
};

}  // namespace

// Gives the text with 'A'..'Z' lowered, e.g. "主页ID" becomes "主页id"; the argument is left
// unchanged.
QString foldAscii(const QString& s) {
    QString out = s;
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0, n = out.size(); i < n; ++i) p[i] = fold(p[i]);
    return out;
}

namespace {

// Collation weight of one UTF-16 unit: ASCII folded to lower case, then the
// characters of the GBK code page by their GBK code (the host's order: Chinese
// characters of the first level by pinyin), then everything else.  GBK codes
// are looked up once per character and thread.
std::uint32_t weight(char16_t c) {
    // An ASCII unit weighs its folded code, which is below 0x80 and therefore below every weight
    // given to other units.
    if (c < 0x80) return fold(c);
    thread_local std::unique_ptr<std::uint16_t[]> table;
    // Sized for every UTF-16 unit and kept per thread, so parallel sorts can fill their own tables
    // without locking.
    if (!table) table = std::make_unique<std::uint16_t[]>(0x10000);  // zeroed: not looked up yet
    std::uint16_t& w = table[c];
    if (w == 0) {
        w = 0xFFFF;
        // A lone surrogate is not converted, and any unit without a two-byte GBK code is marked
        // 0xFFFF, so its lookup is also done only once.
        if (c < 0xD800 || c > 0xDFFF) {
            const QByteArray b = toGbk(QString(QChar(c)));
            if (b.size() == 2) w = std::uint16_t((std::uint8_t(b[0]) << 8) | std::uint8_t(b[1]));
        }
    }
    // Units without a GBK code weigh 0x10000 plus their own code, which places them after all GBK
    // characters and orders them among themselves by code.
    return w == 0xFFFF ? 0x10000u + c : w;
}

}  // namespace

// Compares unit by unit by weight; identical units skip the weight lookup. When one text is a
// prefix of the other the shorter comes first: "ab" < "abc".
int compareFolded(const QString& a, const QString& b) {
    const char16_t* p = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* q = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == q[i]) continue;
        const std::uint32_t x = weight(p[i]), y = weight(q[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return cmp3(a.size(), b.size());
}

// Returns an empty pointer for blank text, meaning no filter. The nodes keep pointers into the
// store's column and key vectors and read them at evaluation time, so the store must outlive the
// compiled filter.
std::shared_ptr<const CompiledFilter> compileFilter(const QString& text, const ColumnStore& store,
                                                    const FieldLookup& lookup) {
    if (text.trimmed().isEmpty()) return nullptr;
    store.settleAll();  // the filter reads the columns directly
    Parser p(text, store, lookup);
    return std::make_shared<CompiledFilter>(p.parseAll());
}

// Keys come out in the order written, the first one deciding first.
std::vector<SortKey> parseSort(const QString& text, const FieldLookup& lookup) {
    std::vector<SortKey> keys;
    if (text.trimmed().isEmpty()) return keys;
    // Split at commas outside brackets.
    QStringList items;
    QString cur;
    bool bracket = false;
    // Brackets are kept in the item text and stripped later; they only stop a comma inside "[a,b]"
    // from splitting the item.
    for (QChar c : text) {
        if (c == u'[')
            bracket = true;
        else if (c == u']')
            bracket = false;
        if (c == u',' && !bracket) {
            items << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    items << cur;
    for (QString item : items) {
        item = item.trimmed();
        // An empty item, as in "a,,b" or a trailing comma, rejects the whole sort text.
        if (item.isEmpty()) invalid(QStringLiteral("排序字段为空：%1").arg(text));
        SortKey key;
        // The word after the last space is taken as a direction only when it is asc or desc in any
        // case. For "[a b]" the last word is "b]", so the item stays whole and the brackets are
        // stripped below, giving the name "a b".
        const qsizetype sp = item.lastIndexOf(u' ');
        if (sp > 0) {
            const QString dir = item.mid(sp + 1);
            if (dir.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) {
                key.descending = true;
                item = item.left(sp).trimmed();
            } else if (dir.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0) {
                item = item.left(sp).trimmed();
            }
        }
        if (item.startsWith(u'[') && item.endsWith(u']')) item = item.mid(1, item.size() - 2);
        key.field = lookup(item);
        if (key.field < 0) throw Error(QStringLiteral("找不到字段 %1").arg(item), err::ItemNotFound);
        keys.push_back(key);
    }
    return keys;
}

namespace {

// The first eight collation weights of a text packed in one number, for a
// sort to compare most texts without reading them again: each ASCII unit
// by its folded code (the weight compareFolded gives it), the first other
// unit by 0x80 (every other unit weighs more than an ASCII one) and nothing
// after it, the end of the text by zeros.  Where two keys differ they order
// the texts as compareFolded does; where they are equal it has to be asked.
std::uint64_t prefixKey(const QString& s) {
    // Example: "Ab" packs 0x61, 0x62 and is shifted into the top bytes, giving 0x6162000000000000.
    // "ab中x" stops after the first non-ASCII unit at 0x616280, shifted left by 40 bits.
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const int n = int(std::min<qsizetype>(s.size(), 8));
    std::uint64_t key = 0;
    int i = 0;
    while (i < n) {
        const char16_t c = p[i++];
        if (c >= 0x80) {
            key = (key << 8) | 0x80;
            break;
        }
        key = (key << 8) | fold(c);
    }
    // Shifting left puts the first unit in the top byte, so comparing the numbers compares the
    // texts from the start, with the zero fill making "ab" sort before "abc".
    return i < 8 ? key << (8 * (8 - i)) : key;
}

}  // namespace

// Reorders ids (stored row indices) by the keys and leaves the set of ids unchanged; fewer than
// two ids or no keys leaves them as they are.
void sortRows(std::vector<int>& ids, const std::vector<SortKey>& keys, const ColumnStore& store) {
    const auto& fields = store.fields;
    if (keys.empty() || ids.size() < 2) return;
    const std::size_t n = ids.size();
    // One column of keys per sort field: a rank (0 Null, 1 number, 2 text,
    // 3 date) and the value (number or date in msecs, or the text with its
    // prefix key).
    struct Column {
        bool descending = false;
        std::vector<std::uint8_t> rank;
        std::vector<double> val;
        std::vector<const QString*> text;  // where the texts are kept
        std::vector<std::uint64_t> prefix;
    };
    // A deque keeps references to earlier elements valid as more are added, so the pointers stored
    // in Column::text stay good while the sort runs.
    std::deque<QString> made;  // texts of values that are not texts
    std::vector<Column> cols(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        Column& col = cols[k];
        col.descending = keys[k].descending;
        col.rank.resize(n);
        col.val.resize(n);
        const std::size_t f = std::size_t(keys[k].field);
        const Mode mode = modeOf(fields[f].type);
        // Text fields rank each row as Null (0) or text (2) only; numbers or dates stored in a
        // text field are compared by their text form.
        if (mode == Mode::Text) {
            // Texts are read where they are kept: a packed column stays
            // packed, and nothing is copied.
            col.text.resize(n);
            col.prefix.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t id = std::size_t(ids[i]);
                // textAt gives a pointer to the stored text when there is one; otherwise the value
                // is fetched and, unless it is Null, Empty or an array, converted to text kept in
                // made.
                const QString* t = store.textAt(f, id);
                if (!t) {
                    const Variant v = store.valueAt(f, id);
                    if (v.isNothing() || v.isArray()) {
                        col.rank[i] = 0;
                        continue;
                    }
                    t = &made.emplace_back(v.toText());
                }
                col.rank[i] = 2;
                col.text[i] = t;
                col.prefix[i] = prefixKey(*t);
            }
            continue;
        }
        // The field is settled so that the stored Variant vector can be read directly for rows
        // whose key is missing.
        store.settle(f);
        const std::vector<Variant>& column = store.cols[f];
        const std::vector<double>& fast = store.keysOf(f);
        const std::uint8_t fastRank = mode == Mode::Date ? 3 : 1;
        for (std::size_t i = 0; i < n; ++i) {
            // Number, boolean and date fields have a key per row (empty for loose fields); a key
            // that is not NaN gives the row its rank and value without looking at the Variant.
            if (!fast.empty() && !std::isnan(fast[std::size_t(ids[i])])) {
                col.rank[i] = fastRank;
                col.val[i] = fast[std::size_t(ids[i])];
                continue;
            }
            const Variant& v = column[std::size_t(ids[i])];
            double x = 0;
            std::uint8_t rank = 2;
            // Rows without a usable key are ranked by what the value holds. In a loose field a
            // Date ranks 3, a non-text number ranks 1, and text stays 2 even when it reads as a
            // number; in a date field a parseable text also ranks as a date.
            if (v.isNothing() || v.isArray())
                rank = 0;
            else if (v.isDate() || (mode == Mode::Date && dateOf(v, x))) {
                rank = 3;
                if (v.isDate()) dateOf(v, x);
            } else if ((mode == Mode::Number || mode == Mode::Bool || !v.isText()) && numberOf(v, x)) {
                rank = 1;
                if (mode == Mode::Bool) x = x != 0 ? 1 : 0;
            }
            col.rank[i] = rank;
            col.val[i] = x;
            if (rank == 2) {
                if (col.text.empty()) {
                    col.text.resize(n);
                    col.prefix.resize(n);
                }
                col.text[i] = v.isText() ? &v.asText() : &made.emplace_back(v.toText());
                col.prefix[i] = prefixKey(*col.text[i]);
            }
        }
    }
    std::vector<std::uint32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    // Ranks order across types (Null, number, text, date). Descending reverses the whole
    // comparison, rank included, so Nulls come first ascending and last descending. The stable
    // sort keeps tied rows in the order the ids came in.
    std::stable_sort(perm.begin(), perm.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (const Column& col : cols) {
            int c = cmp3(col.rank[a], col.rank[b]);
            if (c == 0) {
                if (col.rank[a] == 2) {
                    // Text is compared by the prefix key first; only equal prefixes fall back to
                    // the full compareFolded.
                    c = cmp3(col.prefix[a], col.prefix[b]);
                    if (c == 0) c = compareFolded(*col.text[a], *col.text[b]);
                } else if (col.rank[a] != 0) {
                    c = cmp3(col.val[a], col.val[b]);
                }
            }
            if (c != 0) return col.descending ? c > 0 : c < 0;
        }
        return false;
    });
    // perm indexes the key columns, which follow the ids' positions, so it is mapped back to row
    // ids before replacing them.
    std::vector<int> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = ids[perm[i]];
    ids.swap(sorted);
}

// ----------------------------------------------------------- the store ---

namespace {
// A key is the value as a double (a boolean as 1 or 0, a date in milliseconds), or NaN when it
// does not convert or the mode keeps no keys.
double keyOf(const Variant& v, Mode mode) {
    double x;
    switch (mode) {
        case Mode::Number:
            return numberOf(v, x) ? x : std::nan("");
        case Mode::Bool:
            return numberOf(v, x) ? (x != 0 ? 1.0 : 0.0) : std::nan("");
        case Mode::Date:
            return dateOf(v, x) ? x : std::nan("");
        default:
            return std::nan("");
    }
}
bool hasKeys(Mode m) {
    return m == Mode::Number || m == Mode::Bool || m == Mode::Date;
}
}  // namespace

// Each mutation of the store bumps changes; a Recordset's noted current row holds only while the
// count is the one it noted, so readers then take the checking path. A new field gets a Null for
// every existing row, counted from the first column.
void ColumnStore::addField(FieldDef f) {
    ++changes;
    const std::size_t rows = cols.empty() ? 0 : cols.front().size();
    fields.push_back(std::move(f));
    cols.emplace_back(rows, Variant::null());
    keys.emplace_back();
    packed.emplace_back();
}

// Gives the store the other store's field list with no rows, no keys and no packed columns.
void ColumnStore::adoptFields(const std::vector<FieldDef>& from) {
    ++changes;
    fields = from;
    cols.assign(from.size(), {});
    keys.assign(from.size(), {});
    packed.clear();
    packed.resize(from.size());
    packedCount = 0;
}

// Key vectors are reserved only for fields whose mode keeps keys; the others stay empty.
void ColumnStore::reserve(std::size_t rows) {
    for (auto& c : cols) c.reserve(rows);
    for (std::size_t f = 0; f < keys.size(); ++f)
        if (hasKeys(modeOf(fields[f].type))) keys[f].reserve(rows);
}

void ColumnStore::pushRow(std::vector<Variant>&& row) {
    ++changes;
    // All packed columns are turned into Variant vectors first, so the row can be appended to each
    // of them.
    settleAll();
    for (std::size_t f = 0; f < cols.size(); ++f) {
        // Keys made so far are kept up; missing ones are made when needed.
        if (keys[f].size() == cols[f].size()) {
            const Mode mode = modeOf(fields[f].type);
            if (hasKeys(mode)) keys[f].push_back(keyOf(row[f], mode));
        }
        cols[f].push_back(std::move(row[f]));
    }
}

// For each field the added values are taken over by move: the whole vector and packed column when
// the field holds nothing yet, otherwise appended behind the existing rows. Keys are not extended
// here; keysOf adds them when asked.
void ColumnStore::appendColumns(Columns&& add, std::vector<std::unique_ptr<PackedColumn>>&& packedAdd) {
    ++changes;
    for (std::size_t f = 0; f < cols.size(); ++f) {
        std::vector<Variant>& src = add[f];
        std::vector<Variant>& dst = cols[f];
        std::unique_ptr<PackedColumn> more = f < packedAdd.size() ? std::move(packedAdd[f]) : nullptr;
        if (dst.empty() && !packed[f]) {
            dst = std::move(src);
            packed[f] = std::move(more);
            if (packed[f]) ++packedCount;
            continue;
        }
        // Behind rows already there: both sides as Variants.
        settle(f);
        if (more) more->moveInto(dst);
        dst.insert(dst.end(), std::make_move_iterator(src.begin()), std::make_move_iterator(src.end()));
    }
}

// Moves the packed values into the field's Variant vector and drops the packed column; the field
// must have one. The change count is bumped because a noted current row may still point at that
// packed column.
void ColumnStore::settleField(std::size_t field) const {
    ++changes;
    const std::unique_ptr<PackedColumn> values = std::move(packed[field]);
    --packedCount;
    values->moveInto(cols[field]);
}

void ColumnStore::settleAll() const {
    // packedCount is the number of fields still packed, so the loop stops as soon as none are
    // left.
    for (std::size_t f = 0; f < packed.size() && packedCount > 0; ++f) settle(f);
}

void ColumnStore::set(std::size_t field, std::size_t row, Variant v) {
    settle(field);
    const Mode mode = modeOf(fields[field].type);
    // A key is rewritten only when the key vector already reaches that row; a shorter vector will
    // compute it later from the new value.
    if (hasKeys(mode) && row < keys[field].size()) keys[field][row] = keyOf(v, mode);
    cols[field][row] = std::move(v);
}

// Extends the key vector lazily from its current length to the column's, so keys made before are
// never recomputed. For text and loose fields it returns the untouched vector, which is empty
// unless set up elsewhere.
const std::vector<double>& ColumnStore::keysOf(std::size_t field) const {
    std::vector<double>& k = keys[field];
    const std::vector<Variant>& column = this->column(field);
    const Mode mode = modeOf(fields[field].type);
    if (!hasKeys(mode) || k.size() >= column.size()) return k;
    k.reserve(column.size());
    for (std::size_t r = k.size(); r < column.size(); ++r) k.push_back(keyOf(column[r], mode));
    return k;
}

// Null and Empty become Null and arrays are refused. Text fields take the value's text, boolean
// fields its truth, and date fields a Date, with text that does not parse as a date and booleans
// refused.
Variant convertForField(const Variant& v, int adoType) {
    if (v.isNothing()) return Variant::null();
    if (v.isArray()) mismatch(QStringLiteral("数组不能存入字段"));
    switch (ado::kindOf(adoType)) {
        case ado::Kind::Text:
            return v.isText() ? v : Variant(v.toText());
        case ado::Kind::Bool:
            return Variant(v.toBool());
        case ado::Kind::Date:
            if (v.isDate()) return v;
            if (v.isText()) {
                if (const auto d = vb::parseDate(v.asText())) return Variant(*d);
                mismatch(QStringLiteral("“%1”不是日期").arg(v.asText()));
            }
            if (v.type() == VarType::Bool) mismatch(QStringLiteral("逻辑值不是日期"));
            return Variant(v.toDate());
        // For text d is the parsed number and for a Date its double value; other sources are
        // converted later.
        case ado::Kind::Number: {
            double d = 0;
            if (v.isText()) {
                const auto p = vb::parseNumber(v.asText());
                if (!p) mismatch(QStringLiteral("“%1”不是数值").arg(v.asText()));
                d = *p;
            } else if (v.isDate()) {
                d = v.toDouble();
            }
            // Integer types: Int, Currency and Bool give an integer directly (true is -1); text,
            // dates and doubles are rounded first. E.g. "2.5" into adInteger gives 2, and 40000
            // into adSmallInt raises Overflow.
            const auto integral = [&](double lo, double hi) -> Variant {
                std::int64_t n;
                if (v.type() == VarType::Int)
                    n = v.asInt();
                else if (v.type() == VarType::Currency)
                    n = v.toLong();
                else if (v.type() == VarType::Bool)
                    n = v.asBool() ? -1 : 0;
                else {
                    if (!v.isText() && !v.isDate()) d = v.toDouble();
                    const double r = std::nearbyint(d);  // halves to even, as CLng
                    if (!(r >= lo && r <= hi)) throw Error(QStringLiteral("溢出"), err::Overflow);
                    n = std::int64_t(r);
                }
                if (double(n) < lo || double(n) > hi) throw Error(QStringLiteral("溢出"), err::Overflow);
                return Variant(static_cast<long long>(n));
            };
            switch (adoType) {
                case ado::adTinyInt:
                    return integral(-128, 127);
                case ado::adSmallInt:
                    return integral(-32768, 32767);
                case ado::adInteger:
                    return integral(-2147483648.0, 2147483647.0);
                case ado::adBigInt:
                    return integral(-9.2e18, 9.2e18);
                // Currency, double and single fields do no range check; a double or single field
                // takes the parsed number for text and dates.
                case ado::adCurrency:
                    return Variant(v.toCurrency());
                case ado::adDouble:
                case ado::adSingle:
                    return Variant((v.isText() || v.isDate()) ? d : v.toDouble());
                default:  // decimal and numeric: keep exact values exact
                    // Decimal and numeric fields keep Int, Double and Currency values as they are.
                    // Text that holds a whole number without a '.' below 9e15 becomes an integer:
                    // "42" gives 42, "42.0" gives the double 42.
                    switch (v.type()) {
                        case VarType::Int:
                        case VarType::Double:
                        case VarType::Currency:
                            return v;
                        case VarType::Bool:
                            return Variant(v.asBool() ? -1 : 0);
                        default:
                            break;
                    }
                    if (v.isText() && std::fabs(d) < 9e15 && d == std::trunc(d) && !v.asText().contains(u'.'))
                        return Variant(static_cast<long long>(d));
                    return Variant(d);
            }
        }
        // Loose (Other) fields store the value unchanged.
        case ado::Kind::Other:
            return v;
    }
    return v;
}

}  // namespace kv::rsimpl
