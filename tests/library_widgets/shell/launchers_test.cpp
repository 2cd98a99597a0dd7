#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QUrlQuery>
#include <QWidget>

#include "library_widgets/shell/korv_launchers.h"
#include "support/task_runner.h"

namespace {
using namespace Qt::Literals::StringLiterals;

class RecordingOpener : public UrlOpener {
public:
    QStringList openable;  // schemes that open
    bool opens = true;
    QList<QUrl> asked;
    QList<QPair<QUrl, Mode>> opened;
    bool canOpen(const QUrl& url) override {
        asked << url;
        return openable.contains(url.scheme());
    }
    bool open(const QUrl& url, Mode mode) override {
        opened.append({url, mode});
        return opens;
    }
};

class Launchers : public ::testing::Test {
protected:
    void SetUp() override { UrlOpener::setInstance(&opener); }
    void TearDown() override { UrlOpener::setInstance(nullptr); }
    RecordingOpener opener;
};

QStringList idsFor(const QString& target) {
    QStringList ids;
    for (const TranslatorWeb& e : KorvTranslatorLauncher::orderedFor(target)) ids << e.id;
    return ids;
}

TEST_F(Launchers, TranslatorOrderDependsOnTheTarget) {
    EXPECT_EQ(idsFor(QStringLiteral("ko")), (QStringList{u"papago"_s, u"google_translate"_s, u"yandex"_s}));
    EXPECT_EQ(idsFor(QStringLiteral("ru")), (QStringList{u"yandex"_s, u"google_translate"_s, u"papago"_s}));
    for (const QString& other : {QStringLiteral("en"), QStringLiteral("ja"), QString()}) {
        EXPECT_EQ(idsFor(other), (QStringList{u"google_translate"_s, u"papago"_s, u"yandex"_s}));
    }
}

TEST_F(Launchers, TranslatorPagesCarryTextAndLanguagesInTheirQueryOrder) {
    struct Case {
        const char* id;
        QString source;
        const char* host;
        QList<QPair<QString, QString>> query;
    };
    const QString text = QStringLiteral("내일 3시 & 장소=강당?");
    const Case cases[] = {
        {"google_translate", u"auto"_s, "translate.google.com",
         {{u"sl"_s, u"auto"_s}, {u"tl"_s, u"en"_s}, {u"text"_s, text}, {u"op"_s, u"translate"_s}}},
        {"google_translate", u"de"_s, "translate.google.com",
         {{u"sl"_s, u"de"_s}, {u"tl"_s, u"en"_s}, {u"text"_s, text}, {u"op"_s, u"translate"_s}}},
        {"papago", u"de"_s, "papago.naver.com", {{u"sl"_s, u"auto"_s}, {u"tl"_s, u"en"_s}, {u"text"_s, text}}},
        {"papago", u"ko"_s, "papago.naver.com", {{u"sl"_s, u"ko"_s}, {u"tl"_s, u"en"_s}, {u"text"_s, text}}},
        {"yandex", u"auto"_s, "translate.yandex.com", {{u"target_lang"_s, u"en"_s}, {u"text"_s, text}}},
        {"yandex", u"ja"_s, "translate.yandex.com",
         {{u"source_lang"_s, u"ja"_s}, {u"target_lang"_s, u"en"_s}, {u"text"_s, text}}},
    };
    for (const Case& c : cases) {
        for (const TranslatorWeb& e : KorvTranslatorLauncher::candidates()) {
            if (e.id != QLatin1String(c.id)) continue;
            const QUrl url = e.buildUri(text, QStringLiteral("en"), c.source);
            EXPECT_EQ(url.scheme(), u"https"_s);
            EXPECT_EQ(url.host(), QLatin1String(c.host));
            EXPECT_EQ(url.path(), u"/"_s);
            EXPECT_EQ(QUrlQuery(url).queryItems(QUrl::FullyDecoded), c.query) << c.id << " " << c.source.toStdString();
            EXPECT_FALSE(url.query(QUrl::FullyEncoded).contains(QLatin1Char(' ')));
        }
    }
}

TEST_F(Launchers, APageThatDoesNotOpenHandsOverToShare) {
    const TranslatorWeb papago = KorvTranslatorLauncher::orderedFor(QStringLiteral("ko")).first();
    int shared = 0;
    KorvTranslatorLauncher::launchWeb(papago, u"hi"_s, u"ko"_s, u"auto"_s, [&] { ++shared; });
    EXPECT_EQ(shared, 0);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first().second, UrlOpener::Mode::externalApplication);
    opener.opens = false;
    KorvTranslatorLauncher::launchWeb(papago, u"hi"_s, u"ko"_s, u"auto"_s, [&] { ++shared; });
    EXPECT_EQ(shared, 1);
}

TEST_F(Launchers, TheTextIsOnTheClipboardBeforeTheDialogAndAPickOpensItsPage) {
    QWidget screen;
    QGuiApplication::clipboard()->clear();
    korvtest::runTask(KorvTranslatorLauncher::open(&screen, u"안녕"_s, {}, u"  "_s, u"en"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"안녕"_s);
    auto* dialog = screen.findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    QList<QPushButton*> rows;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->isFlat()) rows << b;
    }
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0)->text(), u"Google Translate"_s);
    rows.at(0)->click();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opener.opened.first().first).queryItemValue(u"sl"_s), u"auto"_s);
    EXPECT_EQ(opener.opened.first().second, UrlOpener::Mode::inAppBrowserView);
}

TEST_F(Launchers, MapSearchPicksNameAddressOrAsksAndFallsBackToTheWeb) {
    using C = KorvMapLauncher::Choice;
    struct Case {
        QString address;
        QString name;
        C choice;
    };
    for (const Case& c : {Case{QString(), QString(), C::nothing}, Case{u"  "_s, u" "_s, C::nothing},
                          Case{u"NULL"_s, u"한빛초"_s, C::byName}, Case{u" 서울시 1 "_s, QString(), C::byAddress},
                          Case{u"서울시 1"_s, u"한빛초"_s, C::ask}}) {
        EXPECT_EQ(KorvMapLauncher::choose(c.address, c.name), c.choice) << c.address.toStdString();
    }

    const QList<QUrl> urls = KorvMapLauncher::searchAddresses(u"한빛 초&"_s);
    ASSERT_EQ(urls.size(), 4);
    const QString q = QString::fromUtf8(QUrl::toPercentEncoding(u"한빛 초&"_s));
    EXPECT_EQ(urls.at(0).toString(QUrl::FullyEncoded), u"tmap://search?name="_s + q);
    EXPECT_EQ(urls.at(1).toString(QUrl::FullyEncoded), u"kakaomap://search?q="_s + q);
    EXPECT_EQ(urls.at(2).toString(QUrl::FullyEncoded), u"nmap://search?query="_s + q);
    EXPECT_EQ(urls.at(3).toString(QUrl::FullyEncoded), u"https://www.google.com/maps/search/?api=1&query="_s + q);

    // No map application: the web search opens; with one, it wins.
    opener.openable = {u"https"_s};
    KorvMapLauncher::searchLocation(u"한빛초"_s);
    opener.openable = {u"https"_s, u"kakaomap"_s};
    KorvMapLauncher::searchLocation(u"한빛초"_s);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened.at(0).first.scheme(), u"https"_s);
    EXPECT_EQ(opener.opened.at(1).first.scheme(), u"kakaomap"_s);

    // A "null" address with a name searches the name without asking.
    QWidget screen;
    korvtest::runTask(KorvMapLauncher::searchWithOptions(&screen, u"null"_s, u"한빛초"_s));
    EXPECT_EQ(opener.opened.size(), 3);
    EXPECT_EQ(screen.findChild<QDialog*>(), nullptr);
}

}  // namespace
