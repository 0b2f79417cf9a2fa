// Printing the class window: the print question, the preview with what the
// page shows, and the workbook.
#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/ui/listview.h"
#include "classes_fixture.h"
#include "platform/print/document.h"
#include "platform/print/output_log.h"
#include "platform/print/page_layout.h"
#include "platform/print/printmode.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

// Print output goes to a temporary folder, and files are recorded as opened rather than launched.
class ClassPrintTest : public kv::test::ClassesTest {
protected:
    void SetUp() override {
        ClassesTest::SetUp();
        print::setOutputFolder(out.path());
        // The opener records the path and reports success; the Excel check below expects exactly
        // one file opened.
        print::setOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        // The log is cleared so that each test counts only its own entries.
        print::outputLog().clear();
        // This name appears in the printed footer as 打印人:张三.
        gUserInfo.姓名 = u8("张三");
        // Class 902 gets one centre, one parameter and one fee band, so every printed part has a
        // row.
        exec(u8("INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (902,'多中心医保',0,1,0)"));
        exec(u8("INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (902,1,'01','东区')"));
        exec(u8("INSERT INTO 保险参数 (险类,中心,参数名,参数值,序号) VALUES (902,1,'卡种类','1',1)"));
        exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (902,1,1,'起付段',0,1500)"));
    }
    void TearDown() override {
        print::setOpener({});
        // The user info is reset so the name does not carry into other tests.
        gUserInfo = UserInfo{};
        ClassesTest::TearDown();
    }
    QTemporaryDir out;
    QStringList opened;
};

}  // namespace

TEST_F(ClassPrintTest, PreviewShowsTheTitleTheClassTheCentreAndBothGrids) {
    frm医保类别* w = open(902);
    bool previewed = false;
    // The preview handler shows the dialog for a screenshot, then closes it by returning Rejected.
    ui->dialog("kvPrintPreview", [&](QDialog& d) {
        previewed = true;
        d.show();
        QApplication::processEvents();
        kv::test::saveScreenshot(&d, "frm医保类别_预览");
        return int(QDialog::Rejected);
    });
    w->action("mnuFilePreview")->trigger();
    EXPECT_TRUE(previewed);
    // A preview writes one log entry, titled like the window.
    ASSERT_EQ(print::outputLog().entries().size(), 1u);
    EXPECT_EQ(print::outputLog().last()->kind, print::OutputEntry::Preview);
    EXPECT_EQ(print::outputLog().last()->title, u8("保险类别设置"));

    const print::PrintDocument doc = print::documentOf(w->printObject());
    EXPECT_EQ(doc.tableCount(), 2);
    const QImage page = print::pageImage(doc, 0);
    page.save(kv::test::outputDir() + u8("/frm医保类别_打印页.png"));
    QImage device(10, 10, QImage::Format_RGB32);
    // Texts are laid out for a 700 by 1000 page, and texts(0) reads the first page.
    print::PageLayout layout(doc, device, QSizeF(700, 1000));
    QStringList texts;
    for (const auto& t : layout.texts(0)) texts << t.text;
    // The printed date comes from the database's current date, formatted as yyyy年MM月dd日.
    const QString date = gobjDatabase->Currentdate().toString(u8("yyyy年MM月dd日"));
    // 卡种类 '1' prints as 输入型, as the grid shows it, and the band's upper limit 1500 prints with two
    // decimals as 1500.00.
    for (const QString& expected : {u8("保险类别设置"), u8("保险类别：多中心医保"), u8("医保中心：01.东区"), u8("参数名"),
                                    u8("输入型"), u8("保险人群年龄段"), u8("起付段"), u8("1500.00"), u8("打印人:张三"),
                                    u8("打印日期:") + date})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(u'|').toStdString();

    // A class with a single centre prints no centre.
    delete w;
    // Class 697 has a single centre, so its text rows name the class but no 医保中心.
    w = open(697);
    QStringList under;
    for (const auto& b : print::documentOf(w->printObject()).blocks)
        if (b.kind == print::PrintBlock::TextRow) under << b.cells;
    EXPECT_TRUE(under.contains(u8("保险类别：城镇职工医保")));
    EXPECT_FALSE(under.join(u'|').contains(u8("医保中心")));
}

TEST_F(ClassPrintTest, PrintAsksFirstAndExcelWritesAWorkbook) {
    frm医保类别* w = open(902);
    // When the print question is rejected nothing is printed. allAnswersUsed confirms the question
    // was actually shown.
    ui->dialog("frmPrintAsk", [](QDialog&) { return int(QDialog::Rejected); });
    w->action("mnuFilePrint")->trigger();
    EXPECT_TRUE(ui->allAnswersUsed());
    EXPECT_TRUE(print::outputLog().empty());

    // Excel writes without asking: the workbook exists on disk and is the only file opened.
    w->action("mnuFileExcel")->trigger();
    ASSERT_EQ(print::outputLog().entries().size(), 1u);
    const print::OutputEntry& e = *print::outputLog().last();
    EXPECT_EQ(e.kind, print::OutputEntry::Excel);
    EXPECT_TRUE(QFileInfo::exists(e.file));
    EXPECT_EQ(opened, QStringList{e.file});

    // With no class listed nothing is printed.
    delete w;
    // Class 999 is opened to have no class listed, and the direct PrintGrids call then writes
    // nothing.
    w = open(999);
    print::outputLog().clear();
    w->PrintGrids(3);
    EXPECT_TRUE(print::outputLog().empty());
}
