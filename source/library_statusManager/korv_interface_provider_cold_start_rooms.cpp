// The cold start's room setup (chat data of every room, the user's own room,
// the pending room opened), the early navigation to a pending room and the
// background server phase of a fast start.
#include <algorithm>
#include <exception>

#include <QElapsedTimer>

#include "common/debug_log.h"
#include "common/korv_wait.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/sinks/app_shell_sink.h"
#include "library_communication/sinks/chat_services_sink.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/korv_interface_provider_cold_start_p.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "models/room_rows.h"
#include "models/room_structure.h"
#include "models/user_groups.h"


namespace coldstart_detail {

void sortByMessageCode(QList<ChatMessagePtr>& messages) {
    std::stable_sort(messages.begin(), messages.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
        return numericCode(a->msgcode) < numericCode(b->msgcode);
    });
}

bool isUsersGroup(const QString& groupCode) {
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g && g->groupCode == groupCode) return true;
    }
    return false;
}

void moveToFront(QList<RoomMainPtr>& rooms, const QString& code) {
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        if (rooms[i] && rooms[i]->roomcode == code) {
            rooms.move(i, 0);
            return;
        }
    }
}

bool holds(const QList<RoomMainPtr>& rooms, const QString& code) {
    return std::any_of(rooms.begin(), rooms.end(), [&](const RoomMainPtr& r) { return r && r->roomcode == code; });
}

QString navigationRequest(const RoomMain& room) {
    korv::Json request = korv::Json::object();
    request["groupCode"] = room.groupcode.toStdString();
    request["roomCode"] = room.roomcode.toStdString();
    request["msgType"] = "instant";
    return QString::fromStdString(request.dump());
}


// The server's room with a limit; throws on the time-out.
QCoro::Task<RoomMainPtr> roomFromServerWithin(QString userCode, QString roomCode, QString desc,
                                              std::chrono::milliseconds limit) {
    auto found = std::make_shared<RoomMainPtr>();
    auto done = korv::startDetached([](QString u, QString r, QString d, std::shared_ptr<RoomMainPtr> out) -> QCoro::Task<korv::Unit> {
        const QList<RoomMain> rooms = co_await model_room::getRoomByRoomCode(u, r, d);
        if (!rooms.isEmpty()) *out = std::make_shared<RoomMain>(rooms.front());
        co_return korv::Unit{};
    }(userCode, roomCode, desc, found));
    const bool timedOut = co_await korv::waitForSignalUpTo(done, limit);
    if (timedOut) throw std::runtime_error("getroombyroomcode time-out (3 s)");
    if (done->hasError()) std::rethrow_exception(std::get<2>(done->result()));
    co_return *found;
}

}  // namespace coldstart_detail

// ---------------------------------------------------------------- room setup

void KORV_INTERFACE_PROVIDER::buildRoomChatData(const RoomMainPtr& room, QList<KorvChatDataPtr>& list) {
    QList<ChatMessagePtr> messages = _chatMessagePool->roomMessages(room->roomcode);
    coldstart_detail::sortByMessageCode(messages);
    KorvChatDataPtr existing;
    for (const auto& cd : list) {
        if (cd && cd->heldRoomInfo() && cd->heldRoomInfo()->roomcode == room->roomcode) {
            existing = cd;
            break;
        }
    }
    const bool isPublic = &list == &_publicUserChatData;
    if (!existing) {
        auto cd = KorvChatData::create(
            {.groupCode = room->groupcode, .messages = messages, .roomInfo = room, .roomType = room->roomtype});
        if (isPublic) addChatDataInPublic(cd, false);
        else addChatDataInPersonal(cd, false);
        return;
    }
    existing->setRoomInfo(room);
    existing->groupCode = room->groupcode;
    existing->roomType = room->roomtype;
    QSet<QString> held;
    for (const auto& m : existing->messages) held.insert(m->msgcode);
    for (const auto& m : messages) {
        if (!held.contains(m->msgcode)) existing->messages << m;
    }
    coldstart_detail::sortByMessageCode(existing->messages);
    _roomStructure->add(room);
}

void KORV_INTERFACE_PROVIDER::navigateToPendingRoom(const RoomMainPtr& room, const QString& place) {
    // The request is consumed once.
    autoNavTargetRoomCode.clear();
    setAppLaunchProcessing(false, place);
    if (coldStartHooks.openRoom) {
        coldStartHooks.openRoom(coldstart_detail::navigationRequest(*room), QStringLiteral("loadAppInitData_sub room=") + room->roomcode,
                                room->private_ == QLatin1String("1"));
    } else {
        coldstart_detail::log(QStringLiteral("[COLD_START] 단계 미설치 — 건너뜀: openRoom room=") + room->roomcode);
    }
}

QCoro::Task<User> KORV_INTERFACE_PROVIDER::loadAppInitData_sub(bool isBackgroundPhase) {
    QElapsedTimer watch;
    watch.start();
    const bool login = _isLoginProcess;
    const QString target = autoNavTargetRoomCode;
    if (!target.isEmpty()) {
        if (coldstart_detail::holds(_roomStructure->public_, target)) coldstart_detail::moveToFront(_roomStructure->public_, target);
        else if (coldstart_detail::holds(_roomStructure->personal, target)) coldstart_detail::moveToFront(_roomStructure->personal, target);
    }
    // Builds the chat data of one list's rooms (a room of the other list's
    // type is skipped), counting them on the progress label.
    const auto setUpRooms = [&](const QList<RoomMainPtr>& rooms, QLatin1String otherType, const QString& labelKey,
                                QList<std::shared_ptr<KorvChatData>>& into, const QString& navTag,
                                bool privateRoomsToo) {
        int count = 0;
        for (const RoomMainPtr& room : rooms) {
            if (!room || room->isDeleted || room->roomtype == otherType) continue;
            ++count;
            setProcessingLabel(korv_localization::getLocalizedLabelWithParams(
                                   labelKey, {{QStringLiteral("current"), QString::number(count)},
                                              {QStringLiteral("total"), QString::number(rooms.size())}}),
                               login);
            if (coldstart_detail::isUsersGroup(room->groupcode) ||
                (privateRoomsToo && room->private_ == QLatin1String("1"))) {
                buildRoomChatData(room, into);
            }
            if (!autoNavTargetRoomCode.isEmpty() && autoNavTargetRoomCode == room->roomcode) {
                navigateToPendingRoom(room, navTag);
            }
        }
    };
    // Copies: building chat data merges rooms into the structure's lists.
    const QList<RoomMainPtr> publicRooms = _roomStructure->public_;
    setUpRooms(publicRooms, QLatin1String("2"), QStringLiteral("loading_public_room_setup"), _publicUserChatData,
               QStringLiteral("loadAppInitData_sub:autoNav-public"), false);

    setProcessingLabel(korv_localization::getLocalizedLabelWithParams(
                           QStringLiteral("loading_personal_room_setup_count"),
                           {{QStringLiteral("count"), QString::number(_roomStructure->personal.size())}}),
                       login);
    setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_roomlist_finishing")), login);
    co_await coldstart_detail::guarded(QStringLiteral("ERROR: 내방 조회 실패: "), [this]() -> QCoro::Task<void> {
        const QList<RoomMain> own = co_await model_room::getPrivateRoom(loginUserInfo().userCode);
        for (const RoomMain& r : own) {
            if (r.private_ != QLatin1String("1") || r.roomcode == QLatin1String("0")) continue;
            RoomMainPtr listed;
            for (const auto& p : _roomStructure->personal) {
                if (p && p->roomcode == r.roomcode) listed = p;
            }
            if (listed) listed->setFromMap(r.toJson());
            else _roomStructure->personal << std::make_shared<RoomMain>(r);
        }
    });
    coldstart_detail::log(QStringLiteral("localdb 나만의 방 정보 취합 실행 ") + QString::number(_roomStructure->personal.size()));
    const QList<RoomMainPtr> personalRooms = _roomStructure->personal;
    setUpRooms(personalRooms, QLatin1String("1"), QStringLiteral("loading_personal_room_setup"),
               _personalUserChatData, QStringLiteral("loadAppInitData_sub:autoNav-personal"), true);
    if (!publicRooms.isEmpty() && !personalRooms.isEmpty() && !isBackgroundPhase) {
        setAppLaunchProcessing(false, QStringLiteral("loadAppInitData_sub:rooms-ready"));
        notifyListeners();
    }
    const QString user = loginUserInfo().userCode;
    const std::optional<QString> device = KORV_DEVICE_PROVIDER::instance().current_deviceId;
    korv::runDetached(
        [](QString u, std::optional<QString> d) -> QCoro::Task<void> {
            co_await ProviderSink::instance().saveFMCToken(u, d);
        }(user, device),
        "saveFMCToken");
    setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_all_done")), login);
    qaivDebugPrint(QStringLiteral("loadAppInitData_sub() done! 실행  시간: ") + coldstart_detail::ms(watch.elapsed()));
    if (!isBackgroundPhase) {
        setAppLaunchProcessing(false, QStringLiteral("loadAppInitData_sub:done"));
        setLaunched(true, QStringLiteral("loadAppInitData_sub:done"));
    }
    notifyListeners();
    co_return loginUserInfo();
}

// ---------------------------------------------------------------- early navigation

QCoro::Task<bool> KORV_INTERFACE_PROVIDER::_tryEarlyAutoNavToTarget(QString place, bool allowLocal) {
    const QString target = autoNavTargetRoomCode;
    if (target.isEmpty() || target == QLatin1String("0") || _isLoginProcess) co_return false;
    const QString tag = QStringLiteral("[earlyAutoNav:") + place + QStringLiteral("] ");
    try {
        if (coldstart_detail::holds(_roomStructure->public_, target) || coldstart_detail::holds(_roomStructure->personal, target)) {
            coldstart_detail::log(tag + QStringLiteral("구조에 이미 있음 → loadAppInitData_sub 재정렬 매칭에 위임 room=") + target);
            co_return false;
        }
        RoomMainPtr room;
        bool fromPool = false;
        if (const KorvChatDataPtr cd = getChatDataByRoomCode(target)) {
            room = cd->getRoomInfo();
            fromPool = room != nullptr;
        }
        if (!room && allowLocal) room = co_await getRoomFromLocalDB(target);
        if (!room) {
            room = co_await coldstart_detail::roomFromServerWithin(loginUserInfo().userCode, target, QStringLiteral("earlyAutoNav:") + place,
                                                 std::chrono::seconds(3));
        }
        if (!room || room->isDeleted) {
            coldstart_detail::log(tag + QStringLiteral("방 미확보(로컬/서버) → 종전 sub 매칭에 위임 room=") + target);
            co_return false;
        }
        if (room->private_ != QLatin1String("1") && !coldstart_detail::isUsersGroup(room->groupcode)) {
            coldstart_detail::log(tag + QStringLiteral("그룹 미적재(group=") + room->groupcode +
                QStringLiteral(") → 그룹 동기 후 sub 매칭에 위임 room=") + target);
            co_return false;
        }
        if (autoNavTargetRoomCode != target) {
            coldstart_detail::log(tag + QStringLiteral("타겟이 이미 소비됨 → 무동작 room=") + target);
            co_return false;
        }
        autoNavTargetRoomCode.clear();
        QString messages = QStringLiteral("pool");
        if (!fromPool) {
            QList<ChatMessagePtr> held = _chatMessagePool->roomMessages(room->roomcode);
            coldstart_detail::sortByMessageCode(held);
            messages = QString::number(held.size());
            auto cd = KorvChatData::create(
                {.groupCode = room->groupcode, .messages = held, .roomInfo = room, .roomType = room->roomtype});
            if (room->roomtype == QLatin1String("1")) addChatDataInPublic(cd, false);
            else addChatDataInPersonal(cd, false);
        }
        setAppLaunchProcessing(false, QStringLiteral("earlyAutoNav:") + place);
        notifyListeners();
        coldstart_detail::log(tag + QStringLiteral("목적지 선확보 → 즉시 이동 room=") + target + QStringLiteral(" group=") + room->groupcode +
            QStringLiteral(" type=") + room->roomtype + QStringLiteral(" msgs=") + messages);
        if (coldStartHooks.openRoom) {
            coldStartHooks.openRoom(coldstart_detail::navigationRequest(*room), QStringLiteral("earlyAutoNav:") + place,
                                    room->private_ == QLatin1String("1"));
        }
        co_return true;
    } catch (const std::exception& e) {
        coldstart_detail::log(tag + QStringLiteral("예외(종전 흐름 지속): ") + coldstart_detail::errorText(e));
    }
    co_return false;
}

// ---------------------------------------------------------------- phase B

QCoro::Task<void> KORV_INTERFACE_PROVIDER::_loadAppInitData_phaseB() {
    // Started without waiting: a logout flush meanwhile raises the local-data
    // epoch, and from then on this phase writes and announces nothing more.
    const LocalDataFence fence;
    coldstart_detail::LapClock laps;
    qint64 userInfo = 0, schedules = 0, reconcile = 0, chatEvents = 0, groups = 0, interest = 0, roomStructure = 0,
           sub = 0, unread = 0, bgSync = 0;
    qsizetype groupCount = 0;
    bool boxPassStarted = false;
    const auto startBoxPass = [this, &boxPassStarted, &fence] {
        boxPassStarted = true;
        if (fence.stale()) return;
        if (coldStartHooks.startPhaseBBoxPass) korv::runDetached(coldStartHooks.startPhaseBBoxPass(), "phaseB box pass");
        else coldstart_detail::log(QStringLiteral("[COLD_START] 단계 미설치 — 건너뜀: startPhaseBBoxPass"));
    };
    setBackgroundSyncInProgress(true);
    startupGateLog(QStringLiteral("isBackgroundSyncInProgress"), true, QStringLiteral("phaseB:start"));
    notifyListeners();
    coldstart_detail::log(QStringLiteral("[COLD_START] Phase B 시작 (백그라운드 동기화)"));
    const QString user = loginUserInfo().userCode;
    const QString userName = loginUserInfo().userName;
    try {
        const auto stop = [&fence](const char* where) {
            if (!fence.stale()) return false;
            coldstart_detail::log(QStringLiteral("[COLD_START] Phase B 중단 — 로컬 데이터가 비워짐: ") + QString::fromLatin1(where));
            return true;
        };
        if (!user.isEmpty() && user != QLatin1String("0") && coldStartHooks.recordBackgroundSyncUser) {
            co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] BG updateUserCode 실패 (무시): "),
                             [&, this] { return coldStartHooks.recordBackgroundSyncUser(user, userName); });
        }
        if (coldStartHooks.updateLoginUserInfo) {
            co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] updateLoginUserInfo 실패: "),
                             [this] { return coldStartHooks.updateLoginUserInfo(); });
        }
        userInfo = laps.lap();
        if (stop("userInfo")) throw std::runtime_error("stale");
        korv::runDetached(
            [](QString code, std::function<QCoro::Task<int>(QList<qint64>, QList<qint64>)> reconcileStep,
               KorvDatabaseHelper* db, LocalDataFence f) -> QCoro::Task<void> {
                QElapsedTimer t;
                t.start();
                const auto fetchSchedules = [code]() -> QCoro::Task<void> {
                    co_await ProviderSink::instance().getChatSchedules2(code);
                };
                const bool fetched = co_await coldstart_detail::guarded(
                    QStringLiteral("[COLD_START] getChatSchedules2 실패(분리 실행): "), fetchSchedules);
                if (fetched && reconcileStep && db && !f.stale()) {
                    co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] reconcileSchedules 실패: "), [&]() -> QCoro::Task<void> {
                        const QSet<QString> roomCodes = co_await db->getAllRoomCodes();
                        QList<qint64> rooms, groupCodes;
                        for (const QString& c : roomCodes) {
                            bool ok = false;
                            const qint64 v = c.toLongLong(&ok);
                            if (ok) rooms << v;
                        }
                        for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
                            bool ok = false;
                            const qint64 v = g->groupCode.toLongLong(&ok);
                            if (ok) groupCodes << v;
                        }
                        const int removed = co_await reconcileStep(groupCodes, rooms);
                        if (removed > 0) {
                            coldstart_detail::log(QStringLiteral("[COLD_START] reconcileSchedules: 비멤버십 일정 ") + QString::number(removed) +
                                QStringLiteral("건 정리(알림 회수 포함)"));
                        }
                    });
                }
                coldstart_detail::log(QStringLiteral("[COLD_START] 일정 동기(분리 실행) 종료 ") + QString::number(t.elapsed()) +
                    QStringLiteral("ms"));
            }(user, coldStartHooks.reconcileSchedules, databaseHelper(), fence),
            "phaseB schedules");
        schedules = laps.lap();
        reconcile = laps.lap();
        co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] updateChatEventsFromServer 실패: "),
                         [this] { return chatEventsFromServer(QStringLiteral("coldStartPhaseB")); });
        chatEvents = laps.lap();
        if (stop("chatEvents")) throw std::runtime_error("stale");
        co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] getGroup 서버 동기화 실패: "), [&, this]() -> QCoro::Task<void> {
            co_await model_user::getGroup(user, true);
            if (fence.stale()) co_return;
            co_await setUserGroupsStep(KORV_GROUP_PROVIDER::instance().userGroups(), true, false);
        });
        groups = laps.lap();
        groupCount = KORV_GROUP_PROVIDER::instance().userGroups().size();
        if (stop("groups")) throw std::runtime_error("stale");
        korv::runDetached(SessionSink::instance().loadInterestGroups(user), "phaseB loadInterestGroups");
        interest = laps.lap();
        co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] getRoomStructure 실패: "), [&]() -> QCoro::Task<void> {
            const RoomStructureOptions options{.enable_update = true};
            co_await getRoomStructure(user, options);
        });
        roomStructure = laps.lap();
        if (stop("roomStructure")) throw std::runtime_error("stale");
        bumpBackgroundSyncEpoch(QStringLiteral("phaseB:roomStructure"));
        co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] loadAppInitData_sub 실패: "),
                         [this]() -> QCoro::Task<void> { co_await loadAppInitData_sub(true); });
        sub = laps.lap();
        if (stop("sub")) throw std::runtime_error("stale");
        {
            const std::optional<QString> device = KORV_DEVICE_PROVIDER::instance().current_deviceId;
            korv::runDetached(
                [](QString u, std::optional<QString> d) -> QCoro::Task<void> {
                    co_await ProviderSink::instance().saveFMCToken(u, d);
                }(user, device),
                "phaseB saveFMCToken");
        }
        const bool refreshed = co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] refreshUnreadStatus 실패: "), []() -> QCoro::Task<void> {
            co_await AppShellSink::instance().refreshUnreadStatus(QStringLiteral("cold_start_background"));
        });
        if (refreshed) {
            co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] cleanupStaleNotifications 실패: "), []() -> QCoro::Task<void> {
                co_await ProviderSink::instance().cleanupStaleNotifications();
                coldstart_detail::log(QStringLiteral("[COLD_START] cleanupStaleNotifications 완료"));
            });
        }
        unread = laps.lap();
        startBoxPass();
        co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] consumePendingBgSync 실패: "), []() -> QCoro::Task<void> {
            co_await ChatServicesSink::instance().consumePendingBgSync();
        });
        bgSync = laps.lap();
    } catch (const std::exception& e) {
        if (!fence.stale()) coldstart_detail::log(QStringLiteral("[COLD_START] Phase B 전체 오류: ") + coldstart_detail::errorText(e));
    }
    if (!boxPassStarted) startBoxPass();
    setBackgroundSyncInProgress(false);
    startupGateLog(QStringLiteral("isBackgroundSyncInProgress"), false, QStringLiteral("phaseB:end"));
    groupMaxMsgCodes.clear();
    if (_isStorageUpgrading) _isStorageUpgrading = false;
    startupTimingLog(QStringLiteral("phaseB laps: userInfo=") + coldstart_detail::ms(userInfo) + QStringLiteral(" schedules=") + coldstart_detail::ms(schedules) +
                     QStringLiteral(" reconcile=") + coldstart_detail::ms(reconcile) + QStringLiteral(" chatEvents=") + coldstart_detail::ms(chatEvents) +
                     QStringLiteral(" groups=") + coldstart_detail::ms(groups) + QStringLiteral("(n=") + QString::number(groupCount) +
                     QStringLiteral(") interest=") + coldstart_detail::ms(interest) + QStringLiteral(" roomStructure=") + coldstart_detail::ms(roomStructure) +
                     QStringLiteral(" sub=") + coldstart_detail::ms(sub) + QStringLiteral(" unread=") + coldstart_detail::ms(unread) +
                     QStringLiteral(" bgSync=") + coldstart_detail::ms(bgSync) + QStringLiteral(" total=") + coldstart_detail::ms(laps.total()) +
                     QStringLiteral(" t=") + coldstart_detail::ms(startupElapsedMs()));
    coldstart_detail::log(QStringLiteral("[COLD_START] Phase B 완료! 실행 시간: ") + coldstart_detail::ms(laps.total()));
    if (fence.stale()) co_return;
    bumpBackgroundSyncEpoch(QStringLiteral("phaseB:end"));
    notifyListeners();
}
