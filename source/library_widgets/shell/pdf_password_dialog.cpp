#include "library_widgets/shell/pdf_password_dialog.h"

#include <QHBoxLayout>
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
    // Cancel first, then the default OK, whatever order the platform prefers.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(getLocalizedLabel(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    QPalette destructive = cancel->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xE5, 0x39, 0x35));
    cancel->setPalette(destructive);
    auto* ok = new QPushButton(getLocalizedLabel(QStringLiteral("ok")), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    connect(cancel, &QPushButton::clicked, this, [this] {
        _result.reset();
        reject();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        _result = _field->text();
        accept();
    });
    layout->addLayout(buttons);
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
