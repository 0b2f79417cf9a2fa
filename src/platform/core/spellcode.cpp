/*
 * Turns a text into its short code one UTF-16 unit at a time: spellCode asks initialOf for each
 * unit and keeps only the non-zero results. initialOf handles ASCII directly. Other characters are
 * looked up first in the level-2 table, and only then encoded to GBK and placed among the ordered
 * level-1 boundaries by their two-byte code.
 */
#include "spellcode.h"

#include "gbk.h"

namespace kv {
namespace {

// First GB2312 code of each initial in the level-1 block (ordered by pinyin).
struct Boundary {
    // Lowest two-byte code that takes this initial; the entries must stay in ascending code order
    // for the scan in initialOf.
    unsigned code;
    char initial;
};
constexpr Boundary kLevel1[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
};
constexpr unsigned kLevel1End = 0xD7F9;

// Level-2 characters (ordered by radical, not by sound) that occur in the
// disease and drug names of the catalogues.
struct Extra {
    char16_t ch;
    char initial;
};
constexpr Extra kLevel2[] = {
    {u'疖', 'J'}, {u'疠', 'L'}, {u'疡', 'Y'}, {u'疣', 'Y'}, {u'疥', 'J'}, {u'疬', 'L'}, {u'疰', 'Z'},
    {u'疳', 'G'}, {u'疴', 'K'}, {u'痂', 'J'}, {u'痃', 'X'}, {u'痈', 'Y'}, {u'痉', 'J'}, {u'痍', 'Y'},
    {u'痔', 'Z'}, {u'痖', 'Y'}, {u'痘', 'D'}, {u'痢', 'L'}, {u'痣', 'Z'}, {u'痤', 'C'}, {u'痦', 'W'},
    {u'痨', 'L'}, {u'痫', 'X'}, {u'痰', 'T'}, {u'痱', 'F'}, {u'痹', 'B'}, {u'痼', 'G'}, {u'瘀', 'Y'},
    {u'瘃', 'Z'}, {u'瘊', 'H'}, {u'瘘', 'L'}, {u'瘙', 'S'}, {u'瘛', 'C'}, {u'瘢', 'B'}, {u'瘥', 'C'},
    {u'瘰', 'L'}, {u'瘳', 'C'}, {u'瘵', 'Z'}, {u'瘼', 'M'}, {u'癀', 'H'}, {u'癃', 'L'}, {u'癔', 'Y'},
    {u'癜', 'D'}, {u'癞', 'L'}, {u'癣', 'X'}, {u'癫', 'D'}, {u'癯', 'Q'}, {u'胱', 'G'}, {u'胨', 'D'},
    {u'脘', 'W'}, {u'腠', 'C'}, {u'膈', 'G'}, {u'膑', 'B'}, {u'髋', 'K'}, {u'骶', 'D'}, {u'颞', 'N'},
    {u'颌', 'H'}, {u'龋', 'Q'}, {u'龈', 'Y'}, {u'咯', 'K'}, {u'哮', 'X'}, {u'喘', 'C'}, {u'嗜', 'S'},
    {u'噻', 'S'}, {u'嘧', 'M'}, {u'嘌', 'P'}, {u'唑', 'Z'}, {u'哌', 'P'}, {u'吲', 'Y'}, {u'吡', 'B'},
    {u'呋', 'F'}, {u'啶', 'D'}, {u'嗪', 'Q'}, {u'酚', 'F'}, {u'酞', 'T'}, {u'酮', 'T'}, {u'酯', 'Z'},
    {u'醚', 'M'}, {u'苷', 'G'}, {u'芪', 'Q'}, {u'苓', 'L'}, {u'茯', 'F'}, {u'芍', 'S'}, {u'芎', 'X'},
    {u'萸', 'Y'}, {u'蒡', 'B'}, {u'蒺', 'J'}, {u'蔻', 'K'}, {u'薏', 'Y'}, {u'藿', 'H'}, {u'芩', 'Q'},
    {u'芷', 'Z'}, {u'苡', 'Y'}, {u'莪', 'E'}, {u'菖', 'C'}, {u'葛', 'G'}, {u'阑', 'L'},
};

char initialOf(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80) {
        // Lower-case ASCII letters become upper case by subtracting 32 ('a', 97, gives 'A', 65);
        // ASCII that is neither a letter nor a digit yields 0 and is dropped.
        if ((u >= 'a' && u <= 'z')) return char(u - 32);
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return char(u);
        return 0;
    }
    // The level-2 table is searched first, so an entry there wins over any code-range result.
    for (const Extra& e : kLevel2)
        if (e.ch == u) return e.initial;
    const QByteArray g = toGbk(QString(ch));
    // A character without a two-byte GBK form gets no initial.
    if (g.size() != 2) return 0;
    const unsigned code = (unsigned(uchar(g[0])) << 8) | uchar(g[1]);
    // Codes below the first boundary or above kLevel1End give no initial, even though the scan
    // below would otherwise assign one.
    if (code < kLevel1[0].code || code > kLevel1End) return 0;
    char initial = 0;
    // Keeps the last boundary not above the code: a code at or past the 'B' entry but below the
    // 'C' entry ends with 'B'. The table has no I, U or V entries, so this scan never yields those
    // letters.
    for (const Boundary& b : kLevel1) {
        if (code >= b.code) initial = b.initial;
        else break;
    }
    return initial;
}

}  // namespace

QString spellCode(const QString& text) {
    QString out;
    for (QChar ch : text) {
        if (const char c = initialOf(ch)) out += QLatin1Char(c);
    }
    return out;
}

}  // namespace kv
