// The input-method switch goes to the workstation's service; this
// platform's stand-in has no input method, so asked by name it finds none
// and switches nothing.
#include "platform/comlib/inputmethod.h"
#include "shared/texthelpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(InputMethod, NoLayoutHereSoNothingIsFoundAndNothingSwitched) {
    QStringList requests;
    kv::comlib::setInputMethodTrace([&](const QString& r) { requests << r; });
    EXPECT_FALSE(kv::OpenImeByName(kv::test::u8("搜狗")));
    EXPECT_FALSE(kv::OpenImeByName(QString()));
    kv::comlib::setInputMethodTrace({});
    EXPECT_EQ(requests, (QStringList{QStringLiteral("layouts"), QStringLiteral("layouts")}));
}

}  // namespace
