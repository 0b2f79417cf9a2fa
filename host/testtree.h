#pragma once
// The web-service test client's files (Tree.xml, Tree.txt): kvhost ships a
// pair for the simulated service's business codes beside its program.  The
// client reads them from the folder of the setting
// KAVLOR\公共全局\医保测试目录, by default the folder of the settings store.
#include <QString>

namespace kv::host {

// The folder kvhost's own pair lies in (beside the program).
QString shippedTestTreeFolder();

// When the setting is not set and the settings store's folder holds no
// Tree.xml, sets it to the folder of the shipped pair (`shipped`).  Returns
// the folder the client will read ("" when the shipped pair is missing and
// nothing is set).
QString pointTestClientAtShippedTree(const QString& shipped = shippedTestTreeFolder());

}  // namespace kv::host
