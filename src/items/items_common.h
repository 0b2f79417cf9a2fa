#pragma once
// What the item matching window's files share: the grid's columns, the
// statements of the item and match query and of the lookups, and the small
// text rules of match editing.
#include <QIcon>
#include <QString>

namespace kv::items {

// Columns of the match grid.
namespace col {
constexpr int 编码 = 0, 收费细目 = 1, 产地 = 2, 规格 = 3, 剂型 = 4, 单位 = 5, 价格 = 6, 是否修改 = 7, 大类ID = 8,
              医保项目编码 = 9, 医保项目名称 = 10, 剂型2 = 11, 医保项目附注 = 12, 原医保项目编码 = 13,
              医保大类名称 = 14, 非医保 = 15, 匹配序列号 = 16, 审核 = 17, 要求审批 = 18;
constexpr int count = 19;
}  // namespace col

inline constexpr long kCurrentRowColour = 12632256;  // light grey

// The pictures of the tree's image list ("R", "C", "P").
QIcon ils16(const QString& key);

// What a tree node lists, from its key.
enum class NodeKind { Materials, Drugs, ChargeItems, Unmatched };
NodeKind kindOfKey(const QString& key);

// The item query of a node (key and image key as the tree holds them).
QString ItemQuery(const QString& key, const QString& image, bool version10);
// The match query around an item query.
QString MatchQuery(const QString& itemQuery, int 险类, bool showZeroPrices);
// The unmatched list (node "Y0").
QString UnmatchedQuery(int 险类, bool showZeroPrices);
// The whole statement FillSum runs for a node.
QString FillSumStatement(const QString& key, const QString& image, bool version10, int 险类, bool showZeroPrices);

// The code lookup of the code cell: code from its start as typed, name and
// short code in upper case from the start ("" prefix) or anywhere ("%").
QString LookupStatement(const QString& text, int 险类, const QString& gstrMatch);
// The F2 pre-fill: the item's name without the words of a dosage form.
QString PrefillText(const QString& itemName);
// The lookup text: trimmed, grave accents removed.
QString CleanLookupText(const QString& text);

}  // namespace kv::items
