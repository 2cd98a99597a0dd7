// The password reset page against the account desk: the code goes only to a
// registered address, matches only the last answer for that address, is
// checked again by the server, and a reset lets the new password sign in.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "accounts_fixture.h"
#include "views/mobile_main/accounts/password_reset_page.h"

namespace {

class PasswordReset : public korvtest::AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        desk.addAccount({kAddress, QStringLiteral("old-pass"), QStringLiteral("9400")});
    }
    std::unique_ptr<PasswordResetPage> open(const QString& initial) {
        auto p = std::make_unique<PasswordResetPage>(initial);
        p->resize(420, 860);
        p->show();
        return p;
    }
    void sendCode(PasswordResetPage& p) {
        const int before = routes.count(QStringLiteral("sendmailck"));
        p.sendCodeButton()->click();
        ASSERT_TRUE(korvtest::waitUntil([&] {
            return routes.count(QStringLiteral("sendmailck")) > before && !p.state().isProcessing();
        }));
    }
    static void typeInto(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    // The code was accepted on the page and the new password typed twice.
    void fillForm(PasswordResetPage& p, const QString& password) {
        typeInto(p.codeField(), desk.mailedCode(kAddress));
        typeInto(p.passwordField(), password);
        typeInto(p.passwordConfirmField(), password);
        ASSERT_TRUE(p.confirmButton()->isVisibleTo(&p));
    }
    const QString kAddress = QStringLiteral("member@korvani.example");
};

TEST_F(PasswordReset, AnUnregisteredAddressGetsNoCodeAndTheClearButtonStartsOver) {
    auto p = open(QStringLiteral("stranger@korvani.example"));
    EXPECT_EQ(p->emailField()->text(), QStringLiteral("stranger@korvani.example"));
    EXPECT_EQ(routes.count(QStringLiteral("sendmailck")), 0);
    sendCode(*p);
    EXPECT_EQ(p->statusLine()->text(),
              korv_localization::getLocalizedLabelWithParams(QStringLiteral("pwreset_unregistered_email_notice"),
                                                             {{QStringLiteral("email"), QStringLiteral("stranger@korvani.example")}}));
    EXPECT_TRUE(alertTexts().isEmpty());
    EXPECT_TRUE(p->emailField()->isReadOnly());
    // "0" is the answer's code: no typed code matches it.
    typeInto(p->codeField(), QStringLiteral("0000000"));
    EXPECT_FALSE(p->state().isCodeCheck());

    p->findChild<QToolButton*>(QStringLiteral("resetClearEmail"))->click();
    EXPECT_TRUE(p->emailField()->text().isEmpty());
    EXPECT_FALSE(p->emailField()->isReadOnly());
    EXPECT_FALSE(p->codeField()->isVisibleTo(p.get()));
}

TEST_F(PasswordReset, OnlyTheMailedCodeOpensThePasswordsAndEqualEmptyPasswordsDoNotConfirm) {
    auto p = open(kAddress);
    sendCode(*p);
    EXPECT_EQ(p->statusLine()->text(), label("sent_reset_code"));
    ASSERT_TRUE(p->codeField()->isVisibleTo(p.get()));
    const QString code = desk.mailedCode(kAddress);
    typeInto(p->codeField(), code);
    EXPECT_EQ(p->statusLine()->text(), label("checked_reset_code"));
    EXPECT_TRUE(p->passwordField()->isVisibleTo(p.get()));
    EXPECT_FALSE(p->confirmButton()->isVisibleTo(p.get()));
    QChar last = code.back() == QLatin1Char('9') ? QLatin1Char('8') : QChar(code.back().unicode() + 1);
    typeInto(p->codeField(), code.left(6) + last);
    EXPECT_FALSE(p->passwordField()->isVisibleTo(p.get()));
}

TEST_F(PasswordReset, AnExpiredCodeIsRefusedAndTheFormStays) {
    auto p = open(kAddress);
    sendCode(*p);
    fillForm(*p, QStringLiteral("New#Pass1"));
    clock.advance(std::chrono::minutes(11));
    p->confirmButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !alertTexts().isEmpty(); }));
    EXPECT_EQ(alertTexts(), QStringList{label("reset_pw_failed")});
    EXPECT_TRUE(p->confirmButton()->isVisibleTo(p.get()));
    EXPECT_EQ(desk.account(kAddress)->password, QStringLiteral("old-pass"));
}

TEST_F(PasswordReset, AFailedCodeRequestShowsItsError) {
    routes.setStatus(QStringLiteral("sendmailck"), 503);
    auto p = open(kAddress);
    sendCode(*p);
    EXPECT_EQ(alertTexts(), QStringList{label("server_comm_error")});
    EXPECT_EQ(p->statusLine()->text(), label("server_comm_error"));
    EXPECT_FALSE(p->state().isProcessing());
}

TEST_F(PasswordReset, AResetClosesThePageAfterItsAlertAndTheNewPasswordSignsIn) {
    auto p = open(kAddress);
    bool closed = false;
    QObject::connect(p.get(), &PasswordResetPage::closeRequested, [&] { closed = true; });
    sendCode(*p);
    fillForm(*p, QStringLiteral("New#Pass1"));
    p->confirmButton()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->open(lib_korv_ui::DialogKind::alert).empty(); }));
    EXPECT_EQ(alertTexts(), QStringList{label("complete_reset_pw")});
    EXPECT_FALSE(closed);
    closeAlerts();
    ASSERT_TRUE(korvtest::waitUntil([&] { return closed; }));
    const auto answer = korvtest::run(HttpHelper::create()->loginUserDetailed(kAddress, QStringLiteral("New#Pass1")));
    ASSERT_EQ(answer.value.size(), 1);
    EXPECT_EQ(answer.value.first().resultCode, QStringLiteral("0"));
}

}  // namespace
