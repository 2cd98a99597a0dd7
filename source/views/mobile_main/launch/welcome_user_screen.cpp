#include "views/mobile_main/launch/welcome_user_screen.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_theme.h"
#include "platform/app_settings.h"
#include "views/mobile_main/accounts/social_login_buttons.h"

namespace welcome_detail {

using lib_korv_ui::KorvDotsPulseConfig;
using lib_korv_ui::KorvDotsPulseIndicator;
using lib_korv_ui::KorvTheme;
using lib_korv_ui::korvFont;

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

constexpr int kMargin = 24;
constexpr int kButtonHeight = 48;
constexpr int kDesktopButtonTextMargin = 13;

// The processing view's column shrinks as a whole when the message does not
// fit on one line: every font of it by the same factor.
double fitFactor(const QString& text, const QFont& font, int width) {
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed <= 0 || width <= 0 || needed <= width) return 1.0;
    return std::max(0.3, static_cast<double>(width) / needed);
}

class WelcomeBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KorvTheme& theme = KorvTheme::current();
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, theme.scaffoldBackground);
        g.setColorAt(1, theme.isDark ? theme.scaffoldBackground.lighter(125)
                                     : lib_korv_ui::korvWithOpacity(theme.primary, 0.08));
        p.fillRect(rect(), theme.scaffoldBackground);
        p.fillRect(rect(), g);
    }
};

QPushButton* outlinedButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setMinimumHeight(kButtonHeight);
    b->setCursor(Qt::PointingHandCursor);
    const KorvTheme& theme = KorvTheme::current();
    b->setFont(korvFont(15, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:10px;padding:0 %2px;color:%1;"
                                    "background:transparent;}"
                                    "QPushButton:hover{background:%3;}"
                                    "QPushButton:focus{border:2px solid %4;}")
                         .arg(theme.primary.name(), QString::number(kDesktopButtonTextMargin),
                              lib_korv_ui::korvWithOpacity(theme.primary, 0.08).name(QColor::HexArgb),
                              theme.focus.name()));
    return b;
}

}  // namespace welcome_detail


// ---------------------------------------------------------------- picture

KorvLaunchPicture::KorvLaunchPicture(bool onBlack, QWidget* parent) : QWidget(parent), _onBlack(onBlack) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Korvani"));
}

void KorvLaunchPicture::paint(QPainter& painter, const QRectF& rect, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.height() * 0.62, rect.width() * 0.3);
    const QRectF mark(rect.center().x() - side / 2, rect.top() + (rect.height() - side) / 2 - side * 0.22, side, side);
    // A speech bubble of two overlapping circles: the community talking.
    const QColor a = dark ? QColor(0x8A, 0xB4, 0xF8) : QColor(0x3D, 0x6B, 0xE0);
    const QColor b = dark ? QColor(0xF6, 0xC3, 0x5C) : QColor(0xF2, 0x9E, 0x38);
    painter.setPen(Qt::NoPen);
    painter.setBrush(b);
    painter.drawEllipse(mark.adjusted(side * 0.28, side * 0.18, 0, 0));
    painter.setBrush(a);
    QPainterPath bubble;
    bubble.addEllipse(mark.adjusted(0, 0, -side * 0.22, -side * 0.22));
    QPainterPath tail;
    tail.moveTo(mark.left() + side * 0.16, mark.top() + side * 0.58);
    tail.lineTo(mark.left() + side * 0.02, mark.bottom() - side * 0.02);
    tail.lineTo(mark.left() + side * 0.38, mark.top() + side * 0.7);
    painter.drawPath(bubble.united(tail));
    QFont font = welcome_detail::korvFont(std::max(10.0, side * 0.32), QFont::Bold);
    painter.setFont(font);
    painter.setPen(dark ? QColor(Qt::white) : QColor(0x1F, 0x2A, 0x44));
    const QRectF textBox(rect.left(), mark.bottom() + side * 0.06, rect.width(), side * 0.5);
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Korvani"));
    painter.restore();
}

void KorvLaunchPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), _onBlack || welcome_detail::KorvTheme::current().isDark);
}

// ---------------------------------------------------------------- welcome

WelcomeUserScreen::WelcomeUserScreen(bool showProcessing, QWidget* parent)
    : QWidget(parent), _processing(showProcessing) {
    setObjectName(QStringLiteral("WelcomeUserScreen"));
    _modes = new QStackedLayout(this);

    // Normal mode.
    _normal = new welcome_detail::WelcomeBackdrop(this);
    _normal->setObjectName(QStringLiteral("welcomeNormal"));
    auto* column = new QVBoxLayout(_normal);
    column->setContentsMargins(welcome_detail::kMargin, welcome_detail::kMargin, welcome_detail::kMargin, welcome_detail::kMargin);
    column->setSpacing(0);
    column->addStretch(4);
    auto* greeting = new QLabel(welcome_detail::label("korv_copy_welcome"), _normal);
    greeting->setFont(welcome_detail::korvFont(36, QFont::Bold));
    greeting->setWordWrap(true);
    column->addWidget(greeting);
    auto* line = new QLabel(welcome_detail::label("korv_copy"), _normal);
    line->setObjectName(QStringLiteral("welcomeCopy"));
    line->setFont(welcome_detail::korvFont(18));
    line->setWordWrap(true);
    column->addWidget(line);
    column->addStretch(3);
    // The desktop offers no registration here.
    const bool desktop = korv::AppSettings::isDesktopPlatform();
    if (!desktop) {
        auto* signUp = welcome_detail::outlinedButton(welcome_detail::label("sign_up"), _normal);
        signUp->setObjectName(QStringLiteral("welcomeSignUp"));
        connect(signUp, &QPushButton::clicked, this, &WelcomeUserScreen::signUpRequested);
        column->addWidget(signUp);
    }
    column->addSpacing(12);
    auto* login = welcome_detail::outlinedButton(welcome_detail::label("login"), _normal);
    login->setObjectName(QStringLiteral("welcomeLogin"));
    connect(login, &QPushButton::clicked, this, &WelcomeUserScreen::loginRequested);
    column->addWidget(login);
    column->addSpacing(12);
    if (!desktop) {
        column->addSpacing(24);
        auto* social = new QLabel(welcome_detail::label("continue_with_social"), _normal);
        social->setObjectName(QStringLiteral("welcomeContinueWithSocial"));
        social->setAlignment(Qt::AlignCenter);
        social->setFont(welcome_detail::korvFont(13));
        column->addWidget(social);
    }
    column->addSpacing(24);
    auto* block = new SocialLoginButtons(SocialLoginButtonsConfig{}, _normal);
    connect(block, &SocialLoginButtons::processing, this, &WelcomeUserScreen::onProcessing);
    connect(block, &SocialLoginButtons::easyLoginRequested, this, &WelcomeUserScreen::easyLoginRequested);
    connect(block, &SocialLoginButtons::signedIn, this, &WelcomeUserScreen::signedIn);
    column->addWidget(block);
    column->addStretch(2);
    auto* legal = new QLabel(welcome_detail::label("launch_legal_notice"), _normal);
    legal->setObjectName(QStringLiteral("welcomeLegal"));
    legal->setAlignment(Qt::AlignCenter);
    legal->setFont(welcome_detail::korvFont(11));
    column->addWidget(legal);
    _modes->addWidget(_normal);

    // Processing mode.
    _progress = new QWidget(this);
    _progress->setObjectName(QStringLiteral("welcomeProcessing"));
    _progress->setAutoFillBackground(true);
    auto* progress = new QVBoxLayout(_progress);
    progress->setContentsMargins(welcome_detail::kMargin, welcome_detail::kMargin, welcome_detail::kMargin, welcome_detail::kMargin);
    progress->addStretch(1);
    auto* picture = new KorvLaunchPicture(false, _progress);
    picture->setMinimumHeight(120);
    progress->addWidget(picture);
    progress->addSpacing(16);
    _message = new QLabel(_progress);
    _message->setObjectName(QStringLiteral("welcomeMessage"));
    _message->setAlignment(Qt::AlignCenter);
    progress->addWidget(_message);
    progress->addSpacing(16);
    welcome_detail::KorvDotsPulseConfig dots;
    dots.dots = 4;
    dots.diameter = 8;
    dots.color = lib_korv_ui::korvWithOpacity(welcome_detail::KorvTheme::current().onBackground, 0.5);
    progress->addWidget(new welcome_detail::KorvDotsPulseIndicator(dots, _progress), 0, Qt::AlignHCenter);
    progress->addSpacing(16);
    auto* caption = new QLabel(welcome_detail::label("preparing_data_wait"), _progress);
    caption->setObjectName(QStringLiteral("welcomeCaption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(welcome_detail::korvFont(12));
    progress->addWidget(caption);
    progress->addStretch(1);
    _modes->addWidget(_progress);

    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this, [this] { refresh(); });
    refresh();
}

bool WelcomeUserScreen::isProcessingShown() const { return _modes->currentWidget() == _progress; }

void WelcomeUserScreen::onProcessing(bool on) {
    _processing = on;
    refresh();
}

void WelcomeUserScreen::refresh() {
    const auto& session = KORV_INTERFACE_PROVIDER::instance();
    const bool processing = _processing || session.isLoginProcess();
    _modes->setCurrentWidget(processing ? _progress : _normal);
    if (!processing) return;
    QPalette palette = _progress->palette();
    palette.setColor(QPalette::Window, welcome_detail::KorvTheme::current().scaffoldBackground);
    _progress->setPalette(palette);
    const QString text = session.processingLabel();
    const int room = std::max(this->width(), 200) - 2 * welcome_detail::kMargin;
    const double factor = welcome_detail::fitFactor(text, welcome_detail::korvFont(14, QFont::DemiBold), room);
    _message->setFont(welcome_detail::korvFont(14 * factor, QFont::DemiBold));
    _message->setText(text);
}

// ---------------------------------------------------------------- launch overlay

StorageUpgradeOverlay::StorageUpgradeOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StorageUpgradeOverlay"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 80);
    layout->addStretch(1);
    auto* picture = new KorvLaunchPicture(true, this);
    picture->setFixedSize(240, 128);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    welcome_detail::KorvDotsPulseConfig dots;
    dots.dots = 4;
    dots.diameter = 8;
    dots.color = QColor(255, 255, 255, 178);
    layout->addWidget(new welcome_detail::KorvDotsPulseIndicator(dots, this), 0, Qt::AlignHCenter);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("overlayText"));
    _text->setAlignment(Qt::AlignCenter);
    _text->setFont(welcome_detail::korvFont(14));
    _text->setStyleSheet(QStringLiteral("color:white;"));
    layout->addSpacing(16);
    layout->addWidget(_text);
    parent->installEventFilter(this);
    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this, [this] { refresh(); });
    refresh();
}

QString StorageUpgradeOverlay::upgradeText() const { return _text->isVisible() ? _text->text() : QString(); }

bool StorageUpgradeOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void StorageUpgradeOverlay::refresh() {
    const auto& session = KORV_INTERFACE_PROVIDER::instance();
    const bool on = session.isAppLaunchProcessing() || session.isStorageUpgrading();
    if (parentWidget()) setGeometry(parentWidget()->rect());
    setVisible(on);
    if (on) raise();
    const QString message = session.processingLabel();
    const bool upgrading = session.isStorageUpgrading();
    _text->setVisible(upgrading);
    _text->setText(!upgrading ? QString()
                   : message.isEmpty() || message == welcome_detail::label("login") ? welcome_detail::label("upgrading_app")
                                                                     : message);
}
