#pragma once
// Pinyin initials of a text: the short codes (简码) of the host's catalogues.
// One implementation serves the host database's SQL function kvSpellCode
// and the common functions' SpellCode, so a short code typed by the editor
// and one computed inside a statement always agree.
#include <QString>

namespace kv {

// Upper-case pinyin initials of the Chinese characters of a text (GB2312
// level 1 by code ranges, frequent level-2 characters by table); ASCII
// letters and digits are kept (letters upper-cased), anything else dropped.
QString spellCode(const QString& text);

}  // namespace kv
