#pragma once
// 文本标签 switched off and on again, as the operator does it from the menu,
// with no event processed in between: the band is as high as before and
// every captioned button of the bar is whole inside it.
#include <functional>

class QToolBar;
class QWidget;

namespace kv::test {

void expectToolTextBackWhole(QToolBar* bar, QWidget* band, const std::function<void()>& toggle);

}  // namespace kv::test
