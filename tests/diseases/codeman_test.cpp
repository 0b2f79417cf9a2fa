// CodeMan 1606 opens the disease catalogue window for the host's class.
#include "diseases_fixture.h"
#include "interface/clsI_TAVRYB.h"

namespace kv::test {
namespace {

TEST_F(DiseasesTest, CodeMan1606OpensTheCatalogueWindow) {
    clsI_TAVRYB cls;
    ConnectionPtr cn = db;
    QWidget* owner = nullptr;
    cls.CodeMan(100, 1606, cn, owner, QStringLiteral("KVHIS"), 697);
    QApplication::processEvents();
    w = diseases::frm保险病种::instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->险类(), 697);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->lvwItem()->count(), 5);
}

}  // namespace
}  // namespace kv::test
