#pragma once
// The owner side of the desktop media viewer: the window that asked for the
// viewer keeps, per viewer window, the room's ordered media list with a
// revision and the window's ticket, keeps it in step with the chat data
// (pushing differences), and answers the viewer window's requests (pages,
// status, permission, actions that need this window's session and screens).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "platform/async.h"
#include "services/media_viewer/media_viewer_item.h"
#include "services/multi_window/window_bridge.h"
#include "services/multi_window/window_scope_registry.h"

// The window title: "{room} · Media", or "Media" without a room title.
QString mediaViewerWindowTitle(const std::optional<QString>& roomTitle);

// Per-key trailing-edge debounce of refresh requests; a key never refreshes
// twice at once, and codes that arrive during a run trigger another one.
class MediaViewerRefreshQueue {
public:
    using Refresh = std::function<QCoro::Task<void>(QString key, QSet<QString> codes)>;
    explicit MediaViewerRefreshQueue(Refresh refresh, korv::Micros delay = std::chrono::milliseconds(200));
    ~MediaViewerRefreshQueue();
    void add(const QString& key, const QString& messageCode = QString());
    void remove(const QString& key);
    void clear();

private:
    void schedule(const QString& key);
    void flush(const QString& key);
    Refresh _refresh;
    korv::Micros _delay;
    QHash<QString, QSet<QString>> _pending;
    QHash<QString, korv::TimerId> _timers;
    QSet<QString> _running;
    std::unique_ptr<QObject> _context;
};

namespace media_viewer_detail {

struct MediaFeed {
    QString key;
    WindowScope scope;
    QPointer<QWidget> ownerContext;
    bool showFileMenu = false;
    QList<MediaViewerItemPtr> items;
    qint64 revision = 0;
    QString bridgeTicket;
    WindowTicketPtr ticket;
    std::optional<QString> title;
    QSet<QString> deferredCodes;
    korv::SignalPtr refreshInFlight;
    int arrivalGeneration = 0;
    QList<MediaViewerItemPtr> carriedItems;  // unique ids, in arrival order
    QList<QPair<QString, korv::Json>> jobs;  // oldest first
};
using MediaFeedPtr = std::shared_ptr<MediaFeed>;

}  // namespace media_viewer_detail

class MediaViewerWindowService {
public:
    using Feed = media_viewer_detail::MediaFeed;
    using FeedPtr = media_viewer_detail::MediaFeedPtr;

    // Hooks to the owner window's screens and platform; the program installs
    // the real ones, tests replace them.
    struct Hooks {
        std::function<QCoro::Task<void>(QWidget* context, QString text)> alert;
        std::function<QCoro::Task<bool>(QWidget* context, korv::Json entry, std::function<bool()> canContinue)> share;
        std::function<QCoro::Task<void>(QString msgCode, QString roomCode)> jump;
        std::function<QCoro::Task<void>(QWidget* context, std::optional<QString> cachedFile, std::optional<QString> url,
                                        std::optional<korv::Json> analysis)>
            showInfo;
        std::function<QCoro::Task<std::optional<QString>>(QString url)> cachedFile;
        std::function<void()> raiseOwner;
        std::function<bool()> isDark;
        std::function<QWidget*()> navigatorContext;
        std::function<bool()> isStaff;
    };
    static Hooks& hooks();

    // Registers the bridge actions; once per non-tool window.
    static void install();
    // True when handled (window opened or focused, or nothing left to do);
    // false: the caller shows the in-app viewer. Throws MediaViewerFormatError
    // for an item that cannot cross to the viewer window.
    static QCoro::Task<bool> open(QWidget* context, QList<korv::Json> items, std::optional<QString> groupCode,
                                  std::optional<QString> roomCode, int initialIndex, bool showFileMenu);
    static void roomArrived(const QString& groupCode, const QString& roomCode, const QString& messageCode = QString());
    static void messageChanged(const korv::Json& data);
    static QCoro::Task<void> roomInformationChanged();
    static QCoro::Task<void> appLanguageChanged();

    // ---- shared with the actions
    static bool _accessible(const FeedPtr& feed);
    static bool _itemAllowed(const FeedPtr& feed, const MediaViewerItem& item);
    static QCoro::Task<int> _pushFeed(FeedPtr feed, QString event, korv::Json data);
    static void _discardFeed(const FeedPtr& feed);
    static QCoro::Task<void> _pruneFeeds();
    static QCoro::Task<void> _refresh(QString key, QSet<QString> codes);
    static void _publishItems(const FeedPtr& feed, QList<MediaViewerItemPtr> items);

    // ---- bridge handlers
    static QCoro::Task<korv::Json> _page(BridgeRequest request);
    static QCoro::Task<korv::Json> _status(BridgeRequest request);
    static QCoro::Task<korv::Json> _authorize(BridgeRequest request);
    static QCoro::Task<korv::Json> _action(BridgeRequest request);
    static QCoro::Task<korv::Json> _job(BridgeRequest request);

    static FeedPtr feedForTesting(const QString& key);
    static QList<FeedPtr> feedsForTesting();
    static void resetForTesting();

private:
    static QCoro::Task<void> _perform(FeedPtr feed, BridgeRequest request, QString jobId, QString operation);
    static QCoro::Task<void> _updateWindowTitle(FeedPtr feed);
    static QString _windowTitle(const FeedPtr& feed);
};

// The staged sketch checks: the base name names this window's ticket, the
// file lies inside the temporary folder (links resolved), ends ".jpg" and is
// at most 64 MiB. The resolved path, or the error code.
std::variant<QString, QString> checkStagedSketch(const QString& path, const QString& bridgeTicket,
                                                 const QString& tempDir);
