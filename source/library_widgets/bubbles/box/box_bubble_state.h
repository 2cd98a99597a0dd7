#pragma once
// The state of one box message bubble: it finds the box (pool, the signed-in
// user's own response, or the server), retries unanswered lookups with a
// back-off checked at drawing time (no timers), and opens the box on a tap.
// Widget-free; the row builder reads it and lays the row out again on
// changed(). One state lives per message code while the message is listed.
#include <chrono>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "library_widgets/bubbles/box/box_bubble_sink.h"
#include "services/chat_bubble/chat_bubble_data.h"

namespace bubbles::box {

class BoxBubbleState : public QObject {
    Q_OBJECT
public:
    // What the bubble shows, first match wins.
    enum class Shown { noReference, loading, failed, receivedCard, sentCard, gone };
    struct Gauge {
        int total = 0;
        int finished = 0;
        int unread = 0;
    };

    // Runs the first load at once.
    explicit BoxBubbleState(ChatBubbleData data, QObject* parent = nullptr);

    // A newer model of the same message: kept for drawing, nothing reloads.
    void setData(ChatBubbleData data) { _data = std::move(data); }
    const ChatBubbleData& data() const { return _data; }
    QString boxcode() const { return _data.box ? _data.box->boxcode : QString(); }

    // Every drawing: forgets a box the pool lost or deleted, adopts a live
    // pooled one, and starts a background retry once its delay has passed.
    // True when what the bubble shows changed.
    bool beforeDraw();
    void notifyChanged() { notify(); }
    Shown shown() const;
    // The status gauge of a held sent box, or none.
    std::optional<Gauge> gauge() const;

    const std::optional<BoxFacts>& box() const { return _box; }
    const std::optional<BoxResponseFacts>& response() const { return _response; }
    std::optional<QString> thumbnailUrl() const { return _thumbnailUrl; }
    std::optional<QString> responseThumbnailUrl() const { return _responseThumbnailUrl; }
    bool fetching() const { return _fetching; }
    bool fetchFailed() const { return _fetchFailed; }
    int failCount() const { return _failCount; }
    bool opening() const { return _opening; }
    bool isPublisher() const { return _isPublisher; }
    const QStringList& tabs() const { return _tabs; }
    // The labels of "public_chatlist", "personal_chatlist" and "friend".
    static const QStringList& defaultTabs();
    QString roomGroupCode();

    // 15 s after the first failure, doubling per further one, at most 120 s.
    static std::chrono::seconds refetchDelay(int failCount);
    // A type the bubble does not know becomes "FORM_BOXMESSAGE" when it
    // contains "FORM", else "BOXMESSAGE".
    static QString normalisedType(const QString& type);
    // model_box_response::selectPriorityResponse: among live, confirmed
    // responses by numeric code, the first not "DONE", else the last.
    static std::optional<BoxResponseFacts> selectPriorityResponse(const QList<BoxResponseFacts>& responses);

    // A tap on the failed indicator: a foreground lookup now.
    void retryNow();
    // A tap on the card or on its gauge.
    QCoro::Task<void> openFromCard(QWidget* context);
    QCoro::Task<void> openFromGauge(QWidget* context);

Q_SIGNALS:
    void changed();

private:
    void loadBox();
    void setupTabsAndPublisher();
    void deriveRecipients(const QList<BoxResponseFacts>& responses);
    void adopt(BoxFacts box);
    void forgetBox();
    void refreshResponsesQuietly(const BoxFacts& box, const QString& label, bool replaceAll);
    QCoro::Task<void> fetchBoxFromServer(bool background);
    QCoro::Task<bool> isTargetBoxDeleted();
    // Hands the box to the group box window; true when it took the request.
    QCoro::Task<bool> openGroupChatBox(QWidget* context, ChatBoxOpenMode mode, std::optional<BoxResponseFacts> response);
    QCoro::Task<void> openInPlace(QWidget* context, ChatBoxOpenMode mode, std::optional<BoxResponseFacts> response);
    QCoro::Task<void> afterViewClosed();
    // The deleted guard of both opens: true when the open may go on.
    QCoro::Task<bool> passDeletedGuard(QWidget* context);
    // The deleted guard passed, the workspace allows the box and the view is still there.
    QCoro::Task<bool> mayOpen(QWidget* context);
    BoxOpenRequest requestFor(ChatBoxOpenMode mode, std::optional<BoxResponseFacts> response) const;
    void notify() { Q_EMIT changed(); }

    ChatBubbleData _data;
    std::optional<BoxFacts> _box;
    std::optional<BoxResponseFacts> _response;
    std::optional<QString> _thumbnailUrl;
    std::optional<QString> _responseThumbnailUrl;
    bool _loaded = false;
    bool _fetching = false;
    bool _fetchFailed = false;
    std::optional<korv::SteadyPoint> _lastFailedAt;
    int _failCount = 0;
    bool _opening = false;
    bool _retryPosted = false;
    // The open guard found the box gone on the server: the placeholder stays
    // even while the pool still holds the box as live.
    bool _deletedOnServer = false;
    bool _isPublisher = false;
    QStringList _tabs;
    std::optional<QString> _roomGroupCode;
};

}  // namespace bubbles::box
