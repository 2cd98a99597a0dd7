#include "models/message_pool_sync.h"

#include <QElapsedTimer>

#include "common/debug_log.h"
#include "models/models_p.h"
#include "platform/net_errors.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/chat_events_sync.h"
#include "lib_data/chat_sync/message_sync_cursor.h"
#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/chat_sync/tiered_fill.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/chat_sync_scope.h"
#include "models/message_pool.h"
#include "models/room_hole.h"
#include "models/room_pages.h"
#include "services/pii_masking/pii_context_detector.h"

using Messages = QList<ChatMessagePtr>;
using UpdateCompleter = korv::Completer<Messages>;

namespace {

std::shared_ptr<UpdateCompleter>& running() {
    static std::shared_ptr<UpdateCompleter> r;
    return r;
}

ChatBoxRefresh& boxRefresh() {
    static ChatBoxRefresh r;
    return r;
}

using models_detail::provider;
using models_detail::log;
QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

bool namesBox(const ChatMessage& m) {
    return m.boxcode && !m.boxcode->isEmpty() && *m.boxcode != QLatin1String("0") &&
           *m.boxcode != QLatin1String("null");
}

qint64 highestPoolCode() {
    qint64 highest = 0;
    for (const ChatMessagePtr& m : provider().chatMessagePool().list()) {
        if (isTemporaryMessageCode(m->msgcode)) continue;
        highest = std::max(highest, msgCodeInt(*m));
    }
    return highest;
}

QStringList poolCodeList() {
    QStringList codes;
    const auto& list = provider().chatMessagePool().list();
    codes.reserve(list.size());
    for (const ChatMessagePtr& m : list) codes << m->msgcode;
    return codes;
}

// The run may write only while the account and the local data it began with
// are still there.
struct RunFence {
    QString user;
    qint64 epoch = 0;
    bool holds() const { return epoch == localDataEpoch() && user == provider().loginUserInfo().userCode; }
};

struct Outcome {
    Messages fetched;
    bool alreadyRecorded = false;
    bool alreadyRecordedFailed = false;
    bool requestOk = false;
    std::optional<QString> cursor;
    bool allowLower = false;
    std::optional<bool> repairPending;
    QList<QPair<QString, CodeGap>> holes;
    std::optional<RoomActivity> roomTimes;
    bool more = false;
    bool ended = false;  // the answer was dropped: nothing more happens
};

QCoro::Task<void> allRoomsRequest(const QString& user, const PoolSyncDecision& d,
                                  const std::optional<ChatSyncScope>& scope, bool storedCursor, Outcome& out) {
    QHash<QString, qint64> localRoomMax;
    if (d.migration) {
        for (const ChatMessagePtr& m : provider().chatMessagePool().list()) {
            if (isTemporaryMessageCode(m->msgcode)) continue;
            bool ok = false;
            const qint64 c = m->msgcode.toLongLong(&ok);
            if (!ok) continue;
            qint64& slot = localRoomMax[m->roomcode];
            slot = std::max(slot, c);
        }
    }
    if (scope && d.unseeded) {
        co_await chatSyncCursorStore().write(*scope, co_await currentLoginChatSyncScope(), SyncCursorState::unseeded);
    }
    QElapsedTimer timer;
    timer.start();
    try {
        if (d.login) {
            provider().setProcessingLabel(label("chat_loading_messages_c2"));
        } else {
            log(QStringLiteral("chatCode:0 → initMessagesByRoom 폴백"));
        }
        const ChatSyncPage answer = co_await ChatRemote::instance().initMessagesByRoom(user, d.limit);
        out.requestOk = answer.status.isOk();
        bool stillCurrent = true;
        if (scope) stillCurrent = co_await chatSyncScopeStillCurrent(*scope);
        if (!stillCurrent) {
            log(QStringLiteral("모든 방 요청 응답 버림 — 그사이 계정·로컬 데이터가 바뀜"));
            out.ended = true;
            co_return;
        }
        if (d.login) provider().setProcessingLabel(label("chat_checking_messages"));
        const qint64 ms = timer.elapsed();
        log(QStringLiteral("initMessagesByRoom") + (d.login ? QString() : QStringLiteral("(fallback)")) +
            QStringLiteral(": fetched ") + QString::number(answer.messages.size()) + QStringLiteral(" messages from ") +
            QString::fromStdString(answer.roomCount.dump()) + QStringLiteral(" rooms (방당 ") +
            QString::number(d.limit) + QStringLiteral(", ") + (out.requestOk ? QStringLiteral("성공") : QStringLiteral("실패")) +
            QLatin1Char(' ') + QString::number(ms) + QStringLiteral("ms)"));
        if (d.login) {
            Messages ordered;
            for (Messages group : chatMessageGroupByRoomCode(answer.messages)) {
                std::stable_sort(group.begin(), group.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
                    return msgCodeInt(*a) > msgCodeInt(*b);
                });
                ordered += group;
            }
            out.alreadyRecorded = true;
            out.fetched = ordered;
            if (!ordered.isEmpty()) {
                const bool recorded =
                    co_await recordMessegeInPlace(out.fetched, QStringLiteral("initMessagesByRoom"), true);
                log(QStringLiteral("initMessagesByRoom: 레코드 완료 ") + QString::number(out.fetched.size()) +
                    QStringLiteral("건 (방별 최근 것부터, PII deferred)"));
                if (!recorded) out.alreadyRecordedFailed = true;
            }
        } else {
            out.fetched = answer.messages;
        }
        QStringList codes;
        for (const ChatMessagePtr& m : answer.messages) codes << m->msgcode;
        if (out.requestOk && scope) {
            const QString seed = seedSyncCursorFromInit(codes);
            if (d.migration && d.migratedSeed) {
                const qint64 cursor =
                    std::min(syncCodeValue(*d.migratedSeed).value_or(0), syncCodeValue(seed).value_or(0));
                out.cursor = QString::number(cursor);
                QList<QPair<QString, qint64>> serverNewest;
                QHash<QString, qsizetype> at;
                for (const ChatMessagePtr& m : answer.messages) {
                    const qint64 c = msgCodeInt(*m);
                    const auto it = at.constFind(m->roomcode);
                    if (it == at.cend()) {
                        at.insert(m->roomcode, serverNewest.size());
                        serverNewest.append({m->roomcode, c});
                    } else {
                        serverNewest[*it].second = std::max(serverNewest[*it].second, c);
                    }
                }
                qint64 localMax = 0;
                for (qint64 v : std::as_const(localRoomMax)) localMax = std::max(localMax, v);
                out.holes = migrationHoles(localMax, localRoomMax, *out.cursor, serverNewest);
                out.allowLower = true;
                out.repairPending = false;
            } else {
                out.cursor = seed;
                out.allowLower = d.reacquire;
            }
        } else if (!out.requestOk && scope && d.migration && d.migratedSeed && !storedCursor) {
            out.cursor = *d.migratedSeed;
            out.allowLower = false;
            out.repairPending = true;
        }
        if (out.requestOk && d.limit == 1 && !d.migration) {
            RoomActivity times;
            QHash<QString, qsizetype> at;
            for (const ChatMessagePtr& m : answer.messages) {
                const auto it = at.constFind(m->roomcode);
                if (it == at.cend()) {
                    at.insert(m->roomcode, times.size());
                    times.append({m->roomcode, m->insertDate});
                } else if (!times[*it].second || m->insertDate > *times[*it].second) {
                    times[*it].second = m->insertDate;
                }
            }
            out.roomTimes = times;
        }
    } catch (...) {
        log(QStringLiteral("initMessagesByRoom: error - ") + korv::errorText(std::current_exception()));
        out.roomTimes.reset();
    }
    shouldRunEventSyncAfterInit(std::chrono::milliseconds(timer.elapsed()), out.requestOk);
}

QCoro::Task<void> incrementalPass(const QString& user, const PoolSyncDecision& d,
                                  const std::optional<ChatSyncScope>& scope, Outcome& out) {
    try {
        std::function<QCoro::Task<SyncPage<ChatMessagePtr>>(QString)> fetchPage =
            [user](QString code) -> QCoro::Task<SyncPage<ChatMessagePtr>> {
            const ChatSyncPage answer = co_await ChatRemote::instance().syncMessages(code, user, std::nullopt);
            SyncPage<ChatMessagePtr> page;
            page.messages = answer.messages;
            page.hasMore = answer.hasMore;
            page.lastChatCode = answer.lastChatCode.isEmpty() ? code : answer.lastChatCode;
            page.failed = answer.failed();
            co_return page;
        };
        const SyncPassResult<ChatMessagePtr> pass = co_await runIncrementalSyncPass(d.base, fetchPage, d.req);
        bool stillCurrent = true;
        if (scope) stillCurrent = co_await chatSyncScopeStillCurrent(*scope);
        if (!stillCurrent) {
            log(QStringLiteral("증분 동기화 응답 버림 — 그사이 계정·로컬 데이터가 바뀜"));
            out.ended = true;
            co_return;
        }
        out.fetched = pass.rows;
        out.more = pass.more;
        if (!(pass.failed && pass.pages < 2)) out.cursor = pass.cursor;
        log(QStringLiteral("syncMessages: fetched ") + QString::number(pass.rows.size()) + QStringLiteral(" messages in ") +
            QString::number(pass.pages) + QStringLiteral("쪽 (기준점 ") + d.base + QStringLiteral(" → ") + pass.cursor +
            QStringLiteral(", 요청 ") + d.req + (pass.failed ? QStringLiteral(", 실패로 멈춤") : QString()) +
            (pass.more ? QStringLiteral(", 남음 — 곧바로 이어 받음") : QString()) + QLatin1Char(')'));
    } catch (...) {
        log(QStringLiteral("syncMessages: error - ") + korv::errorText(std::current_exception()));
        out.fetched.clear();
    }
}

QCoro::Task<void> legacySync(const QString& user, const PoolSyncDecision& d, Outcome& out) {
    try {
        const ChatSyncPage answer = co_await ChatRemote::instance().syncMessages(d.req, user, _findLatestUpdatedAt());
        out.fetched = answer.messages;
        log(QStringLiteral("syncMessages: fetched ") + QString::number(answer.messages.size()) +
            QStringLiteral(" messages, hasMore: ") + (answer.hasMore ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (...) {
        log(QStringLiteral("syncMessages: error - ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> startFill(ChatSyncScope scope, std::optional<RoomActivity> times) {
    if (times) {
        try {
            co_await loginTieredFill().createPlan(scope, *times);
            co_await loginTieredFill().resume();
        } catch (...) {
            log(QStringLiteral("2차 채우기 시작 실패(무해): ") + korv::errorText(std::current_exception()));
        }
        co_return;
    }
    try {
        co_await loginTieredFill().resume();
    } catch (...) {
        log(QStringLiteral("2차 채우기 이어 가기 실패(무해): ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> runBoxRefresh(Messages messages, QString user) {
    try {
        co_await boxRefresh()(std::move(messages), std::move(user));
    } catch (...) {
        log(QStringLiteral("updateChatMessagePool 박스 갱신 실패(무해): ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<Messages> runUpdate(QString user, PoolUpdateOptions o) {
    const RunFence fence{user, localDataEpoch()};
    MessagePool& pool = provider().chatMessagePool();

    QString localCursor;
    if (o.isLaunchTime || pool.isEmpty()) {
        localCursor = co_await loadChatMessagesFromLocalDB(o.gap);
    } else {
        localCursor = syncCursorAtGap(pool.syncCursorCodes(), o.gap);
    }
    if (o.isLoginTime) provider().setProcessingLabel(label("chat_checking_messages"));

    const std::optional<ChatSyncScope> scope = co_await currentChatSyncScope(user);
    MessageSyncCursorStore& store = chatSyncCursorStore();
    const std::optional<StoredSyncCursor> stored = scope ? store.readFor(*scope) : std::nullopt;
    std::optional<qint64> clamp;
    if (scope && stored && stored->state == SyncCursorState::seeded && store.takeLaunchClamp(*scope)) {
        clamp = highestPoolCode();
    }
    const korv::TimePoint now = korv::nowMicros();
    PoolSyncInputs in;
    in.allRoomsInitAllowed = !scope || store.allRoomsInitAllowed(*scope, now);
    in.scoped = scope.has_value();
    in.gap = o.gap;
    in.incrementalAllowed = !scope || store.incrementalAllowed(*scope, now);
    in.isLaunchTime = o.isLaunchTime;
    in.isLoginTime = o.isLoginTime;
    in.launchClamp = clamp;
    in.legacyCursor = localCursor;
    if (scope && !stored) in.poolCodes = poolCodeList();
    in.storeDurable = chatSyncKeyValueDurable();
    in.stored = stored;
    in.tieredInit = scope.has_value();
    const PoolSyncDecision d = decidePoolSync(in);
    log(QStringLiteral("updateChatMessagePool(") + o.description + QStringLiteral(") ") + d.toString());

    if (d.clampedTo && scope) {
        co_await store.write(*scope, co_await currentLoginChatSyncScope(), SyncCursorState::seeded, *d.clampedTo, true);
        log(QStringLiteral("증분 동기화 기준점을 로컬 DB 최대 ") + *d.clampedTo + QStringLiteral(" 로 낮춤 (저장 ") +
            (stored ? stored->code : QStringLiteral("0")) +
            QStringLiteral(" — 받은 행 저장이 실패했던 구간을 다시 받는다)"));
    }

    Outcome out;
    if (d.kind == PoolSyncKind::allRoomsInit) {
        co_await allRoomsRequest(user, d, scope, stored.has_value(), out);
    } else if (d.kind == PoolSyncKind::incremental && !d.legacy) {
        co_await incrementalPass(user, d, scope, out);
    } else if (d.kind == PoolSyncKind::incremental) {
        co_await legacySync(user, d, out);
    } else {
        log(QStringLiteral("메시지 풀 갱신 생략: 증분 동기화 기준점이 아직 없고 모든 방 요청은 쉬는 중(또는 저장소를 아직 못 읽어 "
                           "이행 판정을 미룸) — 방 진입 첫 쪽·소켓은 그대로 채운다"));
    }
    if (out.ended) co_return Messages{};
    // A logout or account switch while the answer was on its way: nothing of
    // it is written (the fetches above check their scope; this covers the
    // unscoped runs and the waits since).
    if (!fence.holds()) co_return Messages{};

    Messages& fetched = out.fetched;
    if (!o.isLoginTime && !o.isLaunchTime) {
        for (const ChatMessagePtr& m : std::as_const(fetched)) m->checkPii();
        if (!fetched.isEmpty()) {
            const Messages changed = PiiContextDetector::instance().analyzeBatch(fetched);
            if (!changed.isEmpty()) co_await recordMessege(changed, QStringLiteral("pii_context_recv"));
        }
    }
    bool recorded = !out.alreadyRecordedFailed;
    if (!fetched.isEmpty() && !out.alreadyRecorded) {
        if (!fence.holds()) co_return Messages{};
        const bool loginTime = !d.migration && o.isLoginTime;
        recorded = co_await recordMessegeInPlace(fetched, QStringLiteral("syncMessages()"), loginTime);
    }
    if (d.kind == PoolSyncKind::allRoomsInit && scope) {
        const bool ok = out.requestOk && recorded;
        store.noteAllRoomsResult(*scope, korv::nowMicros(), ok);
        if (!ok) {
            log(out.requestOk ? QStringLiteral("모든 방 요청은 받았지만 로컬 기록 실패 — 실패로 세고 쉼")
                              : QStringLiteral("모든 방 요청 실패 — 다음 시도까지 쉼(연결 복구·앱 복귀·새로고침이면 곧바로)"));
        }
    }
    if (d.kind == PoolSyncKind::incremental && !d.legacy && scope && !fetched.isEmpty()) {
        if (store.noteIncrementalSave(*scope, korv::nowMicros(), recorded)) {
            log(QStringLiteral("증분 동기화: 받은 행의 로컬 기록이 3번 연달아 실패 — 같은 쪽을 다시 받지 않고 쉼(기준점은 "
                               "그대로, 쉬는 시간 뒤 다시)"));
        }
    }
    if (!recorded && out.cursor) {
        log(QStringLiteral("받은 행의 로컬 DB 기록 실패 — 기준점을 저장하지 않는다(다음 갱신이 같은 구간을 다시 받음)"));
        out.cursor.reset();
        out.more = false;
    }
    if (recorded && scope && !out.holes.isEmpty()) {
        RoomHoleBook& book = roomHoleStore().bookFor(*scope);
        for (const auto& [room, gap] : std::as_const(out.holes)) book.record(room, RoomHole{gap.lower, gap.upper});
        co_await roomHoleStore().save(*scope, co_await currentLoginChatSyncScope());
        log(QStringLiteral("기준점 이행: 서버 최신이 로컬보다 앞선 방 ") + QString::number(out.holes.size()) +
            QStringLiteral("곳을 빈틈으로 기록(위로 올림이 채움)"));
    }
    if (out.cursor && scope) {
        const bool written = co_await store.write(*scope, co_await currentLoginChatSyncScope(), SyncCursorState::seeded,
                                                  *out.cursor, out.allowLower, out.repairPending);
        if (!written) log(QStringLiteral("증분 동기화 기준점 저장 생략 — 그사이 계정·로컬 데이터가 바뀜"));
    }
    if (out.more) _scheduleSyncContinuation(user, o.description == kSyncContinuationDescription);
    if (scope) {
        if (out.roomTimes) {
            korv::runDetached(startFill(*scope, out.roomTimes), "login tiered fill");
        } else if (d.kind == PoolSyncKind::incremental && !d.legacy) {
            korv::runDetached(startFill(*scope, std::nullopt), "login tiered fill");
        }
    }
    if (!fetched.isEmpty()) {
        if (!fence.holds()) co_return Messages{};
        if (!o.isLoginTime && boxRefresh()) {
            Messages named;
            for (const ChatMessagePtr& m : std::as_const(fetched)) {
                if (namesBox(*m)) named << m;
            }
            if (!named.isEmpty()) korv::runDetached(runBoxRefresh(named, user), "box refresh");
        }
        messagePoolTransfer(fetched);
        Badgeprovider::instance().updateBddgeCount(QStringLiteral("updateChatMessagePool"));
    }
    if (o.isLaunchTime) {
        try {
            co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().fetchAndApplyNewChatEvents();
        } catch (...) {
            log(QStringLiteral("ERROR: ChatMessage.updateChatMessagePool() 신규 ChatEvent 처리 실패: ") +
                korv::errorText(std::current_exception()));
        }
    }
    if (!fetched.isEmpty()) {
        try {
            co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().applyChatEventsToMessagePool();
        } catch (...) {
            log(QStringLiteral("updateChatMessagePool: applyChatEventsToMessagePool 실패: ") +
                korv::errorText(std::current_exception()));
        }
    }
    co_return fetched;
}

}  // namespace

void setChatBoxRefresh(ChatBoxRefresh refresh) { boxRefresh() = std::move(refresh); }

std::shared_ptr<UpdateCompleter> chatMessagePoolUpdateInFlight() {
    const auto& r = running();
    return r && !r->isCompleted() ? r : nullptr;
}

QCoro::Task<Messages> updateChatMessagePool(QString userCode, PoolUpdateOptions options) {
    if (userCode.isEmpty() || userCode == QLatin1String("0")) co_return Messages{};
    if (userCode != provider().loginUserInfo().userCode) {
        log(QStringLiteral("메시지 풀 갱신 생략 — 호출자의 사용자(") + userCode +
            QStringLiteral(")가 지금 로그인 사용자와 다름"));
        co_return Messages{};
    }
    if (const auto inFlight = chatMessagePoolUpdateInFlight()) {
        if (provider().isBackgroundSyncInProgress()) co_return Messages{};
        log(QStringLiteral("⏳ updateChatMessagePool 대기 중... description: ") + options.description);
        try {
            co_await inFlight->wait();
        } catch (...) {
            log(QStringLiteral("앞선 메시지 풀 갱신 실패: ") + korv::errorText(std::current_exception()));
        }
        if (options.isRetryCall) co_return Messages{};
        options.isRetryCall = true;
        co_return co_await updateChatMessagePool(userCode, options);
    }
    auto completer = UpdateCompleter::create();
    running() = completer;
    try {
        Messages fetched = co_await runUpdate(userCode, options);
        completer->complete(fetched);
        co_return fetched;
    } catch (...) {
        completer->complete(Messages{});
        throw;
    }
}
