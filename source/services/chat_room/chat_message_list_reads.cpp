// Read marks the open room reports and takes in, the entry last-read marker,
// in-room search matches and the personal-data results taken from the pool.
#include <algorithm>

#include <QPointer>

#include "common/cho_hangul.h"
#include "common/debug_log.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "platform/net_errors.h"
#include "services/chat_room/chat_message_list_controller.h"

namespace jr = korv::json;
using namespace chat_room;

namespace chat_room_reads_detail {

// The members' marks of a read-report answer: the first entry's "members".
QList<korv::Json> membersOfAnswer(const korv::Json& answer) {
    QList<korv::Json> out;
    if (!answer.is_array() || answer.empty()) return out;
    const korv::Json* members = jr::member(answer.front(), "members");
    if (!members || !members->is_array()) return out;
    for (const korv::Json& m : *members) out << m;
    return out;
}

void recountBadges(const RoomMain& room, const QString& description) {
    auto& badges = Badgeprovider::instance();
    if (KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode == QLatin1String("0")) {
        badges.notifyListeners();
        return;
    }
    badges.updateBddgeCount(description);
}

QString normalizedLower(const QString& text) { return text.toLower().normalized(QString::NormalizationForm_C); }

}  // namespace chat_room_reads_detail

using namespace chat_room_reads_detail;

QString ChatMessageListController::_localNewestReadCode() const {
    const QString me = _myCode();
    const auto& driver = _driver();
    for (auto it = driver.crbegin(); it != driver.crend(); ++it) {
        const ChatMessage& m = **it;
        if (m.msgcode.contains(QLatin1String("temporary_code"))) continue;
        if (m.isBlocked && m.usercode != me) continue;
        return m.msgcode;
    }
    return _room()->lastRead;
}

QCoro::Task<void> ChatMessageListController::recomputeUnreadCounts(QString reason, bool readOnly) {
    if (_disposed) co_return;
    if (!readOnly && current() != this) co_return;
    if (_unreadRunning) {
        _unreadPending = true;
        _pendingReadOnly = _pendingReadOnly.has_value() ? (*_pendingReadOnly && readOnly) : readOnly;
        co_return;
    }
    _unreadRunning = true;
    co_await _runUnreadRecompute(reason, readOnly);
    // A destroyed controller never resumes here; a disposed one stops.
    _unreadRunning = false;
    if (_unreadPending && !_disposed) {
        _unreadPending = false;
        const bool nextReadOnly = _pendingReadOnly.value_or(readOnly);
        _pendingReadOnly.reset();
        korv::runDetached(recomputeUnreadCounts(reason + QStringLiteral(":trailing"), nextReadOnly),
                          "CIF_V2 unread trailing");
    }
}

QCoro::Task<void> ChatMessageListController::_runUnreadRecompute(QString reason, bool readOnly) {
    try {
        const auto room = _room();
        QList<korv::Json> marks;
        if (readOnly) {
            marks = co_await _bound(KORV_INTERFACE_PROVIDER::instance().getRoomMemberReadsReadOnly(room->roomcode));
        } else {
            const korv::Json answer = co_await _bound(room->getAndSetChatLastRead(_localNewestReadCode()));
            if (_disposed) co_return;
            marks = membersOfAnswer(answer);
            _chatData->clearServerUnreads();
            recountBadges(*room, QStringLiteral("CIF_V2.recomputeUnreadCounts(%1)").arg(reason));
            if (!_disposed) Q_EMIT KORV_INTERFACE_PROVIDER::instance().changed();
        }
        if (!_disposed && !marks.isEmpty()) _ingestMemberReads(marks);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] 읽음수 재계산 실패(무해): ") + korv::errorText(std::current_exception()));
    }
}

void ChatMessageListController::_ingestMemberReads(const QList<korv::Json>& reads) {
    if (_disposed || reads.isEmpty()) return;
    _room()->ingestMemberReads(reads);
    _rebuildFromDriver();
}

void ChatMessageListController::removeSelfFromUnreadersUpTo(qint64 msgCode) {
    if (_disposed || msgCode < 0) return;
    korv::Json mark = korv::Json::object();
    mark["usercode"] = _myCode().toStdString();
    mark["lastread"] = QString::number(msgCode).toStdString();
    _ingestMemberReads({mark});
}

QCoro::Task<void> ChatMessageListController::_markRoomReadOnEntry() {
    if (_markedReadOnEntry || _disposed) co_return;
    _markedReadOnEntry = true;
    co_await recomputeUnreadCounts(QStringLiteral("entry"));
}

void ChatMessageListController::_flushReadOnLeave() {
    try {
        const auto room = _room();
        const QString newest = _localNewestReadCode();
        const qint64 newestCode = jr::parseInt(QStringView(newest)).value_or(0);
        const qint64 lastRead = jr::parseInt(QStringView(room->lastRead)).value_or(0);
        if (newestCode <= lastRead) return;
        // Runs after the controller is gone: it holds the room and the chat data only.
        auto report = [](std::shared_ptr<RoomMain> room, std::shared_ptr<KorvChatData> chat,
                         QString code) -> QCoro::Task<void> {
            try {
                co_await room->getAndSetChatLastRead(code);
                chat->clearServerUnreads();
                if (KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode != QLatin1String("0")) {
                    Badgeprovider::instance().updateBddgeCount(QStringLiteral("CIF_V2.dispose(flush-read)"));
                }
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[CIF_V2] dispose flush-read 실패(무해): ") +
                               korv::errorText(std::current_exception()));
            }
        };
        korv::runDetached(report(room, _chatData, newest), "CIF_V2 flush read");
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] _flushReadOnLeave 예외(무해): ") +
                       korv::errorText(std::current_exception()));
    }
}

void ChatMessageListController::_computeLastReadMarker() {
    if (_lastReadMarkerDone || _disposed) return;
    if (!_entryLastRead.isEmpty() && _entryLastRead != QLatin1String("0") && _entryUnreadCount >= 5) {
        const auto& driver = _driver();
        const auto it = std::find_if(driver.begin(), driver.end(),
                                     [&](const ChatMessagePtr& m) { return m->msgcode == _entryLastRead; });
        if (it == driver.end()) return;
        _lastReadMarkerCode = (*it)->msgcode;
    }
    _lastReadMarkerDone = true;
}

// ---------------------------------------------------------------- search

void ChatMessageListController::_recomputeSearchMatches() {
    _searchMatchCodes.clear();
    _searchMatches.clear();
    const QString keyword = _searchQuery.trimmed();
    if (keyword.isEmpty()) return;
    QStringList tokens;
    for (const QString& part : keyword.split(QLatin1Char(' '))) {
        if (!part.trimmed().isEmpty()) tokens << normalizedLower(part.trimmed());
    }
    if (tokens.isEmpty()) return;
    const QString group = _room()->groupcode;
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    for (const auto& m : _messages) {
        if (m->isDeleted) continue;
        QString text;
        if (const auto user = provider.PickUserFromPool(group, m->usercode, true)) text = user->userName;
        text += QLatin1Char(' ') + m->message() + QLatin1Char(' ') + m->searching_table;
        if (!m->piiSearchTokens) m->piiSearchTokens = m->_computePiiSearchTokens();
        if (!m->piiSearchTokens->isEmpty()) text += QLatin1Char(' ') + *m->piiSearchTokens;
        text = normalizedLower(text);
        const CHO_HANGUL initials({text});
        const bool all = std::all_of(tokens.begin(), tokens.end(), [&](const QString& token) {
            return text.contains(token) || !initials.events2(token).isEmpty();
        });
        if (all && !_searchMatchCodes.contains(m->msgcode)) {
            _searchMatchCodes.insert(m->msgcode);
            _searchMatches << m->msgcode;
        }
    }
}

void ChatMessageListController::setSearchQuery(const QString& keyword) {
    if (_disposed || keyword == _searchQuery) return;
    _searchQuery = keyword;
    _recomputeSearchMatches();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- personal data

void ChatMessageListController::syncPiiFromGlobalPool() {
    if (_disposed) return;
    QHash<QString, ChatMessagePtr> pooled;
    for (const auto& m : KORV_INTERFACE_PROVIDER::instance().chatMessagePool().roomMessages(roomCode())) {
        pooled.insert(m->msgcode, m);
    }
    int piiUpdates = 0, ocrUpdates = 0;
    for (const auto& m : _driver()) {
        const ChatMessagePtr p = pooled.value(m->msgcode);
        if (!p || p == m) continue;
        if (m->containsPii != p->containsPii || m->piiScore != p->piiScore || m->piiVersion != p->piiVersion ||
            m->piiContextDetected != p->piiContextDetected || m->piiContextData != p->piiContextData) {
            m->containsPii = p->containsPii;
            m->piiScore = p->piiScore;
            m->piiVersion = p->piiVersion;
            m->piiContextDetected = p->piiContextDetected;
            m->piiContextData = p->piiContextData;
            m->_invalidatePiiSearchTokens();
            ++piiUpdates;
        }
        bool injected = false;
        const qsizetype n = std::min(m->msgAttachmentImages.size(), p->msgAttachmentImages.size());
        for (qsizetype i = 0; i < n; ++i) {
            const auto analysis = ChatMessage::extractImageAnalysis(p->msgAttachmentImages[i]);
            if (!analysis || ChatMessage::extractImageAnalysis(m->msgAttachmentImages[i])) continue;
            ChatMessage::injectImageAnalysis(m->msgAttachmentImages[i], *analysis);
            injected = true;
            ++ocrUpdates;
        }
        if (injected) m->piiVersion.reset();
    }
    if (piiUpdates + ocrUpdates > 0) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] PII 동기화: %1건 / OCR %2건 → 리스트 재파생").arg(piiUpdates).arg(ocrUpdates));
    }
    _rebuildFromDriver();
}

void ChatMessageListController::_schedulePiiCatchUp() {
    if (_disposed) return;
    auto& clock = korv::Clock::instance();
    if (_piiCatchUpTimer) clock.cancel(*_piiCatchUpTimer);
    // The personal-data catch-up scan of the room is not built yet: the timer
    // only keeps the one-scan-per-quiet-spell pace for when it is.
    _piiCatchUpTimer = clock.schedule(std::chrono::milliseconds(1500), this, [this] { _piiCatchUpTimer.reset(); });
}
