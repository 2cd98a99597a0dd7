#include "models/verified_ranges.h"

#include <QHash>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/chat_sync_scope.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_hole.h"
#include "models/room_pages.h"

using korv::Json;

namespace {

QHash<QString, VerifiedRange>& ranges() {
    static QHash<QString, VerifiedRange> map;
    return map;
}

QString rangeKey(const QString& group, const QString& room) { return group + QLatin1Char('_') + room; }
QString prefBase(const QString& group, const QString& room) {
    return QStringLiteral("VERIFIED_MSG_RANGE_") + group + QLatin1Char('_') + room;
}

void log(const QString& line) { qaivDebugCHATMSG(line); }

std::optional<qint64> integerOf(const std::optional<Json>& v) {
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<qint64>();
    if (v->is_number()) return static_cast<qint64>(v->get<double>());
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v->get<std::string>()).toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// A logout or another account since the work began: nothing may be written.
struct WriteFence {
    QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    qint64 epoch = localDataEpoch();
    bool holds() const {
        return epoch == localDataEpoch() && user == KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    }
};

}  // namespace

QCoro::Task<void> saveVerifiedMessageRange(QString groupCode, QString roomCode, qint64 oldest, qint64 newest) {
    ranges().insert(rangeKey(groupCode, roomCode), VerifiedRange{oldest, newest});
    try {
        const Json j = {{"oldest", oldest}, {"newest", newest}};
        setKorvPreferString(prefBase(groupCode, roomCode), groupCode, roomCode, QString::fromStdString(j.dump()));
    } catch (const std::exception& e) {
        log(QStringLiteral("[PJ2025-89] 검증 범위 저장 실패: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<std::optional<VerifiedRange>> loadVerifiedMessageRange(QString groupCode, QString roomCode) {
    const QString key = rangeKey(groupCode, roomCode);
    if (const auto it = ranges().constFind(key); it != ranges().cend()) co_return *it;
    const QString text = getKorvPreferString(prefBase(groupCode, roomCode), groupCode, roomCode);
    if (text.isEmpty()) co_return std::nullopt;
    try {
        const Json j = Json::parse(text.toStdString());
        if (!j.is_object()) throw std::runtime_error("not an object");
        const auto oldest = j.find("oldest");
        const auto newest = j.find("newest");
        if (oldest == j.end() || newest == j.end() || !oldest->is_number_integer() || !newest->is_number_integer()) {
            throw std::runtime_error("oldest/newest missing or not integers");
        }
        const VerifiedRange range{oldest->get<qint64>(), newest->get<qint64>()};
        ranges().insert(key, range);
        log(QStringLiteral("[PJ2025-89] 검증 범위 로드: room=") + roomCode + QStringLiteral(" range=[") +
            QString::number(range.oldest) + QLatin1Char('~') + QString::number(range.newest) + QLatin1Char(']'));
        co_return range;
    } catch (const std::exception& e) {
        log(QStringLiteral("[PJ2025-89] 검증 범위 로드 실패: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

void clearVerifiedMessageRange(const QString& groupCode, const QString& roomCode) {
    ranges().remove(rangeKey(groupCode, roomCode));
    setKorvPreferString(prefBase(groupCode, roomCode), groupCode, roomCode, QString());
}

void clearVerifiedRangesInMemory() { ranges().clear(); }

QCoro::Task<QList<ChatMessagePtr>> checkAndSyncMissingMessages(QString groupCode, QString roomCode, QString userCode,
                                                               bool bypassAdvisory) {
    if (groupCode.isEmpty() || roomCode.isEmpty() || roomCode == QLatin1String("0") || userCode == QLatin1String("0")) {
        co_return {};
    }
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    const KorvChatDataPtr chat = provider.getChatDataByRoomCode(roomCode, false);
    if (!chat || chat->messages.size() < 2) co_return {};
    const QList<ChatMessagePtr> tail = chat->messages.mid(std::max<qsizetype>(0, chat->messages.size() - 50));
    const std::optional<RoomHole> hole = roomHoleOf(roomCode);
    const qint64 floor = hole ? hole->upperCode : 0;
    QList<qint64> codes;
    for (const ChatMessagePtr& m : tail) {
        if (isTemporaryMessageCode(m->msgcode)) continue;
        const qint64 c = msgCodeInt(*m);
        if (c >= 1 && c >= floor) codes << c;
    }
    std::sort(codes.begin(), codes.end());
    if (codes.size() < 2) co_return {};
    const qint64 first = codes.first();
    const qint64 last = codes.last();
    const int count = static_cast<int>(codes.size());
    const QString key = rangeKey(groupCode, roomCode);

    std::optional<VerifiedRange> verified;
    if (const auto it = ranges().constFind(key); it != ranges().cend()) {
        verified = *it;
    } else {
        verified = co_await loadVerifiedMessageRange(groupCode, roomCode);
    }
    if (verified && verified->oldest <= first && verified->newest >= last) co_return {};

    ChatRemote& remote = ChatRemote::instance();
    const std::optional<qint64> advisory = remote.roomLatestNo(roomCode);
    if (!bypassAdvisory && advisory && last >= *advisory) co_return {};
    const qint64 newestAsked = advisory && *advisory > last ? *advisory : last;

    const WriteFence fence;
    const MissingMessagesCheck answer = co_await remote.checkMissingMessages(
        roomCode, userCode, QString::number(first), QString::number(newestAsked), count);
    if (!fence.holds()) co_return {};

    if (const std::optional<qint64> latest = integerOf(answer.roomLatestNo);
        latest && *latest > last && *latest > remote.roomLatestNo(roomCode).value_or(0)) {
        remote.raiseRoomLatestNo(roomCode, *latest);
        log(QStringLiteral("[silent-room tail] 서버 roomLatestNo=") + QString::number(*latest) +
            QStringLiteral(" > 클라 newest=") + QString::number(last) +
            QStringLiteral(" — advisory 갱신, 다음 사이클에 tail 복구"));
    }
    if (answer.failed()) co_return {};

    if (answer.hasMissing) {
        if (answer.data.isEmpty()) co_return {};
        QSet<QString> known;
        for (qint64 c : codes) known.insert(QString::number(c));
        QList<ChatMessagePtr> missing;
        for (const ChatMessagePtr& m : answer.data) {
            if (!known.contains(m->msgcode)) missing << m;
        }
        log(QStringLiteral("[PJ2025-89] 서버 메시지: ") + QString::number(answer.data.size()) +
            QStringLiteral("개, 클라이언트: ") + QString::number(known.size()) + QStringLiteral("개, 실제 누락: ") +
            QString::number(missing.size()) + QStringLiteral("개"));
        if (missing.isEmpty()) {
            co_await saveVerifiedMessageRange(groupCode, roomCode, first, last);
            co_return {};
        }
        co_await recordMessegeInPlace(missing, QStringLiteral("checkAndSyncMissingMessages()"));
        if (!fence.holds()) co_return {};
        MessagePool& pool = provider.chatMessagePool();
        QSet<QString> roomCodes;
        for (const ChatMessagePtr& m : std::as_const(chat->messages)) roomCodes.insert(m->msgcode);
        int toPool = 0;
        int toRoom = 0;
        for (const ChatMessagePtr& m : std::as_const(missing)) {
            if (pool.contains(m->msgcode)) continue;
            pool.append(m);
            ++toPool;
            if (!roomCodes.contains(m->msgcode)) {
                chat->messages.append(m);
                roomCodes.insert(m->msgcode);
                ++toRoom;
            }
        }
        log(QStringLiteral("[PJ2025-89] 메시지 추가 완료: 풀에 ") + QString::number(toPool) +
            QStringLiteral("개, 채팅방에 ") + QString::number(toRoom) + QStringLiteral("개 추가됨 (chatData.messages 총 ") +
            QString::number(chat->messages.size()) + QStringLiteral("개)"));
        std::stable_sort(chat->messages.begin(), chat->messages.end(),
                         [](const ChatMessagePtr& a, const ChatMessagePtr& b) { return msgCodeInt(*a) < msgCodeInt(*b); });
        co_await saveVerifiedMessageRange(groupCode, roomCode, first, last);
        if (provider.missingMessagesListener) provider.missingMessagesListener(roomCode, missing);
        co_return missing;
    }

    // Nothing missing: the range grows only over a stretch that joins it;
    // codes between two separate checks were never confirmed.
    const auto held = ranges().constFind(key);
    if (held == ranges().cend()) {
        co_await saveVerifiedMessageRange(groupCode, roomCode, first, last);
    } else if (held->oldest <= last + 1 && first <= held->newest + 1) {
        co_await saveVerifiedMessageRange(groupCode, roomCode, std::min(first, held->oldest),
                                          std::max(last, held->newest));
    } else {
        co_await saveVerifiedMessageRange(groupCode, roomCode, first, last);
    }
    co_return {};
}

QCoro::Task<bool> verifyRoomHoleByCount(QString roomCode, QList<ChatMessagePtr>* roomMessages) {
    const std::optional<RoomHole> hole = roomHoleOf(roomCode);
    if (!hole) co_return false;
    const qint64 lower = hole->lowerCode + 1;
    const qint64 upper = hole->upperCode - 1;
    const std::optional<ChatSyncScope> scope = chatSyncScopeNow();
    if (!scope) co_return false;
    const auto closeHole = [&]() -> QCoro::Task<void> {
        roomHoleStore().bookFor(*scope).close(roomCode);
        co_await roomHoleStore().save(*scope, co_await currentLoginChatSyncScope());
    };
    if (upper < lower) {
        co_await closeHole();
        co_return true;
    }
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    int count = 0;
    for (const ChatMessagePtr& m : provider.chatMessagePool().roomMessages(roomCode)) {
        if (m->roomcode != roomCode || isTemporaryMessageCode(m->msgcode)) continue;
        const qint64 c = msgCodeInt(*m);
        if (c >= lower && c <= upper) ++count;
    }
    if (count > 500 || hole->upperCode - hole->lowerCode - 1 > 200) co_return false;

    const WriteFence fence;
    const MissingMessagesCheck answer =
        co_await ChatRemote::instance().checkMissingMessages(roomCode, provider.loginUserInfo().userCode,
                                                             QString::number(lower), QString::number(upper), count);
    if (answer.failed() || !fence.holds()) co_return false;
    if (answer.hasMissing) {
        QList<ChatMessagePtr> page;
        for (const ChatMessagePtr& m : answer.data) {
            if (m->roomcode == roomCode) page << m;
        }
        const SavedRoomPage saved = co_await saveRoomPage(roomCode, page, roomMessages, QStringLiteral("roomHoleVerify"));
        if (!saved.saved) co_return false;
    }
    co_await closeHole();
    log(QStringLiteral("[방 빈틈] room=") + roomCode + QStringLiteral(" 개수 비교로 확인·닫음(로컬 ") +
        QString::number(count) + QStringLiteral("행)"));
    co_return true;
}
