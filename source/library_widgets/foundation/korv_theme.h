#pragma once
// The kit's colours and fonts: one theme value per brightness (light and
// dark), the current one process-wide, and the text font with its glyph
// fallback (Korean first, then Japanese, Chinese, Thai, Khmer, Latin, emoji).
#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>

class QApplication;

namespace lib_korv_ui {

struct KorvTheme {
    bool isDark = false;
    // Colour roles.
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor surface;
    QColor onSurface;
    QColor primaryContainer;
    QColor secondaryContainer;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor background;
    QColor onBackground;
    // Further settings.
    QColor cursor;            // text cursor and selection handles
    QColor textSelection;
    QColor popupMenu;         // popup menu background
    QColor popupMenuText;
    QColor scaffoldBackground;  // screen background
    QColor highlight;
    QColor shadow;
    QColor canvas;            // canvas, card and dialog backgrounds
    QColor disabled;
    QColor divider;           // also the focus colour
    QColor focus;
    QColor hint;
    QColor hover;
    QColor indicator;
    QColor secondaryHeader;
    QColor unselectedControl;
    int iconSize = 24;

    // The theme's warning colour: error container in a dark theme, else error.
    QColor warning() const { return isDark ? errorContainer : error; }
    // onSurface with its opacity multiplied by alpha (0..1).
    QColor onSurfaceAt(double alpha) const;

    static const KorvTheme& light();
    static const KorvTheme& dark();
    // The theme the kit draws with now (light until changed).
    static const KorvTheme& current();
    static void setDark(bool dark);
};

// Emits changed() whenever the current theme switches; widgets repaint on it.
class KorvThemeNotifier : public QObject {
    Q_OBJECT
public:
    static KorvThemeNotifier& instance();
signals:
    void changed();

private:
    KorvThemeNotifier() = default;
};

// The text family and its fallback list, in order.
const QString& korvTextFamily();
const QStringList& korvFallbackFamilies();
// The family of the Material icon glyphs.
const QString& korvIconFamily();

// A copy of the font whose family is the text family followed by the
// fallback list (size, weight and style kept).
QFont withGlyphFallback(QFont font);
// The kit's text font at a pixel size and weight (pixel sizes are the
// logical pixels the layouts are specified in).
QFont korvFont(double pixelSize, int weight = QFont::Normal);

// Installs the current theme as the application's palette and font.
void applyKorvTheme(QApplication& app);

// Colour with its alpha multiplied (the "colour at N %" of the layouts).
QColor korvWithOpacity(QColor color, double opacity);

}  // namespace lib_korv_ui
