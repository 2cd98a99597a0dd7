#include "library_widgets/bubbles/box/box_bubble_state.h"

#include <algorithm>

#include "common/debug_log.h"
#include "common/room_group_context.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "models/box_status/box_status_resolver.h"
#include "models/room_main.h"
#include "platform/async.h"

namespace bubbles::box {

namespace box_state_detail {

constexpr std::chrono::seconds kResponsesFresh{60};

QString loginUserCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

bool isKnownType(const QString& type) {
    return type == QLatin1String("BOXMESSAGE") || type == QLatin1String("FORM_BOXMESSAGE") ||
           type == QLatin1String("RCV_BOXMESSAGE") || type == QLatin1String("RCV_FORM_BOXMESSAGE");
}

bool isFormType(const QString& type) {
    return type == QLatin1String("FORM_BOXMESSAGE") || type == QLatin1String("RCV_FORM_BOXMESSAGE");
}

void logHarmlessFailure(const QString& boxcode, const QString& what) {
    qaivDebugBOX(QStringLiteral("말풍선 응답 조회 실패(무해): ") + what, boxcode);
}

}  // namespace box_state_detail

using namespace box_state_detail;

BoxBubbleState::BoxBubbleState(ChatBubbleData data, QObject* parent) : QObject(parent), _data(std::move(data)) {
    loadBox();
}

const QStringList& BoxBubbleState::defaultTabs() {
    static const QStringList tabs = korv_localization::getLocalizedLabels(
        {QStringLiteral("public_chatlist"), QStringLiteral("personal_chatlist"), QStringLiteral("friend")});
    return tabs;
}

std::chrono::seconds BoxBubbleState::refetchDelay(int failCount) {
    const int doublings = std::clamp(failCount - 1, 0, 3);
    return std::min(std::chrono::seconds(15 << doublings), std::chrono::seconds(120));
}

QString BoxBubbleState::normalisedType(const QString& type) {
    if (isKnownType(type)) return type;
    return type.contains(QLatin1String("FORM")) ? QStringLiteral("FORM_BOXMESSAGE") : QStringLiteral("BOXMESSAGE");
}

std::optional<BoxResponseFacts> BoxBubbleState::selectPriorityResponse(const QList<BoxResponseFacts>& responses) {
    QList<BoxResponseFacts> live;
    for (const auto& r : responses)
        if (r.del_yn != QLatin1String("Y") && !r.rescode.contains(QLatin1String("temporary"))) live << r;
    if (live.isEmpty()) return std::nullopt;
    std::stable_sort(live.begin(), live.end(), [](const BoxResponseFacts& a, const BoxResponseFacts& b) {
        return a.rescode.toLongLong() < b.rescode.toLongLong();
    });
    for (const auto& r : live)
        if (r.status != QLatin1String("DONE")) return r;
    return live.last();
}

QString BoxBubbleState::roomGroupCode() {
    if (!_roomGroupCode) {
        const auto room = KORV_INTERFACE_PROVIDER::instance().getRoomInfofromRoomCode(_data.roomcode);
        _roomGroupCode = room ? room_group_context::roomGroupCodeOf(*room)
                              : KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode;
    }
    return *_roomGroupCode;
}

// --- Loading ---------------------------------------------------------------------------

void BoxBubbleState::loadBox() {
    const QString code = boxcode();
    if (code.isEmpty()) return;
    BoxBubbleSink& sink = BoxBubbleSink::instance();
    const QList<BoxFacts> pooled = sink.pooledBoxes(code);
    if (!pooled.isEmpty()) {
        _box = pooled.first();
        _box->type = normalisedType(_box->type);
        _thumbnailUrl = sink.canvasThumbnail(*_box);
        _loaded = true;
        refreshResponsesQuietly(*_box, QStringLiteral("newBubble.lazyLoad"), _box->responseList.isEmpty());
    } else {
        korv::runDetached(fetchBoxFromServer(true), "BoxBubbleState.fetchBox");
    }

    const QString me = loginUserCode();
    const QList<BoxResponseFacts> responses = sink.pooledResponses(code, me);
    if (!responses.isEmpty()) {
        QList<BoxResponseFacts> mine;
        for (const auto& r : responses)
            if (r.usercode == me) mine << r;
        _response = selectPriorityResponse(mine);
        if (!_response) _response = responses.first();
        if (auto copy = sink.copiedParent(*_response)) {
            _box = std::move(*copy);
            _thumbnailUrl = _responseThumbnailUrl = sink.canvasThumbnail(*_box);
            _loaded = true;
        }
        if (_box) _box->type = normalisedType(_box->type);
    }
    // A form never shows the received card.
    if (_response && _box && isFormType(_box->type)) _response.reset();
    setupTabsAndPublisher();
    if (_box) {
        _loaded = true;
        if (_box->hasApproval) _box->approvalInfo = BoxBubbleSink::instance().approvalInfo(*_box);
    }
}

void BoxBubbleState::setupTabsAndPublisher() {
    if (!_box) return;
    const QString me = loginUserCode();
    _isPublisher = _box->usercode == me;
    _tabs.clear();
    const QStringList roomTypes = BoxBubbleSink::instance().receiverRoomTypes(*_box);
    if (roomTypes.contains(QStringLiteral("1"))) _tabs << korv_localization::getLocalizedLabel(QStringLiteral("public_chatlist"));
    if (roomTypes.contains(QStringLiteral("2"))) _tabs << korv_localization::getLocalizedLabel(QStringLiteral("personal_chatlist"));
    if (!_box->receiverUserCodes.isEmpty()) {
        _tabs << korv_localization::getLocalizedLabel(QStringLiteral("friend"));
        if (!_isPublisher) _isPublisher = _box->receiverUserCodes.contains(me);
    }
    if (!_tabs.isEmpty() || !_box->receiverUserCodes.isEmpty()) return;

    // No recorded recipients: rebuilt from the responses.
    const QList<BoxResponseFacts> all = BoxBubbleSink::instance().pooledResponses(_box->boxcode, QString());
    if (!all.isEmpty()) {
        _box->responseList = all;
        _box->approvalInfo.reset();
        deriveRecipients(all);
        _tabs << korv_localization::getLocalizedLabel(QStringLiteral("friend"));
        return;
    }
    const BoxFacts box = *_box;
    const QPointer<BoxBubbleState> self(this);
    korv::runDetached(
        [](QPointer<BoxBubbleState> self, BoxFacts box) -> QCoro::Task<void> {
            try {
                auto pending = korv::startDetached(BoxBubbleSink::instance().refreshResponses(
                    box, QStringLiteral("BoxMessageBubble.tabFallback"), kResponsesFresh, true));
                const QList<BoxResponseFacts> fetched = co_await pending->wait(self.data());
                if (!self) co_return;
                BoxBubbleSink::instance().addResponsesToPool(fetched);
                if (self->_box && self->_box->boxcode == box.boxcode) {
                    self->_box->responseList = fetched;
                    self->deriveRecipients(fetched);
                }
                self->_tabs << korv_localization::getLocalizedLabel(QStringLiteral("friend"));
                self->notify();
            } catch (const std::exception& e) {
                logHarmlessFailure(box.boxcode, QString::fromUtf8(e.what()));
            }
        }(self, box),
        "BoxBubbleState.tabFallback");
}

void BoxBubbleState::deriveRecipients(const QList<BoxResponseFacts>& responses) {
    if (!_box) return;
    QStringList codes;
    for (const auto& r : responses)
        if (!codes.contains(r.usercode)) codes << r.usercode;
    _box->receiverUserCodes = codes;
}

void BoxBubbleState::refreshResponsesQuietly(const BoxFacts& box, const QString& label, bool replaceAll) {
    const QPointer<BoxBubbleState> self(this);
    korv::runDetached(
        [](QPointer<BoxBubbleState> self, BoxFacts box, QString label, bool replaceAll) -> QCoro::Task<void> {
            try {
                auto pending = korv::startDetached(
                    BoxBubbleSink::instance().refreshResponses(box, label, kResponsesFresh, replaceAll));
                const QList<BoxResponseFacts> fresh = co_await pending->wait(self.data());
                if (!self) co_return;
                if (self->_box && self->_box->boxcode == box.boxcode) self->_box->responseList = fresh;
                self->notify();
            } catch (const std::exception& e) {
                logHarmlessFailure(box.boxcode, QString::fromUtf8(e.what()));
            }
        }(self, box, label, replaceAll),
        "BoxBubbleState.refreshResponses");
}

QCoro::Task<void> BoxBubbleState::fetchBoxFromServer(bool background) {
    const QString code = boxcode();
    _fetching = true;
    _fetchFailed = false;
    auto pending = korv::startDetached(
        BoxBubbleSink::instance().fetchBox(code, roomGroupCode(), _data.usercode, background));
    const BoxLookupAnswer answer = co_await pending->wait(this);
    if (answer.outcome == BoxLookupAnswer::Outcome::noAnswer) {
        _fetching = false;
        _fetchFailed = true;
        _lastFailedAt = korv::steadyNow();
        ++_failCount;
        notify();
        co_return;
    }
    _failCount = 0;
    _fetching = false;
    if (answer.outcome == BoxLookupAnswer::Outcome::live && answer.box && answer.box->del_yn == QLatin1String("N")) {
        refreshResponsesQuietly(*answer.box, QStringLiteral("newBubble.serverFetch"), true);
        BoxBubbleSink::instance().addToPool(*answer.box);
        adopt(*answer.box);
    }
    notify();
}

void BoxBubbleState::adopt(BoxFacts box) {
    box.type = normalisedType(box.type);
    _thumbnailUrl = BoxBubbleSink::instance().canvasThumbnail(box);
    _box = std::move(box);
    _loaded = true;
    _fetchFailed = false;
}

void BoxBubbleState::forgetBox() {
    _loaded = false;
    _box.reset();
    _response.reset();
    _thumbnailUrl.reset();
    _responseThumbnailUrl.reset();
}

// --- Drawing -----------------------------------------------------------------------------

bool BoxBubbleState::beforeDraw() {
    const QString code = boxcode();
    if (code.isEmpty()) return false;
    const Shown before = shown();
    if (_loaded) {
        const QList<BoxFacts> pooled = BoxBubbleSink::instance().pooledBoxes(code);
        if (pooled.isEmpty() || pooled.first().del_yn == QLatin1String("Y")) forgetBox();
    }
    if (!_loaded && !_fetching && !_deletedOnServer) {
        const QList<BoxFacts> pooled = BoxBubbleSink::instance().pooledBoxes(code);
        if (!pooled.isEmpty() && pooled.first().del_yn == QLatin1String("N")) adopt(pooled.first());
    }
    if (_fetchFailed && !_fetching && !_retryPosted) {
        const korv::SteadyPoint now = korv::steadyNow();
        if (!_lastFailedAt || now - *_lastFailedAt >= refetchDelay(_failCount)) {
            _lastFailedAt = now;
            _retryPosted = true;
            // After the current frame, and only while still failed.
            const QPointer<BoxBubbleState> self(this);
            korv::postMicrotask([self] {
                if (!self) return;
                self->_retryPosted = false;
                if (!self->_fetchFailed || self->_fetching) return;
                korv::runDetached(self->fetchBoxFromServer(true), "BoxBubbleState.retry");
                self->notify();
            });
        }
    }
    return shown() != before;
}

BoxBubbleState::Shown BoxBubbleState::shown() const {
    if (!_data.box || boxcode().isEmpty()) return Shown::noReference;
    if (_fetching) return Shown::loading;
    if (_fetchFailed) return Shown::failed;
    if (_loaded && _box) {
        if (_response && _box->type != QLatin1String("BOXMESSAGE") && !isFormType(_box->type))
            return Shown::receivedCard;
        return Shown::sentCard;
    }
    return Shown::gone;
}

std::optional<BoxBubbleState::Gauge> BoxBubbleState::gauge() const {
    if (!_box || _box->typeHas("FORM")) return std::nullopt;
    const auto progress = box_status_resolver::BoxProgress::of(*_box);
    const bool hasContents = _box->hasContentItems();
    const int total = progress.receiverCount;
    const bool complete = hasContents ? (progress.doneCount == total && total != 0)
                                      : (progress.unreadCount == 0 && total != 0);
    bool closed = false;
    if (_box->typeHas("BOXMESSAGE")) {
        if (_box->hasApproval && _box->approvalInfo) {
            closed = _box->approvalInfo->isApprovalFinished();
        } else {
            static const QStringList kClosed{QStringLiteral("DONE"), QStringLiteral("CLOSED"), QStringLiteral("LOCKED"),
                                             QStringLiteral("HIDDEN")};
            closed = kClosed.contains(_box->status);
        }
    }
    if (complete || total == 0 || closed || _box->responseList.isEmpty()) return std::nullopt;
    return Gauge{total, hasContents ? progress.doneCount : total, progress.unreadCount};
}

// --- Opening -------------------------------------------------------------------------------

void BoxBubbleState::retryNow() {
    if (!_fetchFailed || _fetching || boxcode().isEmpty()) return;
    _failCount = 0;
    korv::runDetached(fetchBoxFromServer(false), "BoxBubbleState.retryNow");
    notify();
}

QCoro::Task<bool> BoxBubbleState::isTargetBoxDeleted() {
    const QString code = _response && !_response->boxcode.isEmpty() ? _response->boxcode
                         : _box                                      ? _box->boxcode
                                                                     : QString();
    if (code.isEmpty()) co_return false;
    try {
        auto pending = korv::startDetached(
            BoxBubbleSink::instance().lookupBeforeOpen(code, roomGroupCode(), _data.usercode));
        const BoxLookupAnswer answer = co_await pending->wait(this);
        if (answer.outcome == BoxLookupAnswer::Outcome::noAnswer) {
            qaivDebugBOX(QStringLiteral("open-guard: no server answer, allow open"), code);
            co_return false;
        }
        const bool gone = answer.outcome == BoxLookupAnswer::Outcome::gone ||
                          (answer.box && answer.box->del_yn == QLatin1String("Y"));
        if (gone) qaivDebugBOX(QStringLiteral("open-guard: target box deleted/missing"), code);
        co_return gone;
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("open-guard: getBoxByCode error, allow open ") + QString::fromUtf8(e.what()), code);
        co_return false;
    }
}

QCoro::Task<bool> BoxBubbleState::passDeletedGuard(QWidget* context) {
    const QPointer<QWidget> view(context);
    const bool deleted = co_await isTargetBoxDeleted();
    if (!deleted) co_return true;
    if (view) {
        auto alert = korv::startDetached([](QPointer<QWidget> view) -> QCoro::Task<int> {
            co_await lib_korv_ui::showKorvAdaptiveAlert(view.data(), QStringLiteral("notification"), QString(),
                                                        QStringLiteral("box_deleted_open_blocked"));
            co_return 0;
        }(view));
        co_await alert->wait(this);
    }
    // The guard's verdict is kept: the pool may still hold the box as live.
    _deletedOnServer = true;
    forgetBox();
    notify();
    co_return false;
}

BoxOpenRequest BoxBubbleState::requestFor(ChatBoxOpenMode mode, std::optional<BoxResponseFacts> response) const {
    BoxOpenRequest request;
    request.mode = mode;
    request.box = *_box;
    if (mode == ChatBoxOpenMode::response) request.response = std::move(response);
    request.roomcode = _data.roomcode;
    request.tabs = _tabs.isEmpty() ? defaultTabs() : _tabs;
    request.isPublisher = _isPublisher;
    return request;
}

QCoro::Task<bool> BoxBubbleState::openGroupChatBox(QWidget* context, ChatBoxOpenMode mode,
                                                   std::optional<BoxResponseFacts> response) {
    auto pending = korv::startDetached(BoxBubbleSink::instance().openInGroupWindow(context, requestFor(mode, response)));
    const bool handled = co_await pending->wait(this);
    co_return handled;
}

QCoro::Task<void> BoxBubbleState::openInPlace(QWidget* context, ChatBoxOpenMode mode,
                                              std::optional<BoxResponseFacts> response) {
    auto pending = korv::startDetached(BoxBubbleSink::instance().openBoxView(context, requestFor(mode, response)));
    const bool shown = co_await pending->wait(this);
    if (shown) co_await afterViewClosed();
}

QCoro::Task<void> BoxBubbleState::afterViewClosed() {
    BoxBubbleSink::instance().resetBoxInteraction();
    auto pending = korv::startDetached(BoxBubbleSink::instance().updateBoxPool(roomGroupCode(), loginUserCode()));
    const QList<BoxFacts> brought = co_await pending->wait(this);
    if (!brought.isEmpty()) notify();
}

QCoro::Task<bool> BoxBubbleState::mayOpen(QWidget* context) {
    const QPointer<QWidget> view(context);
    const bool notDeleted = co_await passDeletedGuard(context);
    co_return notDeleted && view && _box && BoxBubbleSink::instance().allowBoxWorkspace(view.data(), *_box) && view;
}

QCoro::Task<void> BoxBubbleState::openFromCard(QWidget* context) {
    if (_opening || !_box) co_return;
    _opening = true;
    const QPointer<QWidget> view(context);
    if (co_await mayOpen(context)) {
        BoxBubbleSink& sink = BoxBubbleSink::instance();
        const bool windowFlag = sink.canOpenInGroupWindow();
        if (!windowFlag) sink.resetBoxInteraction();
        const QString me = loginUserCode();
        const bool formFromOther = _box->typeHas("FORM") && _box->usercode != me;
        bool responseMode = _response && !_box->hasApproval && !formFromOther;
        std::optional<BoxResponseFacts> used = _response;
        if (!responseMode && !_response) {
            auto fetched = korv::startDetached(sink.fetchResponses(*_box, QStringLiteral("BoxMessageBubble.onTap")));
            const QList<BoxResponseFacts> all = co_await fetched->wait(this);
            if (_box) _box->responseList = all;
            QList<BoxResponseFacts> mine;
            for (const auto& r : sink.pooledResponses(boxcode(), me))
                if (r.usercode == me) mine << r;
            if (!mine.isEmpty()) {
                used = selectPriorityResponse(mine);
                if (!used) used = mine.first();
                if (_box && !_box->hasApproval && !formFromOther) {
                    sink.copiedParent(*used);
                    responseMode = true;
                }
            }
        }
        if (view && _box) {
            const ChatBoxOpenMode mode =
                responseMode && used ? ChatBoxOpenMode::response : ChatBoxOpenMode::check;
            bool handled = false;
            if (windowFlag) handled = co_await openGroupChatBox(view.data(), mode, used);
            if (!handled) {
                sink.resetBoxInteraction();
                if (view && _box) co_await openInPlace(view.data(), mode, used);
            }
        }
    }
    _opening = false;
}

QCoro::Task<void> BoxBubbleState::openFromGauge(QWidget* context) {
    if (_opening || !_box) co_return;
    _opening = true;
    const QPointer<QWidget> view(context);
    if (co_await mayOpen(context)) {
        bool handled = false;
        if (BoxBubbleSink::instance().canOpenInGroupWindow())
            handled = co_await openGroupChatBox(view.data(), ChatBoxOpenMode::check, std::nullopt);
        if (!handled) {
            BoxBubbleSink::instance().resetBoxInteraction();
            if (view && _box) co_await openInPlace(view.data(), ChatBoxOpenMode::check, std::nullopt);
        }
    }
    _opening = false;
}

}  // namespace bubbles::box
