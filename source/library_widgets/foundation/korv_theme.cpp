#include "library_widgets/foundation/korv_theme.h"

#include <QApplication>
#include <QPalette>

namespace lib_korv_ui {

namespace {

KorvTheme buildLightTheme() {
    KorvTheme t;
    t.isDark = false;
    t.primary = QColor::fromRgba(0xFF6EA9E6);
    t.onPrimary = Qt::white;
    t.secondary = QColor::fromRgba(0xFFBABABA);
    t.onSecondary = Qt::white;
    t.error = QColor::fromRgba(0xFFFF0000);
    t.onError = Qt::white;
    t.errorContainer = QColor::fromRgba(0xFFFFDAD6);
    t.surface = Qt::white;
    t.onSurface = Qt::black;
    t.primaryContainer = QColor::fromRgba(0xFF1E88E5);
    t.secondaryContainer = QColor::fromRgba(0xFF616161);
    t.surfaceContainerHighest = QColor::fromRgba(0xFFEBEBEB);
    t.onSurfaceVariant = QColor::fromRgba(0xFF505050);
    t.background = QColor::fromRgba(0xFF6EA9E6);
    t.onBackground = Qt::black;
    t.cursor = QColor::fromRgba(0xFF6EA9E6);
    t.textSelection = QColor::fromRgba(0x806EA9E6);
    t.popupMenu = QColor::fromRgba(0xFFFCFCFE);
    t.popupMenuText = Qt::black;
    t.scaffoldBackground = QColor::fromRgba(0xFFFCFCFE);
    t.highlight = Qt::white;
    t.shadow = QColor::fromRgba(0xFFBABABA);
    t.canvas = Qt::white;
    t.disabled = QColor::fromRgba(0x61000000);
    t.divider = QColor::fromRgba(0x1F000000);
    t.focus = QColor::fromRgba(0x1F000000);
    t.hint = QColor::fromRgba(0xFFBABABA);
    t.hover = QColor::fromRgba(0x0A000000);
    t.indicator = QColor::fromRgba(0xFF6200EE);
    t.secondaryHeader = QColor::fromRgba(0xFFEEEEEE);
    t.unselectedControl = QColor::fromRgba(0x8A000000);
    return t;
}

// The dark theme keeps the light theme's accents on a dark surface.
KorvTheme buildDarkTheme() {
    KorvTheme t = buildLightTheme();
    t.isDark = true;
    t.error = QColor::fromRgba(0xFFFF5449);
    t.onError = QColor::fromRgba(0xFF690005);
    t.errorContainer = QColor::fromRgba(0xFFFF8A80);
    t.surface = QColor::fromRgba(0xFF1F2125);
    t.onSurface = QColor::fromRgba(0xFFECEDEF);
    t.primaryContainer = QColor::fromRgba(0xFF0D47A1);
    t.secondaryContainer = QColor::fromRgba(0xFF9E9E9E);
    t.surfaceContainerHighest = QColor::fromRgba(0xFF33363B);
    t.onSurfaceVariant = QColor::fromRgba(0xFFB7BAC0);
    t.background = QColor::fromRgba(0xFF121316);
    t.onBackground = QColor::fromRgba(0xFFECEDEF);
    t.popupMenu = QColor::fromRgba(0xFF2A2D32);
    t.popupMenuText = QColor::fromRgba(0xFFECEDEF);
    t.scaffoldBackground = QColor::fromRgba(0xFF121316);
    t.highlight = QColor::fromRgba(0xFF2A2D32);
    t.shadow = Qt::black;
    t.canvas = QColor::fromRgba(0xFF1F2125);
    t.disabled = QColor::fromRgba(0x61FFFFFF);
    t.divider = QColor::fromRgba(0x1FFFFFFF);
    t.focus = QColor::fromRgba(0x1FFFFFFF);
    t.hint = QColor::fromRgba(0xFF8A8D93);
    t.hover = QColor::fromRgba(0x14FFFFFF);
    t.secondaryHeader = QColor::fromRgba(0xFF2A2D32);
    t.unselectedControl = QColor::fromRgba(0x8AFFFFFF);
    return t;
}

bool& darkFlag() {
    static bool dark = false;
    return dark;
}

}  // namespace

QColor KorvTheme::onSurfaceAt(double alpha) const { return korvWithOpacity(onSurface, alpha); }

const KorvTheme& KorvTheme::light() {
    static const KorvTheme theme = buildLightTheme();
    return theme;
}

const KorvTheme& KorvTheme::dark() {
    static const KorvTheme theme = buildDarkTheme();
    return theme;
}

const KorvTheme& KorvTheme::current() { return darkFlag() ? dark() : light(); }

void KorvTheme::setDark(bool dark) {
    if (darkFlag() == dark) return;
    darkFlag() = dark;
    emit KorvThemeNotifier::instance().changed();
}

KorvThemeNotifier& KorvThemeNotifier::instance() {
    static KorvThemeNotifier* notifier = new KorvThemeNotifier();
    return *notifier;
}

const QString& korvTextFamily() {
    static const QString family = QStringLiteral("Noto Sans CJK KR");
    return family;
}

const QStringList& korvFallbackFamilies() {
    static const QStringList families{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Noto Sans Thai"),   QStringLiteral("Noto Sans Khmer"),
                                      QStringLiteral("Noto Sans"),        QStringLiteral("Noto Color Emoji")};
    return families;
}

const QString& korvIconFamily() {
    static const QString family = QStringLiteral("Material Icons");
    return family;
}

QFont withGlyphFallback(QFont font) {
    QStringList families{korvTextFamily()};
    families += korvFallbackFamilies();
    font.setFamilies(families);
    return font;
}

QFont korvFont(double pixelSize, int weight) {
    QFont font;
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return withGlyphFallback(font);
}

void applyKorvTheme(QApplication& app) {
    const KorvTheme& t = KorvTheme::current();
    QPalette p = app.palette();
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.surface);
    p.setColor(QPalette::AlternateBase, t.surfaceContainerHighest);
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::Button, t.surface);
    p.setColor(QPalette::ButtonText, t.onSurface);
    p.setColor(QPalette::Highlight, t.textSelection);
    p.setColor(QPalette::HighlightedText, t.onSurface);
    p.setColor(QPalette::PlaceholderText, t.hint);
    p.setColor(QPalette::ToolTipBase, t.popupMenu);
    p.setColor(QPalette::ToolTipText, t.popupMenuText);
    p.setColor(QPalette::Disabled, QPalette::Text, t.disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.disabled);
    app.setPalette(p);
    QFont font = app.font();
    font.setPixelSize(14);
    app.setFont(withGlyphFallback(font));
}

QColor korvWithOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

}  // namespace lib_korv_ui
