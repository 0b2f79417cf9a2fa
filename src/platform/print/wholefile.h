#pragma once
// A file that stands under its name only when whole.
//
// An output file is written under a temporary name in its own folder and put
// in its place (replacing a file of that name) only once it is written whole.
// A desk that dies midway leaves no broken file under the finished name, and
// a write that fails leaves nothing behind: the temporary file is removed and
// what stood under the name before stays as it was.
#include <QString>
#include <functional>

namespace kv::print {

// Writes the whole file to `temporaryPath` (an empty file the writer may
// replace or write over); false with the reason in `error` when it could not.
using FileWriter = std::function<bool(const QString& temporaryPath, QString* error)>;

// Writes file `path` through `write` (its folder is made when missing):
// true when the file stands whole under `path`; false with the reason in
// `error` (the writer's own, or "无法创建文件：<path>" / "无法写入文件：<path>
// （<the system's reason>）"), no temporary file left and `path` as it was.
bool writeWholeFile(const QString& path, const FileWriter& write, QString* error = nullptr);

}  // namespace kv::print
