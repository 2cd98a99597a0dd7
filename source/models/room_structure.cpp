#include "models/room_structure.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_remote.h"
#include "models/korv_chat_data.h"
#include "models/models_p.h"
#include "platform/async.h"
#include "platform/net_errors.h"

using korv::Json;

using models_detail::provider;

namespace {

// First instance per room code.
QHash<QString, RoomMainPtr> indexByCode(const QList<RoomMainPtr>& list) {
    QHash<QString, RoomMainPtr> index;
    index.reserve(list.size());
    for (const RoomMainPtr& r : list) {
        if (r && !index.contains(r->roomcode)) index.insert(r->roomcode, r);
    }
    return index;
}

void addInto(QList<RoomMainPtr>& list, const RoomMainPtr& room) {
    for (const RoomMainPtr& held : list) {
        if (!held || held->roomcode != room->roomcode) continue;
        if (held != room) {
            held->setFromMap(room->toJson());
            held->memberSetupCompletion();
        }
        return;
    }
    list.append(room);
}

void mergeInto(QList<RoomMainPtr>& own, const QList<RoomMainPtr>& downloaded) {
    QHash<QString, RoomMainPtr> index = indexByCode(own);
    for (const RoomMainPtr& room : downloaded) {
        if (!room) continue;
        RoomMainPtr held = index.value(room->roomcode);
        if (!held) {
            own.append(room);
            index.insert(room->roomcode, room);
            held = room;
        } else if (held != room) {
            held->setFromMap(room->toJson());
        }
        held->memberSetupCompletion();
    }
}

void dropMoved(QList<RoomMainPtr>& own, const QList<RoomMainPtr>& movedAway) {
    QSet<QString> codes;
    for (const RoomMainPtr& r : movedAway) {
        if (r) codes.insert(r->roomcode);
    }
    if (codes.isEmpty()) return;
    // The first room of each moved code leaves the list.
    QSet<QString> removed;
    own.erase(std::remove_if(own.begin(), own.end(),
                             [&](const RoomMainPtr& r) {
                                 if (!r || !codes.contains(r->roomcode) || removed.contains(r->roomcode)) return false;
                                 removed.insert(r->roomcode);
                                 return true;
                             }),
              own.end());
}

RoomMainStructure structureOf(const QList<RoomMainPtr>& rooms) {
    RoomMainStructure s;
    QSet<const RoomMain*> seen;
    for (const RoomMainPtr& r : rooms) {
        if (!r || seen.contains(r.get())) continue;
        seen.insert(r.get());
        if (r->roomtype == QLatin1String("1")) {
            s.public_.append(r);
        } else if (r->roomtype == QLatin1String("2")) {
            s.personal.append(r);
        }
    }
    return s;
}

struct DownloadState {
    std::shared_ptr<korv::Completer<RoomMainStructure>> handle;
    std::optional<korv::TimePoint> lastStart;
    // Group codes ("all" for every group) of downloads that succeeded under
    // the local-data epoch noted with them.
    QSet<QString> coveredGroups;
    qint64 coveredEpoch = -1;
    // Downloads that succeeded, counted over the run.
    qint64 succeeded = 0;
};

DownloadState& download() {
    static DownloadState d;
    return d;
}

bool downloadRunning() { return download().handle && !download().handle->isCompleted(); }

QCoro::Task<void> removeContextOf(QList<KorvChatDataPtr>& list, QString code, const char* errorLabel) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const RoomMainPtr& room = list[i]->heldRoomInfo();
        if (!room || room->roomcode != code) continue;
        try {
            const KorvChatDataPtr cd = list[i];
            co_await cd->removeChatData();
            list.removeOne(cd);
        } catch (const std::exception&) {
            qaivDebugPrint(QString::fromLatin1(errorLabel) + QString::number(i) + QStringLiteral(" roomCode: ") + code);
        }
        co_return;
    }
}

}  // namespace

// ------------------------------------------------------------------ structure

void RoomMainStructure::add(const RoomMainPtr& room) {
    if (!room) return;
    if (room->roomtype == QLatin1String("1")) addInto(public_, room);
    if (room->roomtype == QLatin1String("2")) addInto(personal, room);
}

void RoomMainStructure::set(RoomMainStructure& other) {
    public_.clear();
    personal.clear();
    for (const RoomMainPtr& r : std::as_const(other.public_)) r->memberSetupCompletion();
    for (const RoomMainPtr& r : std::as_const(other.personal)) r->memberSetupCompletion();
    public_ = other.public_;
    personal = other.personal;
}

void RoomMainStructure::combine(const RoomMainStructure& downloaded) {
    mergeInto(public_, downloaded.public_);
    mergeInto(personal, downloaded.personal);
    dropMoved(personal, downloaded.public_);
    dropMoved(public_, downloaded.personal);
}

QList<RoomMainPtr>& storedRoomInfoList() {
    static QList<RoomMainPtr> list;
    return list;
}

void room_structure_detail::resetForTesting() { download() = DownloadState{}; }

qint64 roomStructureDownloadSerial() { return download().succeeded; }

bool roomStructureDownloadCovered(const QString& groupCode) {
    const DownloadState& d = download();
    if (d.coveredEpoch != LocalDataFence().epoch()) return false;
    return d.coveredGroups.contains(QStringLiteral("all")) || d.coveredGroups.contains(groupCode);
}

// ------------------------------------------------------------------ set-up and re-pointing

QCoro::Task<void> _initTimeSetup(bool isLaunchTime, bool isLoginTime) {
    if (!isLaunchTime && !isLoginTime) co_return;
    KorvDatabaseHelper* db = provider().databaseHelper();
    if (!db) co_return;
    const KorvDatabaseHelper::Rows rows = co_await db->queryAllRows(QStringLiteral("korv_room"), QStringLiteral("roomcode ASC"));
    if (rows.empty()) co_return;
    try {
        QList<RoomMainPtr> rooms;
        for (const Json& row : rows) {
            const auto data = row.find("data");
            if (data == row.end() || data->is_null()) continue;
            // One unreadable row does not cost the others.
            try {
                if (!data->is_string()) throw std::runtime_error("data is not text");
                const Json map = Json::parse(data->get_ref<const std::string&>());
                if (!map.is_object()) throw std::runtime_error("data is not a JSON object");
                rooms << std::make_shared<RoomMain>(RoomMain::fromJson(map));
            } catch (const std::exception& e) {
                const auto code = row.find("roomcode");
                qaivDebugPrint(QStringLiteral("ERROR:  getRoomStructure() rowsroomsStoredRoommains.process: roomcode=") +
                               (code != row.end() ? QString::fromStdString(code->dump()) : QStringLiteral("?")) +
                               QLatin1Char(' ') + QString::fromUtf8(e.what()));
            }
        }
        std::stable_sort(rooms.begin(), rooms.end(),
                         [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->modifydate < b->modifydate; });
        storedRoomInfoList() = rooms;
        provider().roomStructure().combine(structureOf(rooms));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("ERROR:  getRoomStructure() rowsroomsStoredRoommains.process: ") +
                       QString::fromUtf8(e.what()));
    }
}

void reconcileRoomInstancesToStructure() {
    auto& p = provider();
    try {
        const QList<KorvChatDataPtr> lists[] = {p.publicUserChatData(), p.personalUserChatData()};
        for (const QList<KorvChatDataPtr>& list : lists) {
            for (const KorvChatDataPtr& cd : list) cd->reconcileRoomInstance();
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("reconcileRoomInstancesToStructure error: ") + QString::fromUtf8(e.what()));
    }
}

// ------------------------------------------------------------------ download

QCoro::Task<RoomMainStructure> getRoomStructure(QString userCode, RoomStructureOptions options) {
    if (downloadRunning()) {
        const auto running = download().handle;
        qaivDebugPrint(QStringLiteral("⏳ getRoomStructure 대기 중... groupCode: ") + options.groupCode);
        RoomMainStructure result;
        try {
            result = co_await running->wait();
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("getRoomStructure() 앞선 다운로드 실패: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            qaivDebugPrint(QStringLiteral("getRoomStructure() 앞선 다운로드 실패: ") +
                           korv::errorText(std::current_exception()));
        }
        // Everyone who waited shares one follow-up download: the first to
        // resume starts it, the others wait for it and get what it brought.
        if (!options.isRetryCall) {
            options.isRetryCall = true;
            co_return co_await getRoomStructure(userCode, options);
        }
        co_return result;
    }

    auto handle = korv::Completer<RoomMainStructure>::create();
    download().handle = handle;
    download().lastStart = korv::nowMicros();
    RoomMainStructure built;
    // A sign-out during a wait: what is left belongs to the account that left.
    const LocalDataFence fence;
    const auto flushed = [&fence, &handle](const char* where) {
        if (!fence.stale()) return false;
        qaivDebugPrint(QStringLiteral("getRoomStructure() local data flushed, stopped ") + QString::fromLatin1(where));
        handle->complete(RoomMainStructure{});
        return true;
    };
    try {
        QElapsedTimer total;
        total.start();
        QElapsedTimer phase;
        phase.start();
        co_await _initTimeSetup(options.isLaunchTime, options.isLoginTime);
        if (flushed("after the set-up")) co_return RoomMainStructure{};
        const qint64 initMs = phase.restart();

        const RoomMainPtr newest = provider().getMostRecentlyUpdatedRoom(options.groupCode);
        const std::optional<korv::TimePoint> since =
            newest ? std::optional<korv::TimePoint>(newest->modifydate) : std::nullopt;
        const korv::rest::Result<QList<RoomMain>> answer =
            co_await ChatRemote::instance().getRoom3(userCode, since, options.enable_update, options.groupCode);
        const qint64 fetchMs = phase.restart();
        if (flushed("before applying the answer")) co_return RoomMainStructure{};
        if (!answer.ok()) {
            // A failed download adds and removes nothing: the rooms held stay as they are.
            qaivDebugPrint(QStringLiteral("getRoomStructure() 받기 실패 [") + answer.status.text() +
                           QStringLiteral("] — 방 구조를 그대로 둠"));
            handle->complete(built);
            co_return built;
        }
        const QList<RoomMain>& received = answer.value;

        QList<RoomMainPtr> live;
        QList<RoomMainPtr> deleted;
        for (const RoomMain& r : received) (r.isDeleted ? deleted : live) << std::make_shared<RoomMain>(r);
        built = structureOf(live);

        auto& p = provider();
        for (const RoomMainPtr& room : std::as_const(deleted)) {
            if (flushed("while removing deleted rooms")) co_return RoomMainStructure{};
            const QString code = room->roomcode;
            auto drop = [&](QList<RoomMainPtr>& list) {
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](const RoomMainPtr& r) { return r && r->roomcode == code; }),
                           list.end());
            };
            drop(p.roomStructure().public_);
            drop(p.roomStructure().personal);
            co_await removeContextOf(p.publicUserChatData(), code, "ERROR getRoomStructure.deletedRoom.public removeAt: ");
            co_await removeContextOf(p.personalUserChatData(), code,
                                     "ERROR getRoomStructure.deletedRoom.personal removeAt: ");
            qaivDebugPrint(QStringLiteral("getRoomStructure() 삭제된 방 제거: roomCode=") + code);
            const QStringList purged{code};
            try {
                co_await SCHEDULE_INTERFACE_PROVIDER::instance().purgeSchedules(std::nullopt, purged);
            } catch (...) {
                qaivDebugSCHEDULE(QStringLiteral("getRoomStructure() 삭제된 방 일정 정리 실패: roomCode=") + code +
                                  QLatin1Char(' ') + korv::errorText(std::current_exception()));
            }
        }
        const qint64 deletedMs = phase.restart();
        if (flushed("before merging the rooms")) co_return RoomMainStructure{};

        p.roomStructure().combine(built);
        reconcileRoomInstancesToStructure();
        if (download().coveredEpoch != fence.epoch()) {
            download().coveredGroups.clear();
            download().coveredEpoch = fence.epoch();
        }
        download().coveredGroups.insert(options.groupCode);
        ++download().succeeded;
        const qint64 totalMs = total.elapsed();
        qaivDebugPrint(QStringLiteral("getRoomStructure() modifyDate: ") +
                       (since ? korv::formatUtcText(*since) : QStringLiteral("null")) + QStringLiteral(" results: ") +
                       QString::number(received.size()) + QStringLiteral("개 duration: ") + QString::number(totalMs) +
                       QStringLiteral("ms | init=") + QString::number(initMs) + QStringLiteral("ms fetch=") +
                       QString::number(fetchMs) + QStringLiteral("ms deleted=") + QString::number(deletedMs) +
                       QStringLiteral("ms(") + QString::number(deleted.size()) + QStringLiteral("건) rest=") +
                       QString::number(totalMs - initMs - fetchMs - deletedMs) + QStringLiteral("ms"));
    } catch (...) {
        handle->complete(built);
        throw;
    }
    handle->complete(built);
    co_return built;
}

QCoro::Task<RoomMainStructure> getRoomStructureThrottled(QString userCode, QString reason) {
    const auto& last = download().lastStart;
    if (ChatRemote::instance().lineIsLow() && last && korv::nowMicros() - *last < std::chrono::seconds(600)) {
        qaivDebugBUDGET(QStringLiteral("좁은 회선 — 방 구조 동기화 생략(") + reason +
                        QStringLiteral("). 방 변경 시그널·방 단위 누락 점검은 그대로 수행됨"));
        co_return RoomMainStructure{};
    }
    const RoomStructureOptions defaults;
    co_return co_await getRoomStructure(userCode, defaults);
}

// ------------------------------------------------------------------ group public rooms

RoomMainPtr getMostRecentlyUpdatedPublicRoomInfo(const QString& groupCode) {
    QList<KorvChatDataPtr>& list = provider().groupPublicChatData();
    if (list.isEmpty()) return nullptr;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const KorvChatDataPtr& cd) { return cd->getRoomInfo()->isDeleted; }),
               list.end());
    RoomMainPtr newest;
    for (const KorvChatDataPtr& cd : std::as_const(list)) {
        if (cd->groupCode != groupCode) continue;
        const RoomMainPtr room = cd->getRoomInfo();
        if (!newest || room->modifydate > newest->modifydate) newest = room;
    }
    return newest;
}

QCoro::Task<bool> getUpdatedPublicRooms(QString groupCode) {
    QList<KorvChatDataPtr>& list = provider().groupPublicChatData();
    std::optional<korv::TimePoint> since;
    if (!list.isEmpty()) {
        if (const RoomMainPtr newest = getMostRecentlyUpdatedPublicRoomInfo(groupCode)) since = newest->modifydate;
    }
    const LocalDataFence fence;
    const korv::rest::Result<QList<RoomMain>> answer =
        co_await ChatRemote::instance().getUpdatedPublicRooms(groupCode, since);
    // Signed out meanwhile: the rooms belong to the account that left.
    if (fence.stale()) co_return false;
    if (!answer.ok()) {
        // The group's public rooms stay as they are.
        qaivDebugPrint(QStringLiteral("=====> getUpdatedPublicRooms() 실패 [") + answer.status.text() +
                       QStringLiteral("] ") + (since ? korv::formatUtcText(*since) : QStringLiteral("null")));
        co_return false;
    }
    const QList<RoomMain>& rooms = answer.value;
    qaivDebugPrint(QStringLiteral("=====> getUpdatedPublicRooms() ") + QString::number(rooms.size()) + QLatin1Char(' ') +
                   (since ? korv::formatUtcText(*since) : QStringLiteral("null")));
    for (const RoomMain& received : rooms) {
        auto found = std::find_if(list.begin(), list.end(), [&](const KorvChatDataPtr& cd) {
            return cd->getRoomInfo()->roomcode == received.roomcode;
        });
        const bool has = found != list.end();
        if (received.isDeleted) {
            if (has) list.erase(found);
            continue;
        }
        auto room = std::make_shared<RoomMain>(received);
        if (!has) {
            list.append(KorvChatData::create({.groupCode = room->groupcode,
                                              .messages = QList<ChatMessagePtr>{},
                                              .roomInfo = room,
                                              .roomType = room->roomtype}));
            continue;
        }
        const KorvChatDataPtr& cd = *found;
        cd->groupCode = room->groupcode;
        cd->setRoomInfo(room);
        cd->messages = {};
        cd->roomType = room->roomtype;
    }
    co_return !rooms.isEmpty();
}
