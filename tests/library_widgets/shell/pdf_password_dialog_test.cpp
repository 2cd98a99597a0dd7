#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "library_widgets/shell/pdf_password_dialog.h"
#include "platform/async.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

namespace {

using pdf_password_dialog::PdfPasswordDialog;

// Starts the dialog on a screen, lets the test act on it, and answers its result.
std::optional<QString> answerWith(const std::function<void(PdfPasswordDialog&)>& act) {
    QWidget screen;
    screen.resize(400, 300);
    auto pending = korv::startDetached(pdf_password_dialog::showPdfPasswordDialog(&screen));
    PdfPasswordDialog* dialog = nullptr;
    EXPECT_TRUE(korvtest::waitUntil([&] { return (dialog = screen.findChild<PdfPasswordDialog*>()) != nullptr; }));
    act(*dialog);
    EXPECT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
    return std::get<1>(pending->result());
}

QPushButton* button(PdfPasswordDialog& d, const char* name) { return d.findChild<QPushButton*>(QString::fromLatin1(name)); }

TEST(PdfPasswordDialog, OkAnswersTheFieldEvenEmptyAndCancelAnswersNothing) {
    EXPECT_EQ(answerWith([](PdfPasswordDialog& d) { button(d, "ok")->click(); }), QString());
    EXPECT_EQ(answerWith([](PdfPasswordDialog& d) {
                  d.field()->setText(QStringLiteral("s3cret"));
                  button(d, "ok")->click();
              }),
              QStringLiteral("s3cret"));
    EXPECT_EQ(answerWith([](PdfPasswordDialog& d) {
                  d.field()->setText(QStringLiteral("s3cret"));
                  button(d, "cancel")->click();
              }),
              std::nullopt);
    EXPECT_EQ(answerWith([](PdfPasswordDialog& d) { d.reject(); }), std::nullopt);  // Escape
}

TEST(PdfPasswordDialog, TheFieldNeverShowsItsTextInClear) {
    QWidget screen;
    PdfPasswordDialog dialog(&screen);
    dialog.field()->setText(QStringLiteral("s3cret"));
    EXPECT_EQ(dialog.field()->echoMode(), QLineEdit::Password);
    EXPECT_NE(dialog.field()->displayText(), QStringLiteral("s3cret"));
    EXPECT_EQ(dialog.field()->displayText(), QString(6, QChar(0x2022)));
    korvtest::snapshotInBothThemes(QStringLiteral("pdf_password_dialog"), [] {
        auto* d = new PdfPasswordDialog(nullptr);
        d->field()->setText(QStringLiteral("s3cret"));
        d->resize(320, d->sizeHint().height());
        return d;
    });
}

}  // namespace
