#include "library_widgets/bubbles/bubble_translations.h"

#include <cmath>

#include <QDateTime>
#include <QFontMetricsF>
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
#include "services/chat_message/chat_translation_service.h"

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

}  // namespace translations_detail

ChatTranslationBubbles& ChatTranslationBubbles::instance() {
    static auto* bubbles = new ChatTranslationBubbles();
    return *bubbles;
}

void ChatTranslationBubbles::setFetch(Fetch fetch) { _fetch = std::move(fetch); }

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
