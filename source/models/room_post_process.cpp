#include "models/room_post_process.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/models_p.h"
#include "models/room_structure.h"
#include "platform/net_errors.h"

using korv::Json;

namespace {

using models_detail::provider;

QSet<QString> userGroupCodes() {
    QSet<QString> codes;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g) codes.insert(g->groupCode);
    }
    return codes;
}

QString heldCode(const KorvChatDataPtr& cd) { return cd->heldRoomInfo() ? cd->heldRoomInfo()->roomcode : QString(); }

// Moves the contexts whose room now sits in the other type's list; answers how many moved.
QCoro::Task<int> moveContexts(QList<KorvChatDataPtr>& from, QList<RoomMainPtr>& target, QString newType) {
    QHash<QString, RoomMainPtr> targetIndex;
    for (const RoomMainPtr& r : target) {
        if (r && !targetIndex.contains(r->roomcode)) targetIndex.insert(r->roomcode, r);
    }
    QList<KorvChatDataPtr> moving;
    for (const KorvChatDataPtr& cd : from) {
        if (targetIndex.contains(heldCode(cd))) moving << cd;
    }
    for (const KorvChatDataPtr& cd : std::as_const(moving)) {
        const RoomMainPtr found = targetIndex.value(heldCode(cd));
        cd->heldRoomInfo()->setFromMap(found->toJson());
        cd->heldRoomInfo()->roomtype = newType;
        const RoomMainPtr room = cd->getRoomInfo();
        room->roomtype = newType;
        cd->roomType = newType;
        room->memberSetupCompletion();
        room->applyDisplayImageRule();
        try {
            co_await room->record(QStringLiteral("roomType 이식"));
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[roomType 이식] 방 저장 실패: roomCode=") + room->roomcode +
                           QLatin1Char(' ') + korv::errorText(std::current_exception()));
        }
        provider().addChatDriverToUserChatData(cd);
    }
    co_return static_cast<int>(moving.size());
}

QStringList roomsThatLeft(const QList<KorvChatDataPtr>& contexts, const QList<RoomMainPtr>& structureList,
                          const QString& type, const QSet<QString>& groups) {
    QSet<QString> present;
    for (const RoomMainPtr& r : structureList) {
        if (r && r->roomtype == type) present.insert(r->roomcode);
    }
    QStringList gone;
    for (const KorvChatDataPtr& cd : contexts) {
        const RoomMainPtr room = cd->getRoomInfo();
        if (!present.contains(room->roomcode) && groups.contains(room->groupcode)) gone << room->roomcode;
    }
    return gone;
}

QCoro::Task<void> removeContexts(QList<KorvChatDataPtr>& list, QStringList codes, QString errorLabel) {
    for (const QString& code : codes) {
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (heldCode(list[i]) == code) {
                index = i;
                break;
            }
        }
        if (index < 0) continue;
        try {
            const KorvChatDataPtr cd = list[index];
            co_await cd->removeChatData();
            list.removeOne(cd);
        } catch (const std::exception&) {
            qaivDebugPrint(errorLabel + QString::number(list.size()) + QStringLiteral(" removeAt: ") +
                           QString::number(index));
        }
    }
}

QList<RoomMainPtr> newRooms(const QList<RoomMainPtr>& structureList, const QList<KorvChatDataPtr>& contexts,
                            const QSet<QString>& groups) {
    QSet<QString> held;
    for (const KorvChatDataPtr& cd : contexts) {
        const RoomMainPtr& r = cd->heldRoomInfo();
        if (r) held.insert(r->roomcode + QLatin1Char('\x1f') + r->groupcode);
    }
    QList<RoomMainPtr> out;
    for (const RoomMainPtr& r : structureList) {
        if (!r || !groups.contains(r->groupcode)) continue;
        if (!held.contains(r->roomcode + QLatin1Char('\x1f') + r->groupcode)) out << r;
    }
    return out;
}

// The newest stored message of each room that has no pooled message: one
// grouped read of the newest codes, then one keyed read per room found.
QCoro::Task<QHash<QString, ChatMessagePtr>> newestStoredMessages(QSet<QString> rooms) {
    QHash<QString, ChatMessagePtr> out;
    if (rooms.isEmpty()) co_return out;
    try {
        KorvDatabaseHelper* helper = provider().databaseHelper();
        if (!helper) co_return out;
        korv::sqlite::Database* db = co_await helper->database();
        if (!db) co_return out;
        korv::sqlite::Statement newest = db->prepare(
            QStringLiteral("SELECT roomcode, MAX(msgcode) FROM korv_messagepool GROUP BY roomcode"));
        QList<qint64> codes;
        while (newest.step()) {
            if (rooms.contains(newest.text(0))) codes << newest.int64(1);
        }
        korv::sqlite::Statement row = db->prepare(QStringLiteral("SELECT * FROM korv_messagepool WHERE msgcode = ?"));
        for (qint64 code : std::as_const(codes)) {
            row.reset();
            row.bind(1, code);
            if (!row.step()) continue;
            const QList<ChatMessagePtr> parsed = parseChatMessages({korv::sqlite::readRow(row)});
            if (!parsed.isEmpty()) out.insert(parsed.first()->roomcode, parsed.first());
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("postProcessRoomStructure DB fallback error: ") + QString::fromUtf8(e.what()));
    }
    co_return out;
}

}  // namespace

QCoro::Task<void> postProcessRoomStructure() {
    QElapsedTimer timer;
    timer.start();
    auto& p = provider();
    RoomMainStructure& structure = p.roomStructure();

    const int toPublic = co_await moveContexts(p.personalUserChatData(), structure.public_, QStringLiteral("1"));
    const int toPersonal = co_await moveContexts(p.publicUserChatData(), structure.personal, QStringLiteral("2"));
    if (toPublic + toPersonal > 0) {
        qaivDebugPrint(QStringLiteral("[roomType 이식] public←") + QString::number(toPublic) + QStringLiteral(" / personal←") +
                       QString::number(toPersonal) + QStringLiteral(" — 삭제·신규 대신 옮겨심기"));
    }

    const QSet<QString> groups = userGroupCodes();
    QStringList removed;
    const QStringList publicGone = roomsThatLeft(p.publicUserChatData(), structure.public_, QStringLiteral("1"), groups);
    removed += publicGone;
    co_await removeContexts(p.publicUserChatData(), publicGone,
                            QStringLiteral("ERROR model_room.postProcessRoomStructure.publicUserChatData.count: "));
    const QList<RoomMainPtr> newPublic = newRooms(structure.public_, p.publicUserChatData(), groups);

    const QStringList personalGone =
        roomsThatLeft(p.personalUserChatData(), structure.personal, QStringLiteral("2"), groups);
    removed += personalGone;
    co_await removeContexts(p.personalUserChatData(), personalGone, QStringLiteral("ERROR personalUserChatData.count: "));
    const QList<RoomMainPtr> newPersonal = newRooms(structure.personal, p.personalUserChatData(), groups);

    if (!removed.isEmpty()) {
        ChatRemote::instance().setDeletedRoomCodesOnResume(removed);
        try {
            co_await SCHEDULE_INTERFACE_PROVIDER::instance().purgeSchedules(std::nullopt, removed);
        } catch (...) {
            qaivDebugSCHEDULE(QStringLiteral("postProcessRoomStructure 사라진 방 일정 정리 실패: ") +
                              korv::errorText(std::current_exception()));
        }
    }

    const QList<RoomMainPtr> created = newPublic + newPersonal;
    QHash<QString, QList<ChatMessagePtr>> pooled;
    if (!created.isEmpty()) {
        QSet<QString> wanted;
        for (const RoomMainPtr& r : created) wanted.insert(r->roomcode);
        for (const ChatMessagePtr& m : p.chatMessagePool().list()) {
            if (wanted.contains(m->roomcode)) pooled[m->roomcode] << m;
        }
        QSet<QString> withoutPooled;
        for (const QString& room : std::as_const(wanted)) {
            if (!pooled.contains(room)) withoutPooled.insert(room);
        }
        const QHash<QString, ChatMessagePtr> stored = co_await newestStoredMessages(withoutPooled);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) pooled[it.key()] << it.value();
    }
    for (const RoomMainPtr& room : created) {
        const auto cd = KorvChatData::create({.groupCode = room->groupcode,
                                              .messages = pooled.value(room->roomcode),
                                              .roomInfo = room,
                                              .roomType = room->roomtype});
        room->memberSetupCompletion();
        if (room->roomtype == QLatin1String("1")) {
            p.addChatDataInPublic(cd, true);
        } else {
            p.addChatDataInPersonal(cd, true);
        }
    }
    reconcileRoomInstancesToStructure();
    qaivDebugPrint(QStringLiteral("processAfterRoomStructure() 신규 ") + QString::number(created.size()) +
                   QStringLiteral("개 생성 완료 duration: ") + QString::number(timer.elapsed()) + QStringLiteral("ms"));
}
