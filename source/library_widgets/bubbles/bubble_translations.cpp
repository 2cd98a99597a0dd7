#include "library_widgets/bubbles/bubble_translations.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"
#include "library_widgets/shell/korv_launchers.h"
#include "services/chat_message/chat_translation_service.h"
#include "services/pii_masking/pii_detector.h"

namespace bubbles {

namespace translations_detail {

QCoro::Task<std::optional<QString>> fetchFromServer(QString msgcode, QString text, std::optional<QString> source,
                                                    QString target) {
    Q_UNUSED(text);
    auto http = HttpHelper::create();
    const std::optional<ChatTranslationResult> answer =
        co_await http->getChatTranslation(false, false, msgcode, std::nullopt, source, std::nullopt, target);
    if (!answer || answer->untranslatable || answer->text.isEmpty()) co_return std::nullopt;
    co_return answer->text;
}

QCoro::Task<void> openWebTranslator(QPointer<QWidget> host, QString text, QString source, QString target) {
    // The desktop has no share sheet: the launcher already put the text on the clipboard.
    const auto share = [] { qaivDebugTRANSLATE(QStringLiteral("외부 번역: 공유 시트 없음, 클립보드에 복사됨"), QString()); };
    co_await KorvTranslatorLauncher::open(host.data(), text, share, source, target);
}

// The label of a personal-data category for the outside translator, or empty.
QString piiTokenLabelKey(const QString& category) {
    static const QHash<QString, QString> keys{
        {QStringLiteral("PHONE"), QStringLiteral("pii_label_phone")},
        {QStringLiteral("EMAIL"), QStringLiteral("pii_label_email")},
        {QStringLiteral("ADDR"), QStringLiteral("pii_label_address")},
        {QStringLiteral("RRN"), QStringLiteral("pii_label_rrn")},
        {QStringLiteral("BIRTH"), QStringLiteral("pii_label_birth")},
        {QStringLiteral("ACCOUNT"), QStringLiteral("pii_label_account")},
        {QStringLiteral("CARD"), QStringLiteral("pii_label_card")},
        {QStringLiteral("PLATE"), QStringLiteral("pii_label_plate")},
        {QStringLiteral("PASSPORT"), QStringLiteral("pii_label_passport")},
        {QStringLiteral("FOREIGN_REG_NO"), QStringLiteral("pii_label_foreign_reg")},
        {QStringLiteral("LICENSE"), QStringLiteral("pii_label_license")},
    };
    return keys.value(category);
}

}  // namespace translations_detail

std::optional<QString> ChatTranslationBubbles::maskForExternal(const QString& text, const QString& lang) {
    try {
        QList<PiiMatch> matches = PiiDetector::instance().detectWithScore(text).matches;
        // Longer values first, so that a value inside another is not cut apart.
        std::stable_sort(matches.begin(), matches.end(),
                         [](const PiiMatch& a, const PiiMatch& b) { return a.value.size() > b.value.size(); });
        QString masked = text;
        bool replaced = false;
        for (const PiiMatch& m : matches) {
            if (m.value.isEmpty() || !masked.contains(m.value)) continue;
            const QString key = translations_detail::piiTokenLabelKey(m.category);
            const QString label = korv_localization::getLocalizedLabel(
                key.isEmpty() ? QStringLiteral("chat_translate_external_masked_token") : key, lang);
            masked.replace(m.value, label);
            replaced = true;
        }
        if (replaced) masked += QStringLiteral("\n\n") + korv_localization::getLocalizedLabel(QStringLiteral("chat_translate_masked_notice"), lang);
        return masked;
    } catch (const std::exception& e) {
        qaivDebugTRANSLATE(QStringLiteral("외부 번역 마스킹 실패, 전송 중단: ") + QString::fromUtf8(e.what()), QString());
        return std::nullopt;
    }
}

ChatTranslationBubbles& ChatTranslationBubbles::instance() {
    static auto* bubbles = new ChatTranslationBubbles();
    return *bubbles;
}

void ChatTranslationBubbles::setFetch(Fetch fetch) { _fetch = std::move(fetch); }

void ChatTranslationBubbles::setExternalOpen(ExternalOpen open) { _externalOpen = std::move(open); }

bool ChatTranslationBubbles::hasLocalTranslation(const QString& msgcode) const {
    return ChatTranslationService::instance().hasLocalTranslation(msgcode);
}

QString ChatTranslationBubbles::detectedLang(const QString& msgcode, const QString& text) const {
    return ChatTranslationService::instance().detectedLangFor(msgcode, text).value_or(QString());
}

QString ChatTranslationBubbles::appLang() const { return korv_localization::currentLangCode(); }

QString ChatTranslationBubbles::shownTranslation(const QString& msgcode) const {
    return ChatTranslationService::instance().displayText(msgcode, QString());
}

bool ChatTranslationBubbles::masterSwitchOn() {
    return getKorvPreferBool(QStringLiteral("chat_auto_translate"), QString(), QString(), true);
}

void ChatTranslationBubbles::setBusy(const QString& msgcode, bool busy) {
    ChatTranslationService& service = ChatTranslationService::instance();
    if (!busy) {
        _busy.remove(msgcode);
        _slow.remove(msgcode);
        return;
    }
    _busy.insert(msgcode);
    // Only work that lasts says so in words; the row is laid out again for it.
    korv::Clock::instance().schedule(std::chrono::milliseconds(kSlowAfterMs), this, [this, msgcode] {
        if (!_busy.contains(msgcode) || _slow.contains(msgcode)) return;
        _slow.insert(msgcode);
        Q_EMIT ChatTranslationService::instance().translationChanged(msgcode);
    });
    Q_EMIT service.translationChanged(msgcode);
}

QCoro::Task<bool> ChatTranslationBubbles::guidePassed(QString roomcode, QPointer<QWidget> host) {
    ChatTranslationService& service = ChatTranslationService::instance();
    if (!service.shouldShowGuide(roomcode)) co_return true;
    // Marked first: a cancelled guide is not offered again in this room.
    service.markGuideShown(roomcode);
    const bool hadHost = !host.isNull();
    const QString title = korv_localization::getLocalizedLabel(QStringLiteral("chat_guide_title"));
    const QString body = korv_localization::getLocalizedLabel(QStringLiteral("chat_guide_body"));
    const QString mute = korv_localization::getLocalizedLabel(QStringLiteral("chat_guide_mute_today"));
    const lib_korv_ui::GuideAnswer answer = co_await lib_korv_ui::showKorvGuideConfirm(host.data(), title, body, mute);
    if (hadHost && host.isNull()) co_return false;
    if (answer.muted) service.muteGuideToday();
    co_return answer.confirmed;
}

QCoro::Task<bool> ChatTranslationBubbles::externalGuidePassed(QString roomcode, QPointer<QWidget> host) {
    ChatTranslationService& service = ChatTranslationService::instance();
    if (!service.shouldShowExtGuide(roomcode)) co_return true;
    service.markExtGuideShown(roomcode);
    const bool hadHost = !host.isNull();
    const QString title = korv_localization::getLocalizedLabel(QStringLiteral("chat_translate_external_title"));
    const QString body = korv_localization::getLocalizedLabel(QStringLiteral("chat_translate_external_body"));
    const QString mute = korv_localization::getLocalizedLabel(QStringLiteral("chat_guide_mute_today"));
    const lib_korv_ui::GuideAnswer answer = co_await lib_korv_ui::showKorvGuideConfirm(host.data(), title, body, mute);
    if (hadHost && host.isNull()) co_return false;
    if (answer.muted) service.muteExtGuideToday();
    co_return answer.confirmed;
}

QCoro::Task<void> ChatTranslationBubbles::offerExternal(QString msgcode, QString text, QString roomcode,
                                                       QPointer<QWidget> host) {
    const bool hadHost = !host.isNull();
    const bool passed = co_await externalGuidePassed(roomcode, host);
    if (!passed) co_return;
    const QString whole = text.trimmed();
    if (whole.isEmpty()) co_return;
    const std::optional<QString> source = ChatTranslationService::instance().preciseSourceLangFor(msgcode, whole);
    const QString target = appLang();
    const std::optional<QString> masked = maskForExternal(whole, source.value_or(target));
    if (!masked) co_return;  // nothing leaves the app unmasked
    if (hadHost && host.isNull()) co_return;
    const ExternalOpen open = _externalOpen ? _externalOpen : ExternalOpen(&translations_detail::openWebTranslator);
    co_await open(host, *masked, source.value_or(QString()), target);
}

QCoro::Task<void> ChatTranslationBubbles::toggle(QString msgcode, QString text, QString roomcode, QPointer<QWidget> host) {
    ChatTranslationService& service = ChatTranslationService::instance();
    if (_busy.contains(msgcode)) co_return;
    if (!service.displayText(msgcode, QString()).isEmpty()) {
        service.showOriginal(msgcode);
        co_return;
    }
    const QString target = appLang();
    if (const auto held = service.memTranslation(msgcode, target)) {
        service.showTranslation(msgcode, *held);
        co_return;
    }
    if (text.size() > kInAppTextLimit) {
        co_await offerExternal(msgcode, text, roomcode, host);
        co_return;
    }
    const bool passed = co_await guidePassed(roomcode, host);
    if (!passed || _busy.contains(msgcode)) co_return;
    setBusy(msgcode, true);
    std::optional<QString> translated;
    try {
        const std::optional<QString> source = service.preciseSourceLangFor(msgcode, text);
        const Fetch fetch = _fetch ? _fetch : Fetch(&translations_detail::fetchFromServer);
        auto pending = korv::startDetached(fetch(msgcode, text, source, target));
        translated = co_await pending->wait(this);
    } catch (const std::exception& e) {
        qaivDebugTRANSLATE(QStringLiteral("bubble translation failed: ") + QString::fromUtf8(e.what()), msgcode);
    }
    setBusy(msgcode, false);
    if (translated) {
        service.putTranslation(msgcode, target, *translated);
        service.showTranslation(msgcode, *translated);
    } else {
        Q_EMIT service.translationChanged(msgcode);
    }
}

QCoro::Task<void> ChatTranslationBubbles::longPress(QString msgcode, QString text, QString roomcode,
                                                    QPointer<QWidget> host) {
    ChatTranslationService& service = ChatTranslationService::instance();
    if (_busy.contains(msgcode)) co_return;
    const QString target = appLang();
    if (!service.memTranslation(msgcode, target)) {
        co_await toggle(msgcode, text, roomcode, host);
        co_return;
    }
    const bool shown = !service.displayText(msgcode, QString()).isEmpty();
    QSet<QString> codes = _laidOutByRoom.value(roomcode);
    codes.insert(msgcode);
    for (const QString& code : std::as_const(codes)) {
        if (shown) {
            service.showOriginal(code);
        } else if (const auto held = service.memTranslation(code, target)) {
            service.showTranslation(code, *held);
        }
    }
}

double translatingIndicatorWidth(const QString& text) {
    if (text.isEmpty()) return 15;
    QFont font = lib_korv_ui::korvFont(10);
    return QFontMetricsF(font).horizontalAdvance(text) + 3 + 15;
}

void paintTranslatingDots(QPainter& p, const QRectF& r, const QColor& colour, const QString& text) {
    p.save();
    QRectF dotsBox(r.right() - 15, r.center().y() - 6.5, 15, 13);
    if (!text.isEmpty()) {
        p.setFont(lib_korv_ui::korvFont(10));
        p.setPen(colour);
        p.drawText(QRectF(r.left(), r.top(), r.width() - 18, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    const double period = ChatTranslationBubbles::kSpinPeriodMs;
    const double value = std::fmod(double(QDateTime::currentMSecsSinceEpoch()), period) / period;
    constexpr double kDot = 3.2, kGap = 1.6;
    const double left = dotsBox.center().x() - (3 * kDot + 2 * kGap) / 2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double phase = std::fmod(value - 0.16 * i + 1.0, 1.0);
        double lift = 0, opacity = 0.55;
        if (phase < 0.5) {
            const double wave = std::sin(2 * M_PI * phase);
            lift = 2.4 * wave;
            opacity = 0.55 + 0.45 * wave;
        }
        QColor c = colour;
        c.setAlphaF(c.alphaF() * opacity);
        p.setBrush(c);
        p.drawEllipse(QRectF(left + i * (kDot + kGap), dotsBox.center().y() - kDot / 2 - lift, kDot, kDot));
    }
    p.restore();
    requestBubbleFrame();
}

BubbleBlock ChatTranslationBubbles::control(const ChatBubbleData& data, const BubbleContext& ctx) const {
    if (!masterSwitchOn()) return {};
    if (!data.roomcode.isEmpty()) {
        QSet<QString>& laidOut = _laidOutByRoom[data.roomcode];
        if (laidOut.size() >= kLaidOutPerRoom) laidOut.clear();  // bounded: only the recent rows matter
        laidOut.insert(data.msgcode);
    }
    const bool shown = !shownTranslation(data.msgcode).isEmpty();
    const bool busy = isBusy(data.msgcode);
    const QColor off = data.isMine ? QColor::fromRgba(0xFFFCFCFE) : QColor::fromRgba(ctx.theme->otherMetaColor);
    const QColor active = QColor::fromRgba(ctx.theme->otherEditedColor);
    BubbleBlock mark;
    if (busy) {
        QString words;
        if (isSlow(data.msgcode)) {
            words = korv_localization::getLocalizedLabel(QStringLiteral("chat_translating"));
            // The label's own trailing dots would stand beside the moving ones.
            while (!words.isEmpty() && QStringLiteral(".·…").contains(words.back())) words.chop(1);
        }
        mark.size = QSizeF(translatingIndicatorWidth(words), 13);
        mark.pieces.push_back({QRectF(QPointF(), mark.size), [off, words](QPainter& p, const QRectF& r) {
                                   paintTranslatingDots(p, r, off, words);
                               }});
    } else {
        mark.size = QSizeF(13, 13);
        mark.pieces.push_back({QRectF(0, 0, 13, 13), [shown, off, active](QPainter& p, const QRectF& r) {
                                   lib_korv_ui::paintMaterialIcon(p, r, u"translate", shown ? active : off, 13);
                               }});
    }
    BubbleHit hit;
    hit.rect = QRectF(-4, -4, mark.size.width() + 8, 21);
    hit.tooltip = korv_localization::getLocalizedLabel(shown ? QStringLiteral("chat_translate_show_original")
                                                             : QStringLiteral("chat_translate_chip"));
    const QString msgcode = data.msgcode, text = data.text, roomcode = data.roomcode;
    hit.onTap = [msgcode, text, roomcode](const BubblePointer& at) {
        korv::runDetached(ChatTranslationBubbles::instance().toggle(msgcode, text, roomcode, QPointer<QWidget>(at.host)),
                          "ChatTranslationBubbles.toggle");
    };
    hit.onLongPress = [msgcode, text, roomcode](const BubblePointer& at) {
        korv::runDetached(ChatTranslationBubbles::instance().longPress(msgcode, text, roomcode, QPointer<QWidget>(at.host)),
                          "ChatTranslationBubbles.longPress");
    };
    mark.hits.push_back(std::move(hit));
    return mark;
}

}  // namespace bubbles
