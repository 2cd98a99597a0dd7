#include "views/chat_room/chat_notice_banner_v2.h"

#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_widgets/notice/lib_korv_notice_widget.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "views/chat_room/korv_chat_interface_v2_state.h"

namespace chat_notice_detail {

QString textOf(const korv::Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key)) return {};
    const korv::Json& v = map[key];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    return {};
}

const QString kEnabled = QStringLiteral("notice_enabled");
const QString kFolded = QStringLiteral("notice_visible");
const QString kArticle = QStringLiteral("notice_articlecode");

ChatNoticeDisplay displayOf(const korv::Json& article, const ChatMessage& m, const QString& groupCode) {
    ChatNoticeDisplay d;
    d.articleCode = textOf(article, "articlecode");
    d.msgCode = textOf(article, "msgcode");
    d.userCode = textOf(article, "usercode");
    if (!m.msglinkDatas.isEmpty()) d.link = textOf(m.msglinkDatas.first(), "url");
    if (!m.msgAttachmentImages.isEmpty()) {
        d.image = textOf(m.msgAttachmentImages.first(), "file");
        d.thumb = textOf(m.msgAttachmentImages.first(), "thumb_w128");
    }
    if (!m.msglinkDatas.isEmpty() && d.image.isEmpty()) d.image = textOf(m.msglinkDatas.first(), "thumbimage");
    const QString override_ = textOf(article, "override");
    d.description = !override_.isEmpty() ? override_ : chat_room_screen::shownText(m);
    if (const auto owner = KORV_GROUP_PROVIDER::instance().PickUserFromPool(groupCode, d.userCode, true))
        d.owner = *owner;
    d.time = textOf(article, "modifydate");
    d.contents = article;
    d.contents["time"] = d.time.toStdString();
    return d;
}

// A coroutine of its own (value parameters): a capturing lambda's frame
// would outlive the closure the budget keeps only for the call.
QCoro::Task<QList<korv::Json>> articlesOf(RoomMainPtr room) { co_return co_await room->updateArticles(); }

QCoro::Task<QList<korv::Json>> fetchArticles(RoomMainPtr room) {
    if (!room) co_return QList<korv::Json>{};
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    auto fetch = NetworkBudget::instance().runBackground<QList<korv::Json>>(
        QStringLiteral("roomEntry/articles"), [room](korv::TaskContext) { return articlesOf(room); },
        std::chrono::seconds(3));
    co_return co_await std::move(fetch);
}

}  // namespace chat_notice_detail

namespace nd = chat_notice_detail;

ChatNoticeBannerV2::ChatNoticeBannerV2(std::shared_ptr<KorvChatData> chatData, bool isDark, QWidget* parent)
    : QWidget(parent), _chatData(std::move(chatData)), _isDark(isDark) {
    setObjectName(QStringLiteral("chatNoticeBanner"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(8, 4, 8, 4);
    loadArticles = [chat = _chatData] { return nd::fetchArticles(chat->getRoomInfo()); };
    _loadPrefs();
    _rebuildCard();
}

KorvNoticeArticleItem* ChatNoticeBannerV2::card() const { return _card; }

QString ChatNoticeBannerV2::_groupCode() const { return _chatData->groupCode; }

QString ChatNoticeBannerV2::_roomCode() const {
    const auto room = _chatData->getRoomInfo();
    return room ? room->roomcode : QString();
}

void ChatNoticeBannerV2::_loadPrefs() {
    _noticeEnabled = getKorvPreferBool(nd::kEnabled, _groupCode(), _roomCode(), true);
    _noticeFolded = getKorvPreferBool(nd::kFolded, _groupCode(), _roomCode(), false);
    _articleCode = getKorvPreferString(nd::kArticle, _groupCode(), _roomCode());
}

QCoro::Task<void> ChatNoticeBannerV2::refresh() {
    QList<korv::Json> articles;
    try {
        auto loaded = korv::startDetached(loadArticles());
        articles = co_await loaded->wait(this);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] 공지 목록 갱신 실패(무해): ") + korv::errorText(std::current_exception()));
        co_return;
    }
    QList<ChatNoticeDisplay> list;
    for (const korv::Json& article : std::as_const(articles)) {
        const QString state = nd::textOf(article, "state");
        if (state == QLatin1String("D")) continue;
        const QString code = nd::textOf(article, "msgcode");
        ChatMessagePtr message;
        for (const auto& m : std::as_const(_chatData->messages))
            if (m->msgcode == code) message = m;
        if (!message) continue;
        ChatNoticeDisplay d = nd::displayOf(article, *message, _groupCode());
        if (state == QLatin1String("Y")) {
            list.prepend(std::move(d));
        } else {
            list.append(std::move(d));
        }
    }
    if (!list.isEmpty()) {
        std::stable_sort(list.begin(), list.end(),
                         [](const ChatNoticeDisplay& a, const ChatNoticeDisplay& b) { return a.time < b.time; });
        for (const ChatNoticeDisplay& d : std::as_const(list)) {
            if (nd::textOf(d.contents, "state") != QLatin1String("Y")) continue;
            if (d.articleCode != _articleCode) {
                // A new notice: on and unfolded again.
                korv::runDetached(setKorvPreferBool(nd::kEnabled, _groupCode(), _roomCode(), true), "notice pref");
                korv::runDetached(setKorvPreferBool(nd::kFolded, _groupCode(), _roomCode(), false), "notice pref");
                setKorvPreferString(nd::kArticle, _groupCode(), _roomCode(), d.articleCode);
                _articleCode = d.articleCode;
                _noticeEnabled = true;
                _noticeFolded = false;
            }
            _setArticle(d, list);
            co_return;
        }
    }
    _setArticle(std::nullopt, {});
}

void ChatNoticeBannerV2::_setArticle(std::optional<ChatNoticeDisplay> notice, QList<ChatNoticeDisplay> list) {
    _notice = std::move(notice);
    _notices = std::move(list);
    _rebuildCard();
    Q_EMIT changedNotice();
}

void ChatNoticeBannerV2::expandNotice() {
    korv::runDetached(setKorvPreferBool(nd::kFolded, _groupCode(), _roomCode(), false), "notice pref");
    _noticeFolded = false;
    _rebuildCard();
    Q_EMIT changedNotice();
}

void ChatNoticeBannerV2::doNotOpenAgain() {
    korv::runDetached(setKorvPreferBool(nd::kEnabled, _groupCode(), _roomCode(), false), "notice pref");
    _noticeEnabled = false;
    _rebuildCard();
    Q_EMIT changedNotice();
}

void ChatNoticeBannerV2::setFolded(bool folded) {
    _noticeFolded = folded;
    _rebuildCard();
    Q_EMIT changedNotice();
}

void ChatNoticeBannerV2::_rebuildCard() {
    const bool show = _notice && _noticeEnabled && !_noticeFolded;
    setVisible(show);
    // The card of the notice shown stays; another notice gets a card of its own.
    if (_card && (!_notice || _cardArticle != _notice->articleCode || _cardDescription != _notice->description)) {
        _card->hide();
        _card->deleteLater();
        _card = nullptr;
    }
    if (!show || _card) return;
    _cardArticle = _notice->articleCode;
    _cardDescription = _notice->description;
    KorvNoticeArticleConfig config;
    config.description = _notice->description;
    config.groupcode = _groupCode();
    config.roomcode = _roomCode();
    config.image = _notice->image;
    config.isGif = _notice->image.section(QLatin1Char('.'), -1).toUpper().contains(QLatin1String("GIF"));
    config.isHidden = false;
    config.link = _notice->link;
    config.owner = _notice->owner;
    config.darkTheme = _isDark;
    config.hasLinkTap = !_notice->link.isEmpty();
    config.hasImageTap = !_notice->image.isEmpty();
    _card = new KorvNoticeArticleItem(config, this);
    _layout->addWidget(_card, 0, Qt::AlignHCenter);
    connect(_card, &KorvNoticeArticleItem::doNotOpenAgain, this, &ChatNoticeBannerV2::doNotOpenAgain);
    // The card writes "notice_visible" itself when it is folded or unfolded.
    connect(_card, &KorvNoticeArticleItem::hiddenChanged, this, [this](bool hidden) {
        QPointer<ChatNoticeBannerV2> self(this);
        QMetaObject::invokeMethod(this, [self, hidden] {
            if (self) self->setFolded(hidden);
        }, Qt::QueuedConnection);
    });
}
