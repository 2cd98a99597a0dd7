#include "library_widgets/chat_room/chat_palette.h"

#include <cmath>
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include "common/staff_checks.h"
#include "lib_data/lib_korv_data_shared_preference.h"

namespace chat_palette_detail {

BubbleTheme darkChatBubbleTheme() {
    BubbleTheme t;
    t.myBubbleColor = 0xFF2F6FB0;
    t.otherBubbleColor = 0xFF2E323A;
    t.otherTextColor = 0xFFE9EAED;
    t.linkColor = 0xFF6BB0FF;
    t.highlightBorderColor = 0xFF64B5F6;
    t.timeColor = 0xFF9AA0A6;
    t.senderNameColor = 0xFF9AA0A6;
    t.unreadCountColor = 0xFF6BB0FF;
    t.otherMetaColor = 0xFFE9EAED;
    t.otherEditedColor = 0xFF64B5F6;
    t.myFooterDividerColor = 0x66FFFFFF;
    t.otherFooterDividerColor = 0x33FFFFFF;
    t.replyTextColor = 0xFFE9EAED;
    t.replyNameColor = 0xFFB0B4BA;
    t.myReplyDividerColor = 0x66FFFFFF;
    t.otherReplyDividerColor = 0x55FFFFFF;
    t.replyThumbColor = 0x22FFFFFF;
    t.linkCardColor = 0xFF2A2B30;
    t.linkCardTitleColor = 0xFFE6E8EE;
    t.linkCardTextColor = 0xFF9AA0A6;
    t.alertColor = 0xFFFFA726;
    t.cardColor = 0xFF2A2B30;
    t.cardIconColor = 0xFF3A3B40;
    t.cardTextColor = 0xFFE9EAED;
    t.cardSubtleColor = 0x99FFFFFF;
    t.cardDividerColor = 0x33FFFFFF;
    t.dateChipColor = 0x44AAB8CC;
    t.dateChipTextColor = 0xFFE9EAED;
    return t;
}

ChatPalette makeChatPalette(const char* id, const QString& name, ChatBrightness b, BubbleTheme theme, QRgb bg, QRgb border) {
    ChatPalette p;
    p.id = QString::fromLatin1(id);
    p.displayName = name;
    p.brightness = b;
    p.bubbleTheme = theme;
    p.scaffoldBg = bg;
    p.chromeBg = bg;
    p.chromeBorder = border;
    return p;
}

// White at an opacity laid over the opaque background.
QColor paletteWhiteOver(QRgb background, double opacity) {
    const auto channel = [opacity](int c) { return static_cast<int>(std::lround(opacity * 255.0 + (1.0 - opacity) * c)); };
    return QColor(channel(qRed(background)), channel(qGreen(background)), channel(qBlue(background)));
}

double paletteLuminance(QRgb c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

std::function<bool()>& paletteBrightnessSource() {
    static std::function<bool()> source;
    return source;
}

std::unique_ptr<ChatPaletteNotifier>& paletteNotifierSlot() {
    static std::unique_ptr<ChatPaletteNotifier> slot;
    return slot;
}

QString loadedChatPaletteId() {
    // Only the maker's R&D staff choose; everyone else keeps the light palette.
    if (!isHALVEK_CREW_RND()) return QStringLiteral("light");
    const QString stored = getKorvPreferString(QStringLiteral("chat_palette"), QString(), QString());
    return stored.isEmpty() ? QStringLiteral("system") : stored;
}

}  // namespace chat_palette_detail

using namespace chat_palette_detail;

const ChatPalette& ChatPalette::system() {
    static const ChatPalette p = makeChatPalette("system", QStringLiteral("시스템"), ChatBrightness::light, BubbleTheme(),
                                      0xFFC9D8EA, 0x11000000);
    return p;
}

const ChatPalette& ChatPalette::light() {
    static const ChatPalette p = makeChatPalette("light", QStringLiteral("라이트"), ChatBrightness::light, BubbleTheme(),
                                      0xFFC9D8EA, 0x11000000);
    return p;
}

const ChatPalette& ChatPalette::dark() {
    static const ChatPalette p = makeChatPalette("dark", QStringLiteral("다크"), ChatBrightness::dark, darkChatBubbleTheme(),
                                      0xFF1B1D22, 0x14FFFFFF);
    return p;
}

const ChatPalette& ChatPalette::byId(const QString& id) {
    if (id == light().id) return light();
    if (id == dark().id) return dark();
    return light();
}

const QList<const ChatPalette*>& ChatPalette::choices() {
    static const QList<const ChatPalette*> list{&system(), &light(), &dark()};
    return list;
}

QColor ChatPalette::accent() const { return QColor::fromRgba(isDark() ? 0xFF6FB2FF : 0xFF1E88E5); }
QColor ChatPalette::menuSurface() const { return QColor::fromRgba(isDark() ? 0xFF3C414B : 0xFFFFFFFF); }
QColor ChatPalette::onSurface() const { return QColor::fromRgba(isDark() ? 0xFFFFFFFF : 0xFF1A1A1A); }
QColor ChatPalette::onSurfaceVariant() const { return QColor::fromRgba(isDark() ? 0xB3FFFFFF : 0xFF6B6B6B); }
QColor ChatPalette::dividerColor() const { return QColor::fromRgba(isDark() ? 0x1FFFFFFF : 0x1F000000); }
QColor ChatPalette::pageBackground() const { return QColor::fromRgba(isDark() ? scaffoldBg : 0xFFFCFCFE); }
QColor ChatPalette::surface() const { return isDark() ? paletteWhiteOver(scaffoldBg, 0.08) : QColor(Qt::white); }
QColor ChatPalette::surfaceHigh() const { return isDark() ? paletteWhiteOver(scaffoldBg, 0.14) : QColor(Qt::white); }
QColor ChatPalette::overlayDotColor() const {
    return QColor::fromRgba(paletteLuminance(scaffoldBg) > 0.82 ? 0x8A000000 : 0xFFFFFFFF);
}

ChatSystemOverlayStyle ChatPalette::systemOverlayStyle() const {
    using B = ChatSystemOverlayStyle::Brightness;
    ChatSystemOverlayStyle s;
    s.statusBarBrightness = isDark() ? B::dark : B::light;
    s.statusBarIconBrightness = isDark() ? B::light : B::dark;
    s.navigationBarIconBrightness = isDark() ? B::light : B::dark;
    s.navigationBarContrastEnforced = true;
    return s;
}

lib_korv_ui::KorvTheme ChatPalette::toThemeData(const lib_korv_ui::KorvTheme& base) const {
    lib_korv_ui::KorvTheme t = base;
    t.isDark = isDark();
    t.surface = surface();
    t.onSurface = onSurface();
    t.primary = accent();
    t.onSurfaceVariant = onSurfaceVariant();
    t.surfaceContainerHighest = surfaceHigh();
    t.scaffoldBackground = pageBackground();
    t.canvas = QColor::fromRgba(isDark() ? scaffoldBg : 0xFFFCFCFE);
    t.divider = dividerColor();
    t.popupMenu = menuSurface();
    t.popupMenuText = onSurface();
    return t;
}

// ---- the notifier

ChatPaletteNotifier::ChatPaletteNotifier() : _value(loadedChatPaletteId()) {
    // The platform announces a new colour scheme with a theme change.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

ChatPaletteNotifier& ChatPaletteNotifier::instance() {
    auto& slot = paletteNotifierSlot();
    if (!slot) slot.reset(new ChatPaletteNotifier());
    return *slot;
}

void ChatPaletteNotifier::resetForTesting() { paletteNotifierSlot().reset(); }

void ChatPaletteNotifier::setValue(const QString& id) {
    if (id == _value) return;
    _value = id;
    Q_EMIT changed();
}

void ChatPaletteNotifier::platformBrightnessChanged() {
    if (_value == QLatin1String("system")) Q_EMIT changed();
}

bool ChatPaletteNotifier::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ThemeChange && watched == QCoreApplication::instance()) platformBrightnessChanged();
    return QObject::eventFilter(watched, event);
}

void ChatPaletteNotifier::setPlatformBrightnessSource(std::function<bool()> isDark) {
    paletteBrightnessSource() = std::move(isDark);
}

bool ChatPaletteNotifier::platformIsDark() {
    if (paletteBrightnessSource()) return paletteBrightnessSource()();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto* hints = QGuiApplication::styleHints()) return hints->colorScheme() == Qt::ColorScheme::Dark;
#endif
    return false;
}

const ChatPalette& currentChatPalette() {
    const QString& id = ChatPaletteNotifier::instance().value();
    if (id == QLatin1String("system")) return ChatPaletteNotifier::platformIsDark() ? ChatPalette::dark() : ChatPalette::light();
    return ChatPalette::byId(id);
}

void setChatPalette(const QString& id) {
    setKorvPreferString(QStringLiteral("chat_palette"), QString(), QString(), id);
    ChatPaletteNotifier::instance().setValue(id);
}
