#pragma once
// The e-mail code rules of the registration and password reset pages, and the
// pieces of their forms both draw alike.
#include <optional>

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace email_code {

// Every run of white space removed, lower case.
QString normalize(const QString& text);
bool isValidAddress(const QString& email);
// The last code request's answer holds a 7-character code equal to the typed
// one, sent to exactly this address. The server checks the code again when
// the form is sent.
bool isCodeCheck(const QString& code, const QString& email);
// The domain typo check: when a typo is suspected the user is asked whether
// to take the suggested address. Answers the address to send to.
QCoro::Task<QString> confirmDomainTypo(QWidget* context, QString email);

// Members of a verification or provider answer, read leniently: none when
// absent or of another kind ("85" and 85 are both 85).
std::optional<bool> boolOf(const korv::Json& map, const char* key);
std::optional<int> intOf(const korv::Json& map, const char* key);
QString textOf(const korv::Json& map, const char* key);

// Label lookup.
QString label(const char* key);

// A one-line field of the account forms.
QLineEdit* makeField(QWidget* parent, const char* objectName, const char* labelKey, bool password = false);
// The eye beside a password field: shows or hides its text.
QToolButton* makeEyeButton(QWidget* parent, QLineEdit* field);
// A field and its eye button in one row.
QHBoxLayout* makePasswordRow(QWidget* parent, QLineEdit* field);
// The vertical scroll area a form page scrolls in; its page widget carries the column.
QScrollArea* makeScrollArea(QWidget* parent, QWidget** page);
// A text button ("send_code", the policy links).
QPushButton* makeTextButton(QWidget* parent, const char* objectName, const QString& text);
// The wide filled button of a form's end ("complete", "ok").
QPushButton* makeWideButton(QWidget* parent, const char* objectName, const QString& text);
// A small status or hint line.
QLabel* makeLine(QWidget* parent, const char* objectName, double size = 12);
void setLine(QLabel* line, const QString& text, const QColor& color);
// A field's border: 2 points in the colour, or the theme's default.
void setFieldBorder(QLineEdit* field, const QColor& color);

}  // namespace email_code

// A page of the account forms: Escape and the bar's close action ask to close
// it, showing it makes it the app-wide context of alerts, and a resize
// redraws it (its progress indicator stays centred).
class AccountFormPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountFormPage(QWidget* parent = nullptr) : QWidget(parent) {}

Q_SIGNALS:
    void closeRequested();

protected:
    virtual void refresh() = 0;
    // The centred indicator of a running request.
    void placeBusy(QWidget* busy, bool on);
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
