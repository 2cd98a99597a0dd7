#include "views/media_viewer/media_viewer_window_service.h"

#include <algorithm>
#include <typeinfo>
#include <variant>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"
#include "services/chat_room/chat_media_gallery.h"
#include "services/media_viewer/media_staging.h"
#include "services/media_viewer/media_viewer_collection.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/multi_window_channel.h"

using korv::Json;
using media_viewer_detail::MediaFeed;
using media_viewer_detail::MediaFeedPtr;

namespace {

constexpr const char* kMediaTool = "media_viewer";
constexpr int kMaxJobs = 64;

struct MediaOwnerState {
    QList<MediaFeedPtr> feeds;
    std::unique_ptr<MediaViewerRefreshQueue> queue;
    QTimer* pruneTimer = nullptr;
    bool pruning = false;
    bool actionBusy = false;
};

MediaOwnerState& mediaOwner() {
    static MediaOwnerState state;
    return state;
}

void mediaLog(const QString& line) { qaivDebugMEDIA(line); }

QString mediaErrorType(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const MediaViewerFormatError&) {
        return QStringLiteral("MediaViewerFormatError");
    } catch (const std::exception& ex) {
        return QString::fromUtf8(typeid(ex).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString loginCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

QString feedRoomKey(const QString& group, const QString& room) {
    return QStringLiteral("media:") + group + QLatin1Char(':') + room;
}

MediaFeedPtr feedByKey(const QString& key) {
    for (const auto& f : mediaOwner().feeds) {
        if (f->key == key) return f;
    }
    return nullptr;
}

MediaViewerRefreshQueue& refreshQueue() {
    auto& state = mediaOwner();
    if (!state.queue) state.queue = std::make_unique<MediaViewerRefreshQueue>(&MediaViewerWindowService::_refresh);
    return *state.queue;
}

void ensurePruneTimer() {
    auto& state = mediaOwner();
    if (!state.pruneTimer) {
        state.pruneTimer = new QTimer(korv::processContext());
        state.pruneTimer->setInterval(10000);
        QObject::connect(state.pruneTimer, &QTimer::timeout,
                         [] { korv::runDetached(MediaViewerWindowService::_pruneFeeds(), "media prune"); });
    }
    if (!state.pruneTimer->isActive()) state.pruneTimer->start();
}

void stopPruneTimerWhenIdle() {
    auto& state = mediaOwner();
    if (state.feeds.isEmpty() && state.pruneTimer) state.pruneTimer->stop();
}

// Waits for the task at most `limit`; a time-out throws.
template <class T>
QCoro::Task<T> mediaWithin(QCoro::Task<T> task, korv::Micros limit) {
    auto out = korv::startDetached(std::move(task));
    const korv::TimerId timer = korv::Clock::instance().schedule(limit, korv::processContext(), [out] {
        out->fail(std::make_exception_ptr(std::runtime_error("media_timeout")));
    });
    QCoro::Task<T> waiting = out->wait();
    T value = co_await std::move(waiting);
    korv::Clock::instance().cancel(timer);
    co_return value;
}

QCoro::Task<QList<int>> mediaOpenWindowIds() {
    auto channel = MultiWindowChannel::instance();
    if (!channel) throw std::runtime_error("no_window_host");
    QList<int> ids = co_await channel->subWindowIds();
    co_return ids;
}

QCoro::Task<void> mediaPruneLive(korv::Micros limit) {
    QCoro::Task<void> pruning = WindowScopeRegistry::pruneLive(&mediaOpenWindowIds);
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    QCoro::Task<bool> bounded = mediaWithin<bool>(wrapped(std::move(pruning)), limit);
    co_await std::move(bounded);
}

QList<Json> mediaAttachmentsOf(const ChatMessage& m) {
    QList<Json> media = ChatUrlAttachmentProjection::images(m);
    media += m.msgAttachmentVideos;
    return media;
}

QString mediaText(const Json& map, const char* key) { return media_viewer::scalarText(map, key); }

double mediaAspect(const Json& map) {
    const auto number = [&map](const char* key) -> std::optional<double> {
        for (const Json* m : {&map, map.contains("infomation") ? &map["infomation"] : nullptr}) {
            if (m && m->is_object() && m->contains(key) && (*m)[key].is_number()) return (*m)[key].get<double>();
        }
        return std::nullopt;
    };
    const auto w = number("width");
    const auto h = number("height");
    if (w && h && *w > 0 && *h > 0) return *w / *h;
    return 4.0 / 3.0;
}

MediaViewerItemPtr mediaFindItem(const MediaFeedPtr& feed, const QString& id) {
    for (const auto& item : feed->items) {
        if (item->id() == id) return item;
    }
    return nullptr;
}

void mediaRemoveCarried(const MediaFeedPtr& feed, const std::function<bool(const MediaViewerItemPtr&)>& drop) {
    feed->carriedItems.erase(std::remove_if(feed->carriedItems.begin(), feed->carriedItems.end(), drop),
                             feed->carriedItems.end());
}

void mediaPutCarried(const MediaFeedPtr& feed, const MediaViewerItemPtr& item) {
    mediaRemoveCarried(feed, [&item](const MediaViewerItemPtr& c) { return c->id() == item->id(); });
    feed->carriedItems << item;
}

// The feed a bridge request speaks for, or "media_scope_unavailable".
MediaFeedPtr mediaRequestFeed(const BridgeRequest& request) {
    const WindowTicketPtr& t = request.ticket;
    MediaFeedPtr feed = t && t->tool == QLatin1String(kMediaTool) ? feedByKey(t->identity) : nullptr;
    if (!feed || feed->bridgeTicket != t->token || !MediaViewerWindowService::_accessible(feed))
        throw std::runtime_error("media_scope_unavailable");
    return feed;
}

MediaViewerItemPtr mediaRequestItem(const MediaFeedPtr& feed, const Json& data) {
    const QString id = mediaText(data, "id");
    const MediaViewerItemPtr item = mediaFindItem(feed, id);
    if (!item || !MediaViewerWindowService::_itemAllowed(feed, *item)) throw std::runtime_error("media_item_unavailable");
    return item;
}

}  // namespace

QString mediaViewerWindowTitle(const std::optional<QString>& roomTitle) {
    QString title = roomTitle.value_or(QString());
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    title = title.replace(breaks, QStringLiteral(" ")).trimmed();
    if (title.isEmpty()) return korv_localization::getLocalizedLabel(QStringLiteral("media_viewer_title"));
    const QList<uint> points = title.toUcs4();
    if (points.size() > 200) title = QString::fromUcs4(points.constData(), 200) + QStringLiteral("…");
    return korv_localization::getLocalizedLabel(QStringLiteral("media_room_title")).replace(QStringLiteral("{room}"), title);
}

// ---- refresh queue ----------------------------------------------------------

MediaViewerRefreshQueue::MediaViewerRefreshQueue(Refresh refresh, korv::Micros delay)
    : _refresh(std::move(refresh)), _delay(delay), _context(std::make_unique<QObject>()) {}

MediaViewerRefreshQueue::~MediaViewerRefreshQueue() { clear(); }

void MediaViewerRefreshQueue::add(const QString& key, const QString& messageCode) {
    QSet<QString>& codes = _pending[key];
    const QString code = messageCode.trimmed();
    if (!code.isEmpty() && code != QLatin1String("null") && code != QLatin1String("undefined")) codes.insert(code);
    schedule(key);
}

void MediaViewerRefreshQueue::schedule(const QString& key) {
    if (_timers.contains(key)) korv::Clock::instance().cancel(_timers.take(key));
    _timers.insert(key, korv::Clock::instance().schedule(_delay, _context.get(), [this, key] {
        _timers.remove(key);
        flush(key);
    }));
}

void MediaViewerRefreshQueue::flush(const QString& key) {
    if (_running.contains(key) || !_pending.contains(key)) return;
    const QSet<QString> codes = _pending.take(key);
    _running.insert(key);
    QPointer<QObject> alive(_context.get());
    auto run = [](Refresh refresh, QString k, QSet<QString> c) -> QCoro::Task<korv::Unit> {
        co_await refresh(k, c);
        co_return korv::Unit{};
    };
    auto done = korv::startDetached(run(_refresh, key, codes));
    done->onComplete([this, alive, key](const auto&) {
        if (!alive) return;
        _running.remove(key);
        if (_pending.contains(key)) schedule(key);
    });
}

void MediaViewerRefreshQueue::remove(const QString& key) {
    if (_timers.contains(key)) korv::Clock::instance().cancel(_timers.take(key));
    _pending.remove(key);
}

void MediaViewerRefreshQueue::clear() {
    for (const korv::TimerId id : std::as_const(_timers)) korv::Clock::instance().cancel(id);
    _timers.clear();
    _pending.clear();
}

// ---- service ----------------------------------------------------------------

MediaViewerWindowService::Hooks& MediaViewerWindowService::hooks() {
    static Hooks h;
    return h;
}

void MediaViewerWindowService::install() {
    mediaLog(QStringLiteral("owner_installed"));
    WindowBridge::handle(QStringLiteral("media.page"), &MediaViewerWindowService::_page);
    WindowBridge::handle(QStringLiteral("media.status"), &MediaViewerWindowService::_status);
    WindowBridge::handle(QStringLiteral("media.authorize"), &MediaViewerWindowService::_authorize);
    WindowBridge::handle(QStringLiteral("media.action"), &MediaViewerWindowService::_action);
    WindowBridge::handle(QStringLiteral("media.job"), &MediaViewerWindowService::_job);
}

bool MediaViewerWindowService::_accessible(const FeedPtr& feed) {
    if (!feed || feedByKey(feed->key) != feed) return false;
    const QString account = loginCode();
    if (feed->scope.account != account || account == QLatin1String("0") || account.isEmpty()) return false;
    if (feed->ticket && !WindowScopeRegistry::isLive(feed->ticket)) return false;
    if (feed->scope.room) {
        auto chat = KORV_INTERFACE_PROVIDER::instance().getChatDataByRoomCode(*feed->scope.room, false);
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (!room || room->isDeleted || room->groupcode != feed->scope.group.value_or(QString())) return false;
    }
    return true;
}

bool MediaViewerWindowService::_itemAllowed(const FeedPtr& feed, const MediaViewerItem& item) {
    if (!_accessible(feed)) return false;
    if (mediaText(item.map(), "nsfw_status") == QLatin1String("blocked")) return false;
    if (!feed->scope.room) return true;
    const QString code = item.msgcode();
    ChatMessagePtr message;
    for (const ChatMessagePtr& m : KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list()) {
        if (m && m->roomcode == *feed->scope.room && m->msgcode == code) {
            message = m;
            break;
        }
    }
    if (!message) return true;
    if (message->isDeleted || message->protectedAt) return false;
    if (message->isBlocked && message->usercode != feed->scope.account) return false;
    for (const Json& f : mediaAttachmentsOf(*message)) {
        if (mediaText(f, "file") == item.file() && mediaText(f, "nsfw_status") == QLatin1String("blocked")) return false;
    }
    return true;
}

QCoro::Task<int> MediaViewerWindowService::_pushFeed(FeedPtr feed, QString event, Json data) {
    if (!feed->ticket || !_accessible(feed)) co_return 0;
    const int reached = co_await WindowBridge::pushTo(feed->ticket, event, std::move(data));
    co_return reached;
}

void MediaViewerWindowService::_discardFeed(const FeedPtr& feed) {
    auto& state = mediaOwner();
    if (!feed || feedByKey(feed->key) != feed) return;
    state.feeds.removeOne(feed);
    refreshQueue().remove(feed->key);
    feed->deferredCodes.clear();
    feed->carriedItems.clear();
    stopPruneTimerWhenIdle();
}

QCoro::Task<void> MediaViewerWindowService::_pruneFeeds() {
    auto& state = mediaOwner();
    if (state.pruning) co_return;
    state.pruning = true;
    try {
        co_await mediaPruneLive(std::chrono::seconds(3));
        const QList<FeedPtr> feeds = state.feeds;
        for (const FeedPtr& f : feeds) {
            if (f->ticket && !_accessible(f)) {
                state.feeds.removeOne(f);
                refreshQueue().remove(f->key);
            }
        }
        stopPruneTimerWhenIdle();
    } catch (...) {
        mediaLog(QStringLiteral("prune_failed type=") + mediaErrorType(std::current_exception()));
    }
    state.pruning = false;
}

QString MediaViewerWindowService::_windowTitle(const FeedPtr& feed) {
    if (!feed->scope.room) return mediaViewerWindowTitle(std::nullopt);
    auto chat = KORV_INTERFACE_PROVIDER::instance().getChatDataByRoomCode(*feed->scope.room, false);
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) return mediaViewerWindowTitle(std::nullopt);
    try {
        const Json titles = getAndsetRoomTitle(*room);
        return mediaViewerWindowTitle(getRoomTitle(*room, titles));
    } catch (...) {
        mediaLog(QStringLiteral("title_resolve_failed type=") + mediaErrorType(std::current_exception()));
    }
    return mediaViewerWindowTitle(std::nullopt);
}

QCoro::Task<void> MediaViewerWindowService::_updateWindowTitle(FeedPtr feed) {
    if (!feed->ticket || !feed->ticket->windowId || !_accessible(feed)) co_return;
    const QString title = _windowTitle(feed);
    if (feed->title == title) co_return;
    feed->title = title;
    try {
        auto channel = MultiWindowChannel::instance();
        if (!channel) throw std::runtime_error("no_window_host");
        channel->setWindowTitle(*feed->ticket->windowId, title);
    } catch (...) {
        mediaLog(QStringLiteral("title_update_failed type=") + mediaErrorType(std::current_exception()));
        if (feed->title == title) feed->title.reset();
    }
}

QCoro::Task<bool> MediaViewerWindowService::open(QWidget* context, QList<Json> sources, std::optional<QString> groupCode,
                                                 std::optional<QString> roomCode, int initialIndex, bool showFileMenu) {
    QPointer<QWidget> caller(context);
    if (!caller) co_return true;
    const bool dark = hooks().isDark ? hooks().isDark() : false;
    const QString account = loginCode();
    if (account.isEmpty() || account == QLatin1String("0") || sources.isEmpty()) co_return false;

    QList<MediaViewerItemPtr> built;
    for (int i = 0; i < sources.size(); ++i)
        built << std::make_shared<const MediaViewerItem>(MediaViewerItem::fromViewer(sources[i], i));
    const MediaViewerItemPtr selected = built[std::clamp(initialIndex, 0, static_cast<int>(built.size()) - 1)];

    if (groupCode && groupCode->isEmpty()) groupCode.reset();
    if (roomCode && roomCode->isEmpty()) roomCode.reset();
    if (!roomCode && !selected->msgcode().isEmpty()) {
        auto& provider = KORV_INTERFACE_PROVIDER::instance();
        for (const ChatMessagePtr& m : provider.chatMessagePool().list()) {
            if (!m || m->msgcode != selected->msgcode()) continue;
            const QList<Json> media = mediaAttachmentsOf(*m);
            const bool hasFile = std::any_of(media.begin(), media.end(),
                                             [&](const Json& f) { return mediaText(f, "file") == selected->file(); });
            if (!hasFile) continue;
            auto chat = provider.getChatDataByRoomCode(m->roomcode, false);
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            if (room) {
                roomCode = room->roomcode;
                groupCode = room->groupcode;
            }
            break;
        }
    }
    QString key;
    if (roomCode && groupCode) {
        key = feedRoomKey(*groupCode, *roomCode);
    } else {
        QStringList ids;
        for (const auto& item : built) ids << item->sourceId();
        key = QStringLiteral("media:snapshot:") + media_viewer::sha256Hex(ids.join(QLatin1Char(':')).toUtf8());
        roomCode.reset();
    }
    if (!groupCode) {
        const auto group = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
        groupCode = group ? group->groupCode : QString();
    }
    WindowScope scope;
    scope.account = account;
    scope.group = groupCode;
    scope.room = roomCode;

    FeedPtr existing = feedByKey(key);
    if (existing && existing->ticket) {
        try {
            co_await mediaPruneLive(std::chrono::milliseconds(500));
        } catch (...) {
            mediaLog(QStringLiteral("open_live_unknown type=") + mediaErrorType(std::current_exception()));
        }
        if (!caller || loginCode() != account) co_return true;
    }
    existing = feedByKey(key);
    const bool live = existing && _accessible(existing);
    FeedPtr feed = existing;
    if (!live) {
        feed = std::make_shared<MediaFeed>();
        feed->key = key;
        feed->scope = scope;
        feed->items = built;
        feed->ownerContext = caller;
        feed->showFileMenu = showFileMenu;
        for (const auto& item : built) mediaPutCarried(feed, item);
        auto& feeds = mediaOwner().feeds;
        if (existing) feeds.removeOne(existing);
        feeds << feed;
    }
    if (!_accessible(feed)) {
        _discardFeed(feed);
        co_return true;
    }
    ensurePruneTimer();
    const double aspect = mediaAspect(selected->map());
    if (!caller) {
        if (!live) _discardFeed(feed);
        co_return true;
    }

    const WindowTicketPtr remembered = feed->ticket;
    auto newWindow = std::make_shared<bool>(false);
    auto specTitle = std::make_shared<QString>();
    const QString initialId = selected->id();
    auto specMaker = [feed, newWindow, specTitle, initialId, dark, aspect](const QString& token) {
        if (token != feed->bridgeTicket) {
            feed->ticket.reset();
            *newWindow = true;
        }
        feed->bridgeTicket = token;
        *specTitle = _windowTitle(feed);
        AuxiliaryWindowSpec spec;
        spec.kind = QString::fromLatin1(kMediaTool);
        spec.identity = feed->key + QLatin1Char(':') + token;
        spec.title = *specTitle;
        spec.payload = Json{{"bridgeTicket", token.toStdString()}, {"initialId", initialId.toStdString()}};
        spec.language = korv_localization::currentLangCode();
        spec.dark = dark;
        spec.aspectRatio = aspect;
        return spec;
    };
    std::optional<int> windowId;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<int>> opening = WindowBridge::openTool(key, scope, specMaker);
        windowId = co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        mediaLog(QStringLiteral("open_failed type=") + mediaErrorType(failure));
        const bool rememberedLive = remembered && remembered == feed->ticket && remembered->windowId &&
                                    WindowScopeRegistry::isLive(remembered) && _accessible(feed);
        if (!rememberedLive) {
            const bool stillValid = _accessible(feed);
            _discardFeed(feed);
            co_return !stillValid;
        }
        try {
            QCoro::Task<QList<int>> listing = mediaWithin<QList<int>>(mediaOpenWindowIds(), std::chrono::seconds(3));
            const QList<int> open = co_await std::move(listing);
            if (!_accessible(feed)) {
                _discardFeed(feed);
                co_return true;
            }
            if (!open.contains(*remembered->windowId)) {
                WindowScopeRegistry::discard(remembered);
                _discardFeed(feed);
                co_return false;
            }
        } catch (...) {
            mediaLog(QStringLiteral("open_live_unknown type=") + mediaErrorType(std::current_exception()));
        }
        if (!_accessible(feed)) {
            _discardFeed(feed);
            co_return true;
        }
        if (caller && hooks().alert) {
            QCoro::Task<void> alerting =
                hooks().alert(caller, korv_localization::getLocalizedLabel(QStringLiteral("media_existing_window_hint")));
            co_await std::move(alerting);
        }
        windowId = remembered->windowId;
    }
    WindowTicketPtr bound;
    for (const WindowTicketPtr& t : WindowScopeRegistry::active(WindowScopeMatch{})) {
        if (t->token == feed->bridgeTicket) {
            bound = t;
            break;
        }
    }
    feed->ticket = bound;
    if (!windowId || !bound || !_accessible(feed)) {
        _discardFeed(feed);
        co_return true;
    }
    mediaLog(QStringLiteral("open_ready items=") + QString::number(feed->items.size()));
    if (*newWindow) feed->title = *specTitle;
    co_await _updateWindowTitle(feed);

    if (live && feed->scope.room) {
        ++feed->arrivalGeneration;
        QList<MediaViewerItemPtr> merged = feed->items;
        for (const auto& item : built) {
            if (item->isPending()) {
                const bool shown = std::any_of(merged.begin(), merged.end(), [&](const MediaViewerItemPtr& m) {
                    return !m->isPending() && sameMediaSourceMessage(*m, *item);
                });
                if (shown) continue;
            } else {
                const auto showsIt = [&item](const MediaViewerItemPtr& m) {
                    return m->isPending() && sameMediaSourceMessage(*m, *item);
                };
                merged.erase(std::remove_if(merged.begin(), merged.end(), showsIt), merged.end());
                mediaRemoveCarried(feed, showsIt);
            }
            const auto same = std::find_if(merged.begin(), merged.end(),
                                           [&item](const MediaViewerItemPtr& m) { return m->id() == item->id(); });
            if (same != merged.end()) {
                *same = item;
            } else {
                merged << item;
            }
            mediaPutCarried(feed, item);
        }
        _publishItems(feed, merged);
        if (!_accessible(feed)) co_return true;
    }
    MediaViewerItemPtr focus = mediaFindItem(feed, selected->id());
    if (!focus) {
        for (const auto& item : feed->items) {
            if (sameMediaSourceMessage(*item, *selected)) {
                focus = item;
                break;
            }
        }
    }
    if (focus) {
        QCoro::Task<int> pushing = _pushFeed(feed, QStringLiteral("media.focus"), Json{{"id", focus->id().toStdString()}});
        co_await std::move(pushing);
    }
    if (feed->scope.room) {
        const QSet<QString> codes = std::exchange(feed->deferredCodes, {});
        const QString roomKey = feedRoomKey(feed->scope.group.value_or(QString()), *feed->scope.room);
        if (codes.isEmpty()) {
            roomArrived(feed->scope.group.value_or(QString()), *feed->scope.room);
        } else {
            for (const QString& code : codes) {
                if (feedByKey(roomKey)) refreshQueue().add(roomKey, code);
            }
        }
    }
    co_return true;
}

void MediaViewerWindowService::roomArrived(const QString& groupCode, const QString& roomCode, const QString& messageCode) {
    const QString key = feedRoomKey(groupCode, roomCode);
    if (feedByKey(key)) refreshQueue().add(key, messageCode);
}

void MediaViewerWindowService::messageChanged(const Json& data) {
    if (!data.is_object()) return;
    const QString room = mediaText(data, "roomcode");
    const QString code = mediaText(data, "msgcode");
    QSet<QString> keys;
    for (const FeedPtr& f : std::as_const(mediaOwner().feeds)) {
        if (!f->scope.room) continue;
        bool match = false;
        if (!room.isEmpty()) {
            match = room == *f->scope.room;
        } else if (!code.isEmpty()) {
            match = std::any_of(f->items.begin(), f->items.end(),
                                [&code](const MediaViewerItemPtr& i) { return i->msgcode() == code; });
        }
        if (match) keys.insert(feedRoomKey(f->scope.group.value_or(QString()), *f->scope.room));
    }
    for (const QString& key : keys) {
        if (feedByKey(key)) refreshQueue().add(key);
    }
}

QCoro::Task<void> MediaViewerWindowService::roomInformationChanged() {
    const auto& feeds = mediaOwner().feeds;
    if (std::none_of(feeds.begin(), feeds.end(), [](const FeedPtr& f) { return f->scope.room.has_value(); })) co_return;
    co_await _pruneFeeds();
    const QList<FeedPtr> current = mediaOwner().feeds;
    for (const FeedPtr& f : current) {
        if (f->scope.room) co_await _updateWindowTitle(f);
    }
}

QCoro::Task<void> MediaViewerWindowService::appLanguageChanged() {
    QList<std::shared_ptr<korv::Completer<korv::Unit>>> running;
    for (const FeedPtr& f : mediaOwner().feeds) {
        auto wrap = [](FeedPtr feed) -> QCoro::Task<korv::Unit> {
            co_await _updateWindowTitle(feed);
            co_return korv::Unit{};
        };
        running << korv::startDetached(wrap(f));
    }
    for (const auto& r : running) {
        try {
            co_await r->wait();
        } catch (...) {
            mediaLog(QStringLiteral("title_update_failed type=") + mediaErrorType(std::current_exception()));
        }
    }
}

QCoro::Task<void> MediaViewerWindowService::_refresh(QString key, QSet<QString> codes) {
    FeedPtr feed = feedByKey(key);
    if (!feed) co_return;
    while (feed->refreshInFlight && !feed->refreshInFlight->isCompleted()) co_await feed->refreshInFlight->wait();
    if (!_accessible(feed)) co_return;
    auto mine = korv::Signal::create();
    feed->refreshInFlight = mine;
    struct Done {
        FeedPtr feed;
        korv::SignalPtr mine;
        ~Done() {
            if (feed->refreshInFlight == mine) feed->refreshInFlight.reset();
            mine->complete(korv::Unit{});
        }
    } done{feed, mine};

    if (!feed->ticket || !feed->ticket->windowId) {
        feed->deferredCodes.unite(codes);
        mediaLog(QStringLiteral("refresh_deferred codes=") + QString::number(codes.size()));
        co_return;
    }
    try {
        auto& provider = KORV_INTERFACE_PROVIDER::instance();
        const int generation = feed->arrivalGeneration;
        const QString room = *feed->scope.room;
        auto chat = provider.getChatDataByRoomCode(room, false);
        if (!chat) co_return;
        bool unknown = false;
        for (const QString& code : codes) {
            const bool inRoom = std::any_of(chat->messages.begin(), chat->messages.end(),
                                            [&code](const ChatMessagePtr& m) { return m && m->msgcode == code; });
            const ChatMessagePtr pooled = provider.chatMessagePool().find(code);
            if (!inRoom && !(pooled && pooled->roomcode == room)) unknown = true;
        }
        if (unknown) {
            PoolUpdateOptions options;
            options.description = QStringLiteral("media_tool_arrival");
            QCoro::Task<QList<ChatMessagePtr>> pulling =
                mediaWithin<QList<ChatMessagePtr>>(updateChatMessagePool(feed->scope.account, options), std::chrono::seconds(45));
            co_await std::move(pulling);
            if (!_accessible(feed)) co_return;
            chat = provider.getChatDataByRoomCode(room, false);
            if (!chat) co_return;
        }
        const RoomMainPtr roomInfo = chat->getRoomInfo();
        const korv::TimePoint joined = roomInfo ? roomInfo->joiningdate - std::chrono::seconds(1) : korv::TimePoint{};
        QHash<QString, ChatMessagePtr> byCode;
        QList<ChatMessagePtr> all = chat->messages;
        all += provider.chatMessagePool().list();
        for (const ChatMessagePtr& m : all) {
            if (!m || m->roomcode != room) continue;
            if (m->isBlocked && m->usercode != feed->scope.account) continue;
            const korv::TimePoint at = korv::parseDateTime(QStringView(m->utctime)).value_or(korv::nowMicros());
            if (at < joined) continue;
            byCode.insert(m->msgcode, m);
        }
        QList<ChatMessagePtr> messages = byCode.values();
        const auto asNumber = [](const QString& c) {
            bool ok = false;
            const qint64 v = c.toLongLong(&ok);
            return ok ? v : 0;
        };
        std::stable_sort(messages.begin(), messages.end(), [&asNumber](const ChatMessagePtr& a, const ChatMessagePtr& b) {
            return asNumber(a->msgcode) > asNumber(b->msgcode);
        });
        co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().applyChatEventsToRoomMessages(room, messages);
        if (!_accessible(feed)) co_return;
        if (feed->arrivalGeneration != generation) {
            roomArrived(feed->scope.group.value_or(QString()), room);
            co_return;
        }
        // Deleted and protected messages leave the viewer.
        QList<ChatMessagePtr> shown;
        for (const ChatMessagePtr& m : messages) {
            if (!m->isDeleted && !m->protectedAt) shown << m;
        }
        const QList<Json> media = ChatMediaGallery::buildRoomMedia(shown, feed->scope.group.value_or(QString()));
        QList<MediaViewerItemPtr> next;
        for (int i = 0; i < media.size(); ++i)
            next << std::make_shared<const MediaViewerItem>(MediaViewerItem::fromViewer(media[i], i));
        QSet<QString> collected;
        for (const ChatMessagePtr& m : messages) collected.insert(m->msgcode);
        mediaRemoveCarried(feed, [&](const MediaViewerItemPtr& c) {
            if (collected.contains(c->msgcode())) return true;
            if (std::any_of(next.begin(), next.end(), [&c](const MediaViewerItemPtr& n) { return sameMediaSourceMessage(*c, *n); }))
                return true;
            return !_itemAllowed(feed, *c);
        });
        for (const auto& c : feed->carriedItems) {
            if (std::none_of(next.begin(), next.end(), [&c](const MediaViewerItemPtr& n) { return n->id() == c->id(); }))
                next << c;
        }
        _publishItems(feed, next);
    } catch (...) {
        mediaLog(QStringLiteral("refresh_failed type=") + mediaErrorType(std::current_exception()));
        korv::runDetached(
            [](FeedPtr f) -> QCoro::Task<void> { co_await _pushFeed(f, QStringLiteral("media.refreshFailed"), Json::object()); }(feed),
            "media refresh failed push");
    }
}

void MediaViewerWindowService::_publishItems(const FeedPtr& feed, QList<MediaViewerItemPtr> items) {
    if (!_accessible(feed)) return;
    std::stable_sort(items.begin(), items.end(), [](const MediaViewerItemPtr& a, const MediaViewerItemPtr& b) {
        return compareMediaViewerItems(a->map(), b->map()) < 0;
    });
    const auto text = [](const QList<MediaViewerItemPtr>& list) {
        Json arr = Json::array();
        for (const auto& i : list) arr.push_back(i->map());
        return arr.dump();
    };
    if (text(items) == text(feed->items)) return;
    Json diff = mediaViewerDiff(feed->items, items, feed->revision + 1);
    feed->items = items;
    ++feed->revision;
    mediaLog(QStringLiteral("refresh_applied items=") + QString::number(items.size()));
    if (diff.dump().size() >= media_viewer::kPageBytes) diff = Json{{"reload", true}, {"revision", feed->revision}};
    korv::runDetached(
        [](FeedPtr f, Json d) -> QCoro::Task<void> { co_await _pushFeed(f, QStringLiteral("media.diff"), std::move(d)); }(feed, std::move(diff)),
        "media diff push");
}

// ---- bridge actions ---------------------------------------------------------

QCoro::Task<Json> MediaViewerWindowService::_page(BridgeRequest request) {
    const FeedPtr feed = mediaRequestFeed(request);
    const Json& data = request.data;
    if (data.contains("revision") && !data["revision"].is_null() &&
        !(data["revision"].is_number_integer() && data["revision"].get<qint64>() == feed->revision))
        co_return Json{{"reload", true}};
    if (!data.contains("offset") || !data["offset"].is_number_integer()) throw MediaViewerFormatError("invalid_media_offset");
    Json page = mediaViewerPage(feed->items, data["offset"].get<qint64>(), feed->revision);
    page["showFileMenu"] = feed->showFileMenu;
    page["canJump"] = feed->scope.room.has_value();
    page["canInspect"] = hooks().isStaff ? hooks().isStaff() : false;
    co_return page;
}

QCoro::Task<Json> MediaViewerWindowService::_status(BridgeRequest request) {
    const FeedPtr feed = mediaRequestFeed(request);
    co_return Json{{"revision", feed->revision}};
}

QCoro::Task<Json> MediaViewerWindowService::_authorize(BridgeRequest request) {
    const FeedPtr feed = mediaRequestFeed(request);
    const MediaViewerItemPtr item = mediaFindItem(feed, mediaText(request.data, "id"));
    co_return Json{{"allowed", item && _itemAllowed(feed, *item)}};
}

QCoro::Task<Json> MediaViewerWindowService::_action(BridgeRequest request) {
    const FeedPtr feed = mediaRequestFeed(request);
    const Json& data = request.data;
    if (!data.contains("jobId") || !data["jobId"].is_string() ||
        QString::fromStdString(data["jobId"].get<std::string>()).size() > 128)
        throw MediaViewerFormatError("invalid_media_job");
    const QString jobId = QString::fromStdString(data["jobId"].get<std::string>());
    for (const auto& job : feed->jobs) {
        if (job.first == jobId) co_return Json{{"jobId", jobId.toStdString()}};
    }
    auto& state = mediaOwner();
    if (state.actionBusy) co_return Json{{"busy", true}};
    const QString operation = mediaText(data, "operation");
    static const QStringList operations{QStringLiteral("shareItem"), QStringLiteral("shareSketch"), QStringLiteral("jump"),
                                        QStringLiteral("info")};
    if (!data.contains("operation") || !data["operation"].is_string() || !operations.contains(operation))
        throw MediaViewerFormatError("invalid_media_action");
    state.actionBusy = true;
    feed->jobs.append({jobId, Json{{"state", "pending"}}});
    korv::runDetached(_perform(feed, request, jobId, operation), "media action");
    co_return Json{{"jobId", jobId.toStdString()}};
}

QCoro::Task<Json> MediaViewerWindowService::_job(BridgeRequest request) {
    const FeedPtr feed = mediaRequestFeed(request);
    const QString jobId = mediaText(request.data, "jobId");
    for (const auto& job : feed->jobs) {
        if (job.first == jobId) co_return job.second;
    }
    co_return Json{{"state", "missing"}};
}

std::variant<QString, QString> checkStagedSketch(const QString& path, const QString& bridgeTicket, const QString& tempDir) {
    const QFileInfo given(path);
    if (path.isEmpty() || !given.fileName().startsWith(media_staging::namePrefix(bridgeTicket)))
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("invalid_media_staged_path"));
    const QString dir = QFileInfo(tempDir).canonicalFilePath();
    const QString resolved = given.canonicalFilePath();
    const bool inside = !dir.isEmpty() && !resolved.isEmpty() && resolved.startsWith(dir + QLatin1Char('/'));
    // The staged file itself may not be a link: the owner opens what the window wrote.
    if (!inside || given.isSymLink() || QFileInfo(resolved).suffix().toLower() != QLatin1String("jpg") ||
        QFileInfo(resolved).size() > media_staging::kMaxStagedBytes || !QFileInfo(resolved).isFile())
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("invalid_media_staged_file"));
    return std::variant<QString, QString>(std::in_place_index<0>, resolved);
}

QCoro::Task<void> MediaViewerWindowService::_perform(FeedPtr feed, BridgeRequest request, QString jobId, QString operation) {
    bool success = false;
    QString stagedToRemove;
    try {
        if (hooks().raiseOwner) hooks().raiseOwner();
        FeedPtr current = mediaRequestFeed(request);
        MediaViewerItemPtr item = mediaRequestItem(current, request.data);
        QPointer<QWidget> context(hooks().navigatorContext ? hooks().navigatorContext() : nullptr);
        if (!context) context = current->ownerContext;
        if (!context) throw std::runtime_error("owner_route_unavailable");
        if (operation == QLatin1String("info")) {
            if (!hooks().isStaff || !hooks().isStaff()) throw std::runtime_error("media_info_not_allowed");
            std::optional<QString> cached;
            if (item->map().contains("cachedfile") && item->map()["cachedfile"].is_string()) cached = mediaText(item->map(), "cachedfile");
            std::optional<Json> analysis;
            if (item->map().contains("imageAnalysis")) analysis = item->map()["imageAnalysis"];
            if (hooks().showInfo) {
                QCoro::Task<void> showing = hooks().showInfo(context, cached, item->file(), analysis);
                co_await std::move(showing);
            }
            success = true;
        } else if (operation == QLatin1String("jump")) {
            if (!current->scope.room) throw std::runtime_error("not_room_media");
            if (hooks().jump) {
                QCoro::Task<void> jumping = hooks().jump(item->msgcode(), *current->scope.room);
                co_await std::move(jumping);
            }
            success = _accessible(current);
        } else {
            Json entry = Json::object();
            if (operation == QLatin1String("shareSketch")) {
                const auto checked = checkStagedSketch(mediaText(request.data, "path"), current->bridgeTicket,
                                                       media_staging::folder());
                if (checked.index() == 1) {
                    const QString given = mediaText(request.data, "path");
                    // A file of this window's staging is removed even when refused.
                    if (QFileInfo(given).fileName().startsWith(media_staging::namePrefix(current->bridgeTicket)) &&
                        QFileInfo(given).absolutePath() == media_staging::folder() && !QFileInfo(given).isSymLink())
                        QFile::remove(given);
                    throw std::runtime_error(std::get<1>(checked).toStdString());
                }
                stagedToRemove = std::get<0>(checked);
                entry = Json{{"path", stagedToRemove.toStdString()}, {"type", "image"}, {"mimeType", "image/jpeg"}, {"message", ""}};
            } else {
                std::optional<QString> path;
                if (media_staging::isProgramFile(item->file())) {
                    path = QFileInfo(item->file()).canonicalFilePath();
                } else if (media_staging::isServerUrl(item->file()) && hooks().cachedFile) {
                    QCoro::Task<std::optional<QString>> fetching = hooks().cachedFile(item->file());
                    path = co_await std::move(fetching);
                }
                if (!path) throw std::runtime_error("media_download_failed");
                const bool video = mediaText(item->map(), "content_type") == QLatin1String("VIDEO");
                entry = Json{{"path", path->toStdString()},
                             {"type", video ? "video" : "image"},
                             {"mimeType", video ? "video/mp4" : "image/jpeg"},
                             {"message", ""}};
            }
            current = mediaRequestFeed(request);
            item = mediaRequestItem(current, request.data);
            if (context) {
                const WindowTicketPtr ticket = request.ticket;
                const FeedPtr f = current;
                const MediaViewerItemPtr it = item;
                std::function<bool()> canContinue = [ticket, f, it] {
                    return WindowScopeRegistry::isLive(ticket) && _itemAllowed(f, *it);
                };
                if (hooks().share) {
                    QCoro::Task<bool> sharing = hooks().share(context, entry, canContinue);
                    success = co_await std::move(sharing);
                }
            }
        }
    } catch (...) {
        mediaLog(QStringLiteral("action_failed type=") + mediaErrorType(std::current_exception()));
        success = false;
    }
    if (!stagedToRemove.isEmpty()) QFile::remove(stagedToRemove);
    mediaOwner().actionBusy = false;
    for (auto& job : feed->jobs) {
        if (job.first == jobId) job.second = Json{{"state", "done"}, {"success", success}};
    }
    while (feed->jobs.size() > kMaxJobs) feed->jobs.removeFirst();
    if (_accessible(feed)) {
        QCoro::Task<int> pushing =
            _pushFeed(feed, QStringLiteral("action.result"), Json{{"jobId", jobId.toStdString()}, {"success", success}});
        co_await std::move(pushing);
    }
}

MediaViewerWindowService::FeedPtr MediaViewerWindowService::feedForTesting(const QString& key) { return feedByKey(key); }
QList<MediaViewerWindowService::FeedPtr> MediaViewerWindowService::feedsForTesting() { return mediaOwner().feeds; }

void MediaViewerWindowService::resetForTesting() {
    auto& state = mediaOwner();
    state.feeds.clear();
    if (state.queue) state.queue->clear();
    if (state.pruneTimer) state.pruneTimer->stop();
    state.pruning = false;
    state.actionBusy = false;
}
