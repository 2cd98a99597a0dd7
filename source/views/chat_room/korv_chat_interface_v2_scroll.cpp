// Following the list on screen, older pages, the wheel pull refresh, the
// scroll to the newest message and the jumps to a message.
#include <cmath>

#include <QTimer>

#include <QWidget>

#include "common/debug_log.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "views/chat_room/korv_chat_interface_v2_state.h"
#include "views/chat_room/room_tasks.h"


namespace chat_room_screen::scroll_detail {

constexpr int kOlderLead = 70;
constexpr int kAnimateMs = 333;
constexpr int kFarRows = 60;

using chat_room_tasks::bound;
using chat_room_tasks::unitOf;

}  // namespace chat_room_screen::scroll_detail

namespace sd = chat_room_screen::scroll_detail;

void KorvChatInterfaceV2State::attachList(chat_room_screen::RoomListScroller* scroller) { _itemScrollController = scroller; }

void KorvChatInterfaceV2State::detachList(chat_room_screen::RoomListScroller* scroller) {
    if (_itemScrollController == scroller) _itemScrollController = nullptr;
}

void KorvChatInterfaceV2State::_onScroll() {
    if (!mounted() || !_itemScrollController) return;
    const auto positions = _itemScrollController->itemPositions();
    if (positions.isEmpty()) return;
    int lowest = positions.first().index, highest = lowest;
    for (const auto& p : positions) {
        lowest = std::min(lowest, p.index);
        highest = std::max(highest, p.index);
    }
    const bool away = lowest > 3;
    if (away != _awayFromBottom) {
        _awayFromBottom = away;
        _rebuild();
    }
    _maybeLoadOlder(highest);
}

void KorvChatInterfaceV2State::_maybeLoadOlder(std::optional<int> highest) {
    if (!mounted()) return;
    if (!highest) {
        if (!_itemScrollController) return;
        const auto positions = _itemScrollController->itemPositions();
        if (positions.isEmpty()) return;
        int h = positions.first().index;
        for (const auto& p : positions) h = std::max(h, p.index);
        highest = h;
    }
    const int n = int(_listController->messages().size());
    const auto boundary = _listController->holeBoundaryIndex();
    if (_listController->loadingOlder()) return;
    const bool nearHole = boundary && *highest >= *boundary - sd::kOlderLead;
    const bool nearTop = _listController->hasMoreOlder() && *highest >= n - sd::kOlderLead;
    if (!nearHole && !nearTop) return;
    korv::runDetached(
        [](KorvChatInterfaceV2State* self) -> QCoro::Task<void> {
            const bool added = co_await sd::bound(self, self->_listController->loadOlder());
            if (!added || !self->mounted() || self->_listController->lastOlderAdded() <= 0) co_return;
            self->_afterFrame([self] { self->_maybeLoadOlder(); });
        }(this),
        "CIF_V2 older page");
}

void KorvChatInterfaceV2State::onListWheel(double dy) {
    if (!mounted() || _pullRefreshing) return;
    bool newestOnScreen = false;
    if (_itemScrollController)
        for (const auto& p : _itemScrollController->itemPositions()) newestOnScreen |= p.index == 0;
    auto& clock = korv::Clock::instance();
    if (newestOnScreen && dy < 0) {
        _pullDistance += std::abs(dy);
        if (_pullDistance >= 60) {
            _pullDistance = 0;
            korv::runDetached(_onPullUpRefresh(), "CIF_V2 pull refresh");
        }
        if (_pullTimer) clock.cancel(*_pullTimer);
        _pullTimer = clock.schedule(std::chrono::milliseconds(500), this, [this] {
            _pullTimer.reset();
            _pullDistance = 0;
        });
        return;
    }
    _pullDistance = 0;
}

QCoro::Task<void> KorvChatInterfaceV2State::_onPullUpRefresh() {
    if (_pullRefreshing || !_itemScrollController) co_return;
    bool newestOnScreen = false;
    for (const auto& p : _itemScrollController->itemPositions()) newestOnScreen |= p.index == 0;
    if (!newestOnScreen) co_return;
    _pullRefreshing = true;
    _rebuild();
    try {
        co_await sd::bound(this, sd::unitOf(_listController->refreshNow()));
    } catch (...) {
        if (mounted()) {
            _pullRefreshing = false;
            _rebuild();
        }
        throw;
    }
    if (!mounted()) co_return;
    _pullRefreshing = false;
    _rebuild();
}

void KorvChatInterfaceV2State::_scrollToBottom(bool withHaptic) {
    Q_UNUSED(withHaptic)  // the desktop gives no haptic feedback
    if (_itemScrollController) _itemScrollController->animateTo(0, 0.0, sd::kAnimateMs);
    if (_listController) _listController->clearTinyBubble();
}

void KorvChatInterfaceV2State::_highlight(const QString& code) {
    _highlightCode = code;
    Q_EMIT highlightChanged();
    korv::Clock::instance().schedule(std::chrono::milliseconds(700), this, [this, code] {
        if (mounted() && _highlightCode == code) {
            _highlightCode.reset();
            Q_EMIT highlightChanged();
        }
        if (_bundleJumpTarget == code) _bundleJumpTarget.reset();
    });
}

QCoro::Task<void> KorvChatInterfaceV2State::_scrollToMessage(QString code) {
    const int gen = ++_jumpSeq;
    _bundleJumpTarget = code;
    if (mounted()) _rebuild();
    const auto indexOf = [this, code]() { return sd::bound(this, _listController->ensureLoadedAndIndexOf(code)); };
    auto idx = co_await indexOf();
    if (_jumpSeq != gen) co_return;
    if (!idx) {
        qaivDebugPrint(QStringLiteral("[CIF_V2][JUMP] not-found 토스트 — msgCode:") + code + QStringLiteral(" gen:") +
                       QString::number(gen) + QLatin1Char('/') + QString::number(_jumpSeq));
        co_return;
    }
    if (!mounted() || !_itemScrollController) co_return;
    for (const auto& p : _itemScrollController->itemPositions()) {
        if (p.index == *idx && p.leading >= 0 && p.trailing <= 1) {
            _highlight(code);
            co_return;
        }
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        idx = co_await indexOf();
        if (_jumpSeq != gen || !idx || !mounted() || !_itemScrollController) co_return;
        const auto positions = _itemScrollController->itemPositions();
        std::optional<int> nearest;
        for (const auto& p : positions)
            if (!nearest || std::abs(p.index - *idx) < std::abs(*nearest - *idx)) nearest = p.index;
        const bool far = !nearest || std::abs(*nearest - *idx) > sd::kFarRows;
        const double alignment = *idx > 3 ? 0.3 : 0.0;
        if (far || attempt >= 3) {
            _itemScrollController->jumpTo(*idx, alignment);
        } else {
            _itemScrollController->animateTo(*idx, alignment, sd::kAnimateMs);
        }
        co_await korv::sleepFor(this, std::chrono::milliseconds(420));
        if (_jumpSeq != gen || !mounted()) co_return;
        idx = co_await indexOf();
        if (_jumpSeq != gen || !idx || !mounted() || !_itemScrollController) co_return;
        bool landed = false;
        for (const auto& p : _itemScrollController->itemPositions())
            landed |= p.index == *idx && p.trailing > 0 && p.leading < 1;
        qaivDebugPrint(QStringLiteral("[CIF_V2][JUMP] scroll attempt=") + QString::number(attempt + 1) +
                       QStringLiteral(" idx=") + QString::number(*idx) + QStringLiteral(" landed=") +
                       (landed ? QStringLiteral("true") : QStringLiteral("false")));
        if (landed) break;
    }
    _highlight(code);
}

QCoro::Task<void> KorvChatInterfaceV2State::_jumpFromOutside(QString code) {
    const bool hasRoute = bool(roomRouteIsTop);
    const bool top = hasRoute && roomRouteIsTop();
    qaivDebugPrint(QStringLiteral("[CIF_V2][JUMP] from-outside msg=") + code + QStringLiteral(" route=") +
                   (hasRoute ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" current=") +
                   (hasRoute ? (top ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")));
    if (hasRoute && !top) {
        if (boxResponseLeaveGuard) {
            const bool mayLeave = co_await sd::bound(this, boxResponseLeaveGuard());
            if (!mayLeave) {
                qaivDebugPrint(QStringLiteral("[CIF_V2][JUMP] 작성 중 이탈 거부 — 점프 중단"));
                co_return;
            }
        }
        int pops = 0;
        while (popOverlayAboveRoom && !roomRouteIsTop() && pops < 12) {
            const bool popped = co_await sd::bound(this, popOverlayAboveRoom());
            if (!popped) break;
            ++pops;
        }
        qaivDebugPrint(QStringLiteral("[CIF_V2][JUMP] 오버레이 pop=") + QString::number(pops) +
                       QStringLiteral(", 방 최상단=") + (roomRouteIsTop() ? QStringLiteral("true") : QStringLiteral("false")));
        if (pops > 0) {
            co_await korv::sleepFor(this, std::chrono::milliseconds(400));
            if (!mounted()) co_return;
        }
    }
    co_await _scrollToMessage(code);
}

QCoro::Task<void> KorvChatInterfaceV2State::_scrollToEntryUnread() {
    if (!mounted()) co_return;
    const int unread = _listController->entryUnreadCount();
    const QString lastRead = _listController->entryLastRead();
    if (unread <= 4 || lastRead.isEmpty() || lastRead == QLatin1String("0")) co_return;
    const int pages = unread >= 1020 ? 0 : std::min(20, int(std::ceil(unread / 50.0)) + 2);
    const auto idx = co_await sd::bound(this, _listController->ensureLoadedAndIndexOf(lastRead, pages));
    if (idx && mounted() && _itemScrollController) _itemScrollController->jumpTo(*idx, 0.2);
}

void KorvChatInterfaceV2State::_keepViewportOnHoleFill() {
    const auto fill = _listController ? _listController->holeFill() : std::nullopt;
    if (!fill || !mounted() || !_itemScrollController) return;
    const auto positions = _itemScrollController->itemPositions();
    if (positions.isEmpty()) return;
    chat_room_screen::ItemPosition lowest = positions.first();
    for (const auto& p : positions)
        if (p.index < lowest.index) lowest = p;
    if (lowest.index < fill->index) return;
    const int target = lowest.index + int(fill->count);
    const double alignment = lowest.leading;
    _afterFrame([this, target, alignment] {
        if (_itemScrollController) _itemScrollController->jumpTo(target, alignment);
    });
}

QCoro::Task<void> KorvChatInterfaceV2State::_ensureAllLoadedThen(std::function<QCoro::Task<void>()> action) {
    if (_listController->hasMoreOlder()) korv::runDetached(_listController->loadAllForSearch(), "CIF_V2 load all");
    if (!mounted()) co_return;
    co_await sd::bound(this, sd::unitOf(action()));
}
