#pragma once
// Asks for the password of a protected PDF. The text lives only as long as
// the dialog and is never logged.
#include <optional>

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

class QLineEdit;

namespace pdf_password_dialog {

class PdfPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PdfPasswordDialog(QWidget* parent);
    QLineEdit* field() const { return _field; }
    // The text confirmed with "ok"; none after cancel.
    std::optional<QString> result() const { return _result; }

private:
    QLineEdit* _field;
    std::optional<QString> _result;
};

// None when the user cancelled; the empty text when confirmed empty.
QCoro::Task<std::optional<QString>> showPdfPasswordDialog(QWidget* context);

}  // namespace pdf_password_dialog
