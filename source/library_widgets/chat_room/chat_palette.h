#pragma once
// The chat palette: the application's light or dark colour choice. The room
// screen takes its page, chrome and bubble colours from it; other screens
// pick between a dark and a light colour with pick(). The choice ("system",
// "light" or "dark") is the preference "chat_palette"; "system" follows the
// platform's brightness.
#include <functional>

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include "library_widgets/foundation/korv_theme.h"
#include "services/chat_bubble/bubble_theme.h"

class QWidget;

// The system-bar look a palette asks for (phones; kept for the shell).
struct ChatSystemOverlayStyle {
    enum class Brightness { light, dark };
    Brightness statusBarBrightness = Brightness::light;
    Brightness statusBarIconBrightness = Brightness::dark;
    Brightness navigationBarIconBrightness = Brightness::dark;
    bool navigationBarContrastEnforced = true;
    bool operator==(const ChatSystemOverlayStyle&) const = default;
};

enum class ChatBrightness { light, dark };

struct ChatPalette {
    QString id;
    QString displayName;
    ChatBrightness brightness = ChatBrightness::light;
    BubbleTheme bubbleTheme;
    QRgb scaffoldBg = 0xFFC9D8EA;
    QRgb chromeBg = 0xFFC9D8EA;
    QRgb chromeBorder = 0x11000000;

    static const ChatPalette& system();
    static const ChatPalette& light();
    static const ChatPalette& dark();
    // The first of (light, dark) with that id; light for any other id.
    static const ChatPalette& byId(const QString& id);
    // The choices of the settings page: system, light, dark.
    static const QList<const ChatPalette*>& choices();

    bool isDark() const { return brightness == ChatBrightness::dark; }
    QColor pick(const QColor& forDark, const QColor& forLight) const { return isDark() ? forDark : forLight; }

    QColor accent() const;
    QColor menuSurface() const;
    QColor onSurface() const;
    QColor onSurfaceVariant() const;
    QColor dividerColor() const;
    QColor pageBackground() const;
    QColor surface() const;
    QColor surfaceHigh() const;
    QColor overlayDotColor() const;
    ChatSystemOverlayStyle systemOverlayStyle() const;
    // A copy of base with the palette's colours.
    lib_korv_ui::KorvTheme toThemeData(const lib_korv_ui::KorvTheme& base) const;
};

// The chosen palette id, process-wide. changed() also fires on a platform
// brightness change while the choice is "system".
class ChatPaletteNotifier : public QObject {
    Q_OBJECT
public:
    static ChatPaletteNotifier& instance();
    const QString& value() const { return _value; }
    // Notifies only when the id differs.
    void setValue(const QString& id);
    // The platform's brightness changed.
    void platformBrightnessChanged();

    // The platform's brightness: true when dark. Tests replace it.
    static void setPlatformBrightnessSource(std::function<bool()> isDark);
    static bool platformIsDark();
    // Forgets the notifier (tests): the next access loads the choice again.
    static void resetForTesting();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChatPaletteNotifier();
    QString _value;
};

// The palette in force: "system" resolves by the platform's brightness.
const ChatPalette& currentChatPalette();
// Stores the id as "chat_palette" and makes it the notifier's value.
void setChatPalette(const QString& id);
// The palette already acts through the application theme: the child as it is.
inline QWidget* applyChatPaletteTheme(QWidget* child) { return child; }
