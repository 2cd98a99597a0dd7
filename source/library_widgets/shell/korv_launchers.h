#pragma once
// Hands a text to an outside service: web translators for a chat text, and
// map applications (or the web map search) for a place name or address.
#include <functional>

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QWidget;

// Opening addresses outside the program; tests install a recording one.
class UrlOpener {
public:
    enum class Mode { inAppBrowserView, externalApplication };
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) = 0;
    // False when nothing opened it.
    virtual bool open(const QUrl& url, Mode mode) = 0;

    static UrlOpener& instance();
    // nullptr restores the desktop opener; not owned.
    static void setInstance(UrlOpener* opener);
};

struct TranslatorWeb {
    QString id;
    QString label;
    std::function<QUrl(const QString& text, const QString& target, const QString& source)> buildUri;
    UrlOpener::Mode launchMode;
};

class KorvTranslatorLauncher {
public:
    // Copies the text, lets the user pick a translator and opens its page;
    // share runs when the page cannot be opened or the user picks sharing.
    static QCoro::Task<void> open(QWidget* context, QString text, std::function<void()> share, QString sourceLang,
                                  QString targetLang);
    static const QList<TranslatorWeb>& candidates();
    static QList<TranslatorWeb> orderedFor(const QString& targetLang);
    static void launchWeb(const TranslatorWeb& entry, const QString& text, const QString& targetLang,
                          const QString& sourceLang, const std::function<void()>& share);
};

class KorvMapLauncher {
public:
    enum class Choice { nothing, byName, byAddress, ask };
    // Which search a name and address lead to.
    static Choice choose(const QString& address, const QString& name);
    static QCoro::Task<void> searchWithOptions(QWidget* context, QString address, QString name);
    // The map applications' search addresses, then the web map search.
    static QList<QUrl> searchAddresses(const QString& text);
    static void searchLocation(const QString& text);
};
