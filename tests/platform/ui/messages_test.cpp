/*
 * Checks the scripted message service: while a ScriptedUi is in scope, MsgBox, InputBox and
 * execModal on this thread take scripted answers and record each box shown instead of waiting on
 * the operator. Answers are used in order, except one given with text, which goes to a question
 * whose prompt contains that text. A question with no fitting answer, or an answer that is not one
 * of its buttons, records a non-fatal failure and throws UnansweredDialog rather than blocking.
 */
#include "platform/ui/messages.h"
#include "support/test_support.h"

#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <thread>

using namespace kv::ui;

namespace {

TEST(ScriptedMessages, AnswersQuestionsInOrderAndRecordsWhatWasShown) {
    kv::test::ScriptedUi ui;
    ui->answer(vbNo).answer(vbYes);
    // A box with only an OK button is answered vbOK without using a scripted answer, so both
    // scripted answers remain for the two questions.
    MsgBox(QStringLiteral("已保存"), vbInformation, QStringLiteral("医保"));
    EXPECT_EQ(MsgBox(QStringLiteral("姓名不一致，是否更新？"), vbYesNo + vbQuestion), vbNo);
    EXPECT_EQ(MsgBox(QStringLiteral("继续？"), vbYesNo + vbQuestion + vbDefaultButton2), vbYes);

    ASSERT_EQ(ui->shown().size(), 3u);
    const auto& first = ui->shown()[0];
    EXPECT_EQ(first.message.title, QStringLiteral("医保"));
    EXPECT_EQ(first.message.icon(), Icon::Information);
    EXPECT_EQ(first.answer, vbOK);
    // vbDefaultButton2 reads back as 1: the default button is counted from zero.
    EXPECT_EQ(ui->shown()[2].message.defaultButton(), 1);
    // Buttons are listed in the order the style shows them, Yes then No.
    EXPECT_EQ(ui->shown()[1].message.results(), (std::vector<int>{vbYes, vbNo}));
    EXPECT_TRUE(ui->allAnswersUsed());
}

TEST(ScriptedMessages, AnswerCanBeAimedAtOneQuestion) {
    kv::test::ScriptedUi ui;
    ui->answer(vbRetry, QStringLiteral("数据库")).answer(vbYes);
    EXPECT_EQ(MsgBox(QStringLiteral("是否打印？"), vbYesNo), vbYes);
    EXPECT_EQ(MsgBox(QStringLiteral("数据库错误"), vbRetryCancel), vbRetry);
}

TEST(ScriptedMessages, AnUnansweredQuestionFailsInsteadOfBlocking) {
    EXPECT_NONFATAL_FAILURE(
        {
            kv::test::ScriptedUi ui;
            EXPECT_THROW(MsgBox(QStringLiteral("确定要删除吗？"), vbYesNo), UnansweredDialog);
        },
        "a dialog would have blocked");
}

TEST(ScriptedMessages, AnAnswerThatIsNotAButtonFails) {
    EXPECT_NONFATAL_FAILURE(
        {
            kv::test::ScriptedUi ui;
            ui->answer(vbRetry);
            EXPECT_THROW(MsgBox(QStringLiteral("是否？"), vbYesNo), UnansweredDialog);
        },
        "not one of its buttons");
}

TEST(ScriptedMessages, ModalDialogsAndInputBoxesAreHandledByTheScript) {
    kv::test::ScriptedUi ui;
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("frmChoiceTimes"));
    auto* edit = new QLineEdit(&dlg);
    ui->dialog(QStringLiteral("frmChoiceTimes"), [&](QDialog& d) {
        edit->setText(QStringLiteral("2"));
        d.accept();
        return int(QDialog::Accepted);
    });
    // An input scripted as std::nullopt comes back as an empty QString.
    ui->input(QStringLiteral("abc")).input(std::nullopt);
    EXPECT_EQ(execModal(dlg), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
    EXPECT_EQ(InputBox(QStringLiteral("请输入")), QStringLiteral("abc"));
    EXPECT_EQ(InputBox(QStringLiteral("请输入")), QString());

    // A dialog with no handler for its object name fails, and the message names its class.
    EXPECT_NONFATAL_FAILURE(
        {
            QDialog other;
            EXPECT_THROW(execModal(other), UnansweredDialog);
        },
        "QDialog");
}

TEST(ScriptedMessages, ServicesArePerThread) {
    kv::test::ScriptedUi ui;
    MessageService* seen = nullptr;
    // Another thread gets its own service, not this test's ScriptedUi.
    std::thread t([&] { seen = &service(); });
    t.join();
    EXPECT_NE(seen, &*ui);
    EXPECT_EQ(&service(), &*ui);
}

}  // namespace
