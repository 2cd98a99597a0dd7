#include "library_widgets/shell/pdf_password_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "platform/async.h"

namespace pdf_password_dialog {

PdfPasswordDialog::PdfPasswordDialog(QWidget* parent) : QDialog(parent), _field(new QLineEdit(this)) {
    using korv_localization::getLocalizedLabel;
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("pdfPasswordDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(getLocalizedLabel(QStringLiteral("pdf_password_dialog_title")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(12);
    _field->setPlaceholderText(getLocalizedLabel(QStringLiteral("pdf_password_hint")));
    _field->setEchoMode(QLineEdit::Password);
    _field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));  // "•"
    // No completion or input-method memory of the secret.
    _field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    layout->addWidget(_field);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel =
        buttons->addButton(getLocalizedLabel(QStringLiteral("cancel")), QDialogButtonBox::DestructiveRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    QPushButton* ok = buttons->addButton(getLocalizedLabel(QStringLiteral("ok")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        _result.reset();
        reject();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        _result = _field->text();
        accept();
    });
    layout->addWidget(buttons);
    _field->setFocus();
}

QCoro::Task<std::optional<QString>> showPdfPasswordDialog(QWidget* context) {
    // Closed only by its buttons (or Escape, which cancels); a click outside does nothing.
    auto* dialog = new PdfPasswordDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = korv::Completer<std::optional<QString>>::create();
    QObject::connect(dialog, &QDialog::finished, dialog, [answered, dialog](int) { answered->complete(dialog->result()); });
    dialog->open();
    dialog->field()->setFocus();
    const std::optional<QString> answer = co_await answered->wait();
    co_return answer;
}

}  // namespace pdf_password_dialog
