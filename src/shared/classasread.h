#pragma once
// The insurance class a window works under, checked as the window read it.
//
// A window opened on a class (the class window's editors, the settings
// window, the item matching window) writes or calls for that class only
// while it is still there as read.  Another desk may delete the class, or
// delete it and make another under its number (the class editor offers a
// deleted number again at once): the number alone cannot tell that one
// from the class read, its 名称 can.  A class made again with the same
// number and 名称 cannot be told apart.
#include <QString>
#include <optional>

namespace kv {

// Inside the caller's unit of work, locking what it reads: "" when class
// `cls` is there and, when `name` is given, holds that 名称 (as a window
// shows it); otherwise the refusal naming it:
// "医保类别[<cls>]已被其他操作员删除，请刷新后重试。" when its number is gone,
// "医保类别[<cls>]已被其他操作员修改，请刷新后重试。" when it is there under
// another 名称.  Raises kv::Error when no transaction is open or a
// statement fails.
QString ClassNotAsRead(long cls, const std::optional<QString>& name, const QString& title);

// The 名称 of class `cls` as a window shows it, read outside any unit;
// nothing when the class is not there.  Raises as OpenRecordByParaList.
std::optional<QString> ReadClassName(long cls, const QString& title);

}  // namespace kv
