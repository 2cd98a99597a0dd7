#include "library_widgets/bubbles/bubble_translations.h"

#include <QPainter>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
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

QCoro::Task<void> ChatTranslationBubbles::toggle(QString msgcode, QString text) {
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
    _busy.insert(msgcode);
    Q_EMIT service.translationChanged(msgcode);
    std::optional<QString> translated;
    try {
        auto pending = korv::startDetached((_fetch ? _fetch : Fetch(&translations_detail::fetchFromServer))(
            msgcode, text, service.preciseSourceLangFor(msgcode, text), target));
        translated = co_await pending->wait(this);
    } catch (const std::exception& e) {
        qaivDebugTRANSLATE(QStringLiteral("bubble translation failed: ") + QString::fromUtf8(e.what()), msgcode);
    }
    _busy.remove(msgcode);
    if (translated) {
        service.putTranslation(msgcode, target, *translated);
        service.showTranslation(msgcode, *translated);
    } else {
        Q_EMIT service.translationChanged(msgcode);
    }
}

BubbleBlock ChatTranslationBubbles::control(const ChatBubbleData& data, const BubbleContext& ctx) const {
    const bool shown = !shownTranslation(data.msgcode).isEmpty();
    const bool busy = isBusy(data.msgcode);
    const QColor off = data.isMine ? QColor::fromRgba(0xFFFCFCFE) : QColor::fromRgba(ctx.theme->otherMetaColor);
    const QColor active = QColor::fromRgba(ctx.theme->otherEditedColor);
    BubbleBlock mark;
    mark.size = QSizeF(13, 13);
    mark.pieces.push_back({QRectF(0, 0, 13, 13), [shown, busy, off, active](QPainter& p, const QRectF& r) {
                               if (busy) p.setOpacity(p.opacity() * 0.4);
                               lib_korv_ui::paintMaterialIcon(p, r, u"translate", shown ? active : off, 13);
                           }});
    BubbleHit hit;
    hit.rect = QRectF(-4, -4, 21, 21);
    hit.tooltip = korv_localization::getLocalizedLabel(shown ? QStringLiteral("chat_translate_show_original")
                                                             : QStringLiteral("chat_translate_chip"));
    const QString msgcode = data.msgcode, text = data.text;
    hit.onTap = [msgcode, text](const BubblePointer&) {
        korv::runDetached(ChatTranslationBubbles::instance().toggle(msgcode, text), "ChatTranslationBubbles.toggle");
    };
    mark.hits.push_back(std::move(hit));
    return mark;
}

}  // namespace bubbles
