// One slice of the global chat-event sync: the store's state is pinned when
// the request leaves, and arriving rows that would undo a protection or
// deletion that came in meanwhile are dropped and hold the watermark back.
#include <algorithm>

#include "common/debug_log.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/message_pool.h"

namespace chat_event_slice_detail {

QString rowCode(const korv::Json& row) {
    const auto it = row.find("CHAT_NO");
    if (it == row.end()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

QString rowKind(const korv::Json& row) {
    const auto it = row.find("EVENT_TYPE");
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

std::optional<qint64> rowNumber(const korv::Json& row) {
    const auto it = row.find("NO");
    if (it == row.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// The event's index in the filtered list, carried through the row helpers.
constexpr const char* kIndexKey = "\x01index";

int rowIndex(const korv::Json& row) {
    return row.at(kIndexKey).get<int>();
}

bool isProtectOrDelete(const QString& kind) {
    return kind == QLatin1String("P") || kind == QLatin1String("D");
}

}  // namespace chat_event_slice_detail

QHash<QString, PoolEntryMark> CHAT_EVENT_INTERFACE_PROVIDER::slicePoolMarks() const {
    QHash<QString, PoolEntryMark> out;
    for (const ChatEvent& e : chatEventPool)
        out.insert(e.chatNo, PoolEntryMark{e.no, e.eventType, e.insertDate, e.newMessage});
    return out;
}

QHash<QString, std::optional<korv::TimePoint>>
CHAT_EVENT_INTERFACE_PROVIDER::_protectedAtOfProtectedEntries() const {
    QSet<QString> codes;
    for (const ChatEvent& e : chatEventPool) {
        if (chat_event_slice_detail::isProtectOrDelete(e.eventType)) codes.insert(e.chatNo);
    }
    QHash<QString, std::optional<korv::TimePoint>> out;
    const MessagePool& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
    for (const QString& code : std::as_const(codes)) {
        if (const ChatMessagePtr m = pool.find(code)) out.insert(code, m->protectedAt);
    }
    return out;
}

QSet<QString> CHAT_EVENT_INTERFACE_PROVIDER::_messagesSignalledSinceSliceStart() const {
    QSet<QString> out;
    const MessagePool& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
    for (auto it = protectedAtAtSliceStart.cbegin(); it != protectedAtAtSliceStart.cend(); ++it) {
        const ChatMessagePtr m = pool.find(it.key());
        if (m && *it != m->protectedAt) out.insert(it.key());
    }
    return out;
}

void CHAT_EVENT_INTERFACE_PROVIDER::_pinSliceStart() {
    // Run synchronously right before the slice request leaves.
    watermarkHold.reset();
    sliceStartMarks = slicePoolMarks();
    signalCountAtSliceStart = signalCount;
    protectedAtAtSliceStart = _protectedAtOfProtectedEntries();
}

std::optional<korv::TimePoint> CHAT_EVENT_INTERFACE_PROVIDER::_takeWatermarkHold() {
    const std::optional<korv::TimePoint> hold = watermarkHold;
    watermarkHold.reset();
    return hold;
}

CHAT_EVENT_INTERFACE_PROVIDER::SliceFilterResult CHAT_EVENT_INTERFACE_PROVIDER::filterSliceEvents(
    const QList<ChatEvent>& events, const QHash<QString, PoolEntryMark>& pinned, bool signalArrived,
    const QSet<QString>& signalled) const {
    namespace d = chat_event_slice_detail;
    QList<korv::Json> rows;
    rows.reserve(events.size());
    for (int i = 0; i < events.size(); ++i) {
        korv::Json row = events[i].toJson();
        row[d::kIndexKey] = i;
        rows << std::move(row);
    }
    QHash<QString, qint64> heldNumbers;
    for (const ChatEvent& e : chatEventPool) {
        if (e.no) heldNumbers.insert(e.chatNo, *e.no);
    }
    const QList<korv::Json> newer =
        dropOlderServerRows(rows, heldNumbers, d::rowCode, d::rowNumber);
    const QHash<QString, PoolEntryMark> marks = slicePoolMarks();
    const SplitRows split =
        dropRowsBehindInFlightProtection(newer, pinned, d::rowCode, d::rowNumber, marks,
                                         signalArrived, signalled, d::rowKind);
    SliceFilterResult out;
    for (const korv::Json& row : split.kept) {
        const ChatEvent& e = events[d::rowIndex(row)];
        const auto mark = marks.constFind(e.chatNo);
        const std::optional<PoolEntryMark> markNow =
            mark == marks.cend() ? std::nullopt : std::optional<PoolEntryMark>(*mark);
        (confirmsSyntheticOnly(markNow, e.newMessage, e.eventType) ? out.confirmations
                                                                   : out.toStore)
            << e;
    }
    for (const korv::Json& row : split.dropped) {
        const korv::TimePoint at = events[d::rowIndex(row)].insertDate;
        if (!out.earliestDropped || at < *out.earliestDropped) out.earliestDropped = at;
    }
    if (split.kept.size() != events.size()) {
        qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화 — 옛 서버 행 ") +
                            QString::number(rows.size() - newer.size()) +
                            QStringLiteral("건 · 요청 중 도착한 격리·삭제를 뒤집을 행 ") +
                            QString::number(split.dropped.size()) + QStringLiteral("건 버림"));
    }
    return out;
}

QCoro::Task<bool> CHAT_EVENT_INTERFACE_PROVIDER::_storeGlobalSliceRows(QList<korv::Json> rows,
                                                                       ChatSyncScope scope) {
    QList<ChatEvent> events;
    for (const korv::Json& row : std::as_const(rows)) {
        try {
            events << ChatEvent::fromJson(row);
        } catch (const std::exception& e) {
            qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화 — 해석할 수 없는 행 건너뜀: ") +
                                QString::fromUtf8(e.what()));
        }
    }
    if (!_scopeStillCurrentNow(scope)) co_return false;
    const bool signalArrived = signalCountAtSliceStart < signalCount;
    const QSet<QString> signalled =
        signalArrived ? _messagesSignalledSinceSliceStart() : QSet<QString>();
    const SliceFilterResult filtered =
        filterSliceEvents(events, sliceStartMarks, signalArrived, signalled);
    if (filtered.toStore.isEmpty()) {
        watermarkHold = filtered.earliestDropped;
        co_return true;
    }
    updateOrAdd(filtered.toStore);
    storedInRun += static_cast<int>(filtered.toStore.size());
    const bool written =
        co_await recordChatEvents(filtered.toStore, QStringLiteral("getAllChatEvents 조각"));
    watermarkHold = written ? filtered.earliestDropped : std::nullopt;
    co_return written;
}
