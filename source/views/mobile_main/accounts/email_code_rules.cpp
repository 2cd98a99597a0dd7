#include "views/mobile_main/accounts/email_code_rules.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "common/email_typo.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "models/json_read.h"
#include "models/server_results.h"
#include "views/mobile_main/login/qaiv_login_screen.h"

namespace email_code {

QString normalize(const QString& text) { return QaivLoginState::normalizeEmail(text); }

bool isValidAddress(const QString& email) { return QaivLoginState::isValidEmail(email); }

bool isCodeCheck(const QString& code, const QString& email) {
    if (regList().isEmpty()) return false;
    const Registration& answer = regList().first();
    return code.size() == 7 && code == answer.authkey && answer.mail == email;
}

QCoro::Task<QString> confirmDomainTypo(QWidget* context, QString email) {
    const EmailTypoResult typo = checkEmailDomainTypo(email);
    if (!typo.hasTypo) co_return email;
    const QPointer<QWidget> guard(context);
    const QString body = korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("email_typo_suggest_body"), {{QStringLiteral("domain"), typo.suggestion}});
    const bool fix = co_await lib_korv_ui::showKorvAdaptiveConfirm(context, body, QStringLiteral("email_typo_title"),
                                                                   QStringLiteral("email_typo_fix_to"),
                                                                   QStringLiteral("email_typo_proceed_anyway"));
    co_return fix && guard ? typo.suggestion : email;
}

std::optional<bool> boolOf(const korv::Json& map, const char* key) {
    const korv::Json* v = korv::json::member(map, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<int> intOf(const korv::Json& map, const char* key) {
    const auto n = korv::json::intOfTextForm(korv::json::member(map, key));
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

QString textOf(const korv::Json& map, const char* key) {
    const korv::Json* v = korv::json::member(map, key);
    return korv::json::isNone(v) ? QString() : korv::json::textForm(*v);
}

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

namespace {
QString fieldStyle(const QColor& border, int width) {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    return QStringLiteral("QLineEdit{border:%3px solid %1;border-radius:8px;padding:10px 12px;background:%4;}"
                          "QLineEdit:focus{border:2px solid %2;}QLineEdit:disabled{color:%5;}")
        .arg(border.name(), width > 1 ? border.name() : theme.primary.name(), QString::number(width),
             theme.canvas.name(), theme.disabled.name());
}

QIcon eyeIcon(const QColor& color) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5));
    QPainterPath lid;
    lid.moveTo(4, 24);
    lid.quadTo(24, 4, 44, 24);
    lid.quadTo(24, 44, 4, 24);
    p.drawPath(lid);
    p.setBrush(color);
    p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
    return QIcon(pixmap);
}
}  // namespace

QLineEdit* makeField(QWidget* parent, const char* objectName, const char* labelKey, bool password) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setPlaceholderText(label(labelKey));
    field->setAccessibleName(label(labelKey));
    field->setFont(lib_korv_ui::korvFont(15));
    if (password) {
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    } else {
        field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    setFieldBorder(field, QColor());
    return field;
}

void setFieldBorder(QLineEdit* field, const QColor& color) {
    const QString style = color.isValid() ? fieldStyle(color, 2) : fieldStyle(lib_korv_ui::KorvTheme::current().divider, 1);
    if (field->styleSheet() != style) field->setStyleSheet(style);
}

QHBoxLayout* makePasswordRow(QWidget* parent, QLineEdit* field) {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(field, 1);
    row->addWidget(makeEyeButton(parent, field));
    return row;
}

QScrollArea* makeScrollArea(QWidget* parent, QWidget** page) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    *page = new QWidget(scroll);
    return scroll;
}

QToolButton* makeEyeButton(QWidget* parent, QLineEdit* field) {
    auto* eye = new QToolButton(parent);
    eye->setObjectName(field->objectName() + QStringLiteral("Eye"));
    eye->setIcon(eyeIcon(lib_korv_ui::KorvTheme::current().onSurfaceVariant));
    eye->setIconSize(QSize(22, 22));
    eye->setAutoRaise(true);
    eye->setCheckable(true);
    eye->setAccessibleName(field->accessibleName());
    QObject::connect(eye, &QToolButton::toggled, field, [field](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    return eye;
}

QPushButton* makeTextButton(QWidget* parent, const char* objectName, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(lib_korv_ui::korvFont(13, QFont::DemiBold));
    const auto& theme = lib_korv_ui::KorvTheme::current();
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;padding:4px 8px;background:transparent;}"
                                    "QPushButton:disabled{color:%2;}QPushButton:focus{border:1px solid %3;border-radius:6px;}")
                         .arg(theme.primary.name(), theme.disabled.name(), theme.focus.name()));
    return b;
}

QPushButton* makeWideButton(QWidget* parent, const char* objectName, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setMinimumHeight(50);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(lib_korv_ui::korvFont(16, QFont::DemiBold));
    const auto& theme = lib_korv_ui::KorvTheme::current();
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:10px;}"
                                    "QPushButton:disabled{background:%4;}"
                                    "QPushButton:focus{border:2px solid %3;}")
                         .arg(theme.primary.name(), theme.onPrimary.name(), theme.focus.name(),
                              lib_korv_ui::korvWithOpacity(theme.primary, 0.35).name(QColor::HexArgb)));
    return b;
}

QLabel* makeLine(QWidget* parent, const char* objectName, double size) {
    auto* line = new QLabel(parent);
    line->setObjectName(QString::fromLatin1(objectName));
    line->setFont(lib_korv_ui::korvFont(size));
    line->setWordWrap(true);
    return line;
}

void setLine(QLabel* line, const QString& text, const QColor& color) {
    line->setText(text);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
    line->setVisible(!text.isEmpty());
}

}  // namespace email_code

void AccountFormPage::placeBusy(QWidget* busy, bool on) {
    busy->setVisible(on);
    if (!on) return;
    busy->adjustSize();
    busy->move((width() - busy->width()) / 2, (height() - busy->height()) / 2);
    busy->raise();
}

void AccountFormPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AccountFormPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void AccountFormPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    NotificationsProvider::setContext(this);
}
