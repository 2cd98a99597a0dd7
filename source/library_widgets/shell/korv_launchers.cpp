#include "library_widgets/shell/korv_launchers.h"

#include "library_widgets/korv_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/net_errors.h"

namespace korv_launchers_detail {

// The desktop has no phone map applications and no in-app browser view:
// only web addresses open, in the default browser.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool canOpen(const QUrl& url) override {
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https");
    }
    bool open(const QUrl& url, Mode) override { return QDesktopServices::openUrl(url); }
};

UrlOpener*& installedOpener() {
    static UrlOpener* opener = nullptr;
    return opener;
}

QUrl pageUrl(const QString& host, const QList<QPair<QString, QString>>& items) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    QUrlQuery query;
    for (const auto& [k, v] : items) query.addQueryItem(k, QString::fromUtf8(QUrl::toPercentEncoding(v)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

}  // namespace korv_launchers_detail

UrlOpener& UrlOpener::instance() {
    static korv_launchers_detail::DesktopUrlOpener desktop;
    UrlOpener* installed = korv_launchers_detail::installedOpener();
    return installed ? *installed : desktop;
}

void UrlOpener::setInstance(UrlOpener* opener) { korv_launchers_detail::installedOpener() = opener; }

const QList<TranslatorWeb>& KorvTranslatorLauncher::candidates() {
    using korv_launchers_detail::pageUrl;
    static const QList<TranslatorWeb> list{
        {QStringLiteral("google_translate"), QStringLiteral("Google Translate"),
         [](const QString& text, const QString& tl, const QString& sl) {
             return pageUrl(QStringLiteral("translate.google.com"),
                            {{QStringLiteral("sl"), sl.isEmpty() ? QStringLiteral("auto") : sl},
                             {QStringLiteral("tl"), tl},
                             {QStringLiteral("text"), text},
                             {QStringLiteral("op"), QStringLiteral("translate")}});
         },
         UrlOpener::Mode::inAppBrowserView},
        {QStringLiteral("papago"), QStringLiteral("Papago"),
         [](const QString& text, const QString& tl, const QString& sl) {
             static const QStringList known{QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"),
                                            QStringLiteral("vi"), QStringLiteral("ru")};
             return pageUrl(QStringLiteral("papago.naver.com"), {{QStringLiteral("sl"), known.contains(sl) ? sl : QStringLiteral("auto")},
                                                                 {QStringLiteral("tl"), tl},
                                                                 {QStringLiteral("text"), text}});
         },
         UrlOpener::Mode::externalApplication},
        {QStringLiteral("yandex"), QStringLiteral("Yandex Translate"),
         [](const QString& text, const QString& tl, const QString& sl) {
             QList<QPair<QString, QString>> items;
             if (!sl.isEmpty() && sl != QLatin1String("auto")) items.append({QStringLiteral("source_lang"), sl});
             items.append({QStringLiteral("target_lang"), tl});
             items.append({QStringLiteral("text"), text});
             return pageUrl(QStringLiteral("translate.yandex.com"), items);
         },
         UrlOpener::Mode::externalApplication},
    };
    return list;
}

QList<TranslatorWeb> KorvTranslatorLauncher::orderedFor(const QString& targetLang) {
    const QString preferred = targetLang == QLatin1String("ko")   ? QStringLiteral("papago")
                              : targetLang == QLatin1String("ru") ? QStringLiteral("yandex")
                                                                  : QStringLiteral("google_translate");
    QList<TranslatorWeb> out;
    for (const TranslatorWeb& e : candidates()) {
        if (e.id == preferred) out.prepend(e);
    }
    for (const TranslatorWeb& e : candidates()) {
        if (e.id != preferred) out.append(e);
    }
    return out;
}

void KorvTranslatorLauncher::launchWeb(const TranslatorWeb& entry, const QString& text, const QString& targetLang,
                                       const QString& sourceLang, const std::function<void()>& share) {
    const QUrl url = entry.buildUri(text, targetLang, sourceLang);
    qaivDebugTRANSLATE(QStringLiteral("웹 번역 열기 host=") + url.host() + QStringLiteral(" mode=") +
                       (entry.launchMode == UrlOpener::Mode::inAppBrowserView ? QStringLiteral("inAppBrowserView")
                                                                               : QStringLiteral("externalApplication")) +
                       QStringLiteral(" textLen=") + QString::number(text.size()) + QStringLiteral(" (tl=") +
                       targetLang + QStringLiteral(", sl=") + sourceLang + QLatin1Char(')'));
    try {
        if (UrlOpener::instance().open(url, entry.launchMode)) return;
        qaivDebugTRANSLATE(QStringLiteral("웹 번역 launchUrl=false → share 폴백: ") + entry.id);
    } catch (...) {
        qaivDebugTRANSLATE(QStringLiteral("웹 번역 열기 실패 → share 폴백: ") + entry.id + QStringLiteral(" · ") +
                           korv::errorText(std::current_exception()));
    }
    if (share) share();
}

QCoro::Task<void> KorvTranslatorLauncher::open(QWidget* context, QString text, std::function<void()> share,
                                               QString sourceLang, QString targetLang) {
    using korv_launchers_detail::label;
    const QString source = sourceLang.trimmed().isEmpty() ? QStringLiteral("auto") : sourceLang.trimmed();
    qaivDebugTRANSLATE(QStringLiteral("외부 번역 대상어 tl=") + targetLang + QStringLiteral(" (명시설정=") +
                       (korv_localization::forcedLanguageCode().has_value() ? QStringLiteral("true") : QStringLiteral("false")) +
                       QLatin1Char(')'));
    const QList<TranslatorWeb> ordered = orderedFor(targetLang);
    // The text is on the clipboard first, so that any choice (cancel included) can paste it.
    QGuiApplication::clipboard()->setText(text);
    const QPointer<QWidget> ctx(context);
    if (!ctx) co_return;

    auto* dialog = new QDialog(ctx);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(label("chat_translate_external_title"), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* body = new QLabel(label("chat_translate_external_body") + QLatin1Char('\n') +
                                label("chat_translate_external_copied"),
                            dialog);
    body->setWordWrap(true);
    layout->addWidget(body);
    const QIcon globe = QIcon::fromTheme(QStringLiteral("applications-internet"));
    for (const TranslatorWeb& entry : ordered) {
        auto* row = new QPushButton(globe, entry.label, dialog);
        row->setFlat(true);
        row->setObjectName(entry.id);
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, entry, text, targetLang, source, share] {
            dialog->accept();
            launchWeb(entry, text, targetLang, source, share);
        });
        layout->addWidget(row);
    }
    auto* shareRow = new QPushButton(QIcon::fromTheme(QStringLiteral("emblem-shared")),
                                     label("chat_translate_external_share_other"), dialog);
    shareRow->setFlat(true);
    shareRow->setObjectName(QStringLiteral("share"));
    QObject::connect(shareRow, &QPushButton::clicked, dialog, [dialog, share] {
        dialog->accept();
        if (share) share();
    });
    layout->addWidget(shareRow);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(label("cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->open();
    co_return;
}

KorvMapLauncher::Choice KorvMapLauncher::choose(const QString& address, const QString& name) {
    const QString a = address.trimmed();
    const bool hasAddress = !a.isEmpty() && a.toLower() != QLatin1String("null");
    const bool hasName = !name.trimmed().isEmpty();
    if (hasAddress && hasName) return Choice::ask;
    if (hasName) return Choice::byName;
    if (hasAddress) return Choice::byAddress;
    return Choice::nothing;
}

QList<QUrl> KorvMapLauncher::searchAddresses(const QString& text) {
    const QString q = QString::fromUtf8(QUrl::toPercentEncoding(text));
    QList<QUrl> out{QUrl(QStringLiteral("tmap://search?name=") + q, QUrl::StrictMode),
                    QUrl(QStringLiteral("kakaomap://search?q=") + q, QUrl::StrictMode),
                    QUrl(QStringLiteral("nmap://search?query=") + q, QUrl::StrictMode)};
    QUrl web;
    web.setScheme(QStringLiteral("https"));
    web.setHost(QStringLiteral("www.google.com"));
    web.setPath(QStringLiteral("/maps/search/"));
    web.setQuery(QStringLiteral("api=1&query=") + q, QUrl::StrictMode);
    out << web;
    return out;
}

void KorvMapLauncher::searchLocation(const QString& text) {
    for (const QUrl& url : searchAddresses(text)) {
        if (!UrlOpener::instance().canOpen(url)) continue;
        UrlOpener::instance().open(url, UrlOpener::Mode::externalApplication);
        return;
    }
}

QCoro::Task<void> KorvMapLauncher::searchWithOptions(QWidget* context, QString address, QString name) {
    using korv_launchers_detail::label;
    switch (choose(address, name)) {
    case Choice::nothing:
        co_return;
    case Choice::byName:
        searchLocation(name);
        co_return;
    case Choice::byAddress:
        searchLocation(address.trimmed());
        co_return;
    case Choice::ask:
        break;
    }
    if (!context) co_return;
    lib_korv_ui::DialogRequest request;
    request.kind = lib_korv_ui::DialogKind::alert;
    request.title = label("map_search");
    request.text = label("map_search_select_method");
    request.buttons = {label("map_search_by_name"), label("map_search_by_address"), label("admin_input_cancel")};
    request.dismissible = true;
    auto handle = lib_korv_ui::DialogPresenter::instance().present(context, request);
    std::weak_ptr<lib_korv_ui::DialogHandle> weak = handle;
    const QString trimmedAddress = address.trimmed();
    handle->onPressed = [weak, name, trimmedAddress](int index) {
        if (index == 0) searchLocation(name);
        if (index == 1) searchLocation(trimmedAddress);
        if (auto h = weak.lock()) h->close();
    };
}
