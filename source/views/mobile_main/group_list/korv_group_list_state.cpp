#include "views/mobile_main/group_list/korv_group_list_state.h"

#include <algorithm>
#include <cmath>

#include <QPointer>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "common/staff_checks.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/unread_message_status.h"
#include "models/chat_message.h"
#include "models/image_url.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/user_groups.h"
#include "platform/app_lifecycle_source.h"
#include "platform/async.h"
#include "platform/connectivity.h"
#include "platform/net_errors.h"
#include "services/calls/telecom_bridge_service.h"

namespace group_list {

double gridWidthHint(double w) {
    const int d = std::max(2, static_cast<int>(std::floor(w / 200)));
    const double m = d < 3 ? 42 : 5.0 * d + 37;
    double f = (w - m) / d;
    const double e = w - 10.0 * (d - 1) - 32 - 175.0 * d;
    if (e < 0) f += e / d;
    return f;
}

InterestRow interestRow(double w) {
    InterestRow row;
    row.perRow = std::clamp(static_cast<int>(std::floor((w - 32 + 10) / 80)), 1, 999);
    row.cardWidth = (w - 32 - (row.perRow - 1) * 10.0) / row.perRow;
    return row;
}

qint64 groupSortKey(const QString& groupCode) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    qint64 key = 0;
    const auto all = session.getAllChatData();
    for (const auto& chat : all) {
        if (!chat || chat->groupCode != groupCode) continue;
        const auto room = chat->heldRoomInfo();
        if (room && room->isDeleted) continue;
        if (chat->messages.isEmpty() || !chat->messages.last()) continue;
        bool ok = false;
        const qint64 code = chat->messages.last()->msgcode.toLongLong(&ok);
        if (ok) key = std::max(key, code);
    }
    if (key == 0) key = session.groupMaxMsgCodes.value(groupCode, 0);
    return key;
}

}  // namespace group_list

namespace {

KORV_INTERFACE_PROVIDER& glSession() { return KORV_INTERFACE_PROVIDER::instance(); }
KORV_SOCKETSERVICE_PROVIDER& glLink() { return KORV_SOCKETSERVICE_PROVIDER::instance(); }

QString glLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

bool glUserCodeIsSet(const QString& code) { return !code.isEmpty() && code != QLatin1String("0"); }

QString glFirstConnectivityKind() {
    const QStringList kinds = korv::Connectivity::instance().kinds();
    return kinds.isEmpty() ? QStringLiteral("none") : kinds.first();
}

// Text of a JSON member whatever its type; "" when missing.
QString glJsonText(const korv::Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key)) return QString();
    const auto& v = map.at(key);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

// The list's presence as the signed-in user: the initial one carries
// "appinfo" and its description near the end, the return one its
// description third (member order is part of the signal).
korv::Json glPresenceSignal(const QString& description, bool initial) {
    const User& me = glSession().loginUserInfo();
    korv::Json signal = korv::Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = KORV_DEVICE_PROVIDER::instance().buildNumber;
    if (initial) {
        signal["appinfo"] = "";
    } else {
        signal["description"] = description.toStdString();
    }
    signal["usercode"] = me.userCode.toStdString();
    signal["username"] = me.userName.toStdString();
    signal["groupcode"] = "grouplist";
    signal["roomcode"] = "";
    signal["msgcode"] = "";
    signal["receivers"] = korv::Json::array();
    if (initial) signal["description"] = description.toStdString();
    signal["state"] = "online";
    return signal;
}

// Five gate-blocked builds of a run are logged, later ones are not.
int& glGateBlockedLogs() {
    static int count = 0;
    return count;
}

}  // namespace

KorvGroupListViewState::KorvGroupListViewState(QObject* parent)
    : QObject(parent),
      _addGroupItem(QString::fromLatin1(kAddGroupCode), glLabel("korv_copy"),
                    korv::imageUrl(QStringLiteral("user"), QStringLiteral("default")), glLabel("add_korv_and_invite_code")),
      _requestedGroup(noGroupRecord()) {
    _addGroupItem.isGroupAdmin = false;
    _addGroupItem.isMealAdmin = false;
}

KorvGroupListViewState::~KorvGroupListViewState() {
    cancelTrailing();
    stopTimer();
    TelecomBridgeService::instance().clearAcceptedCallHook(this);
}

GroupMain KorvGroupListViewState::noGroupRecord() {
    korv::Json map = korv::Json::object();
    map["groupcode"] = "0";
    map["groupname"] = "";
    map["groupdesc"] = "";
    map["groupimage"] = "";
    map["groupadmin"] = "";
    return GroupMain::fromJson(map);
}

QString KorvGroupListViewState::location() {
    return glJsonText(glLink().presenceSignal, "groupcode");
}

void KorvGroupListViewState::writeGroupListLocation() {
    auto& presence = glLink().presenceSignal;
    if (!presence.is_object()) presence = korv::Json::object();
    presence["groupcode"] = "grouplist";
}

QString KorvGroupListViewState::loginGroup() { return glSession().loginUserInfo().groupCode; }

bool KorvGroupListViewState::isSignedIn() { return glSession().isLoginState(); }

qint64 KorvGroupListViewState::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(korv::steadyNow().time_since_epoch()).count();
}

void KorvGroupListViewState::redraw() { Q_EMIT redrawRequested(); }

// ---- start and disposal

void KorvGroupListViewState::start() {
    if (_started) return;
    _started = true;
    loadSectionExpandStates();
    auto& connectivity = korv::Connectivity::instance();
    connect(&connectivity, &korv::Connectivity::changed, this, [this] {
        // Repeated reports of the same kinds are dropped.
        const QStringList kinds = korv::Connectivity::instance().kinds();
        if (_lastConnectivity == kinds) return;
        _lastConnectivity = kinds;
        updateConnectionStatus(kinds);
    });
    connect(&glLink(), &KORV_SOCKETSERVICE_PROVIDER::changed, this, &KorvGroupListViewState::onDataReceived);
    connect(&Badgeprovider::instance(), &Badgeprovider::changed, this, [this] {
        if (!glSession().isAppLaunchProcessing()) redraw();
    });
    _lastEpoch = glSession().backgroundSyncEpoch();
    connect(&glSession(), &KORV_INTERFACE_PROVIDER::changed, this, [this] {
        if (glSession().backgroundSyncEpoch() != _lastEpoch) {
            _lastEpoch = glSession().backgroundSyncEpoch();
            onBackgroundSyncEpoch();
        }
    });
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(std::make_shared<GroupMain>(noGroupRecord()));
    korv::runDetached(sendInitialSignalToServer(QStringLiteral("group list init")), "grouplist:initialSignal");
    connect(&AppLifecycleSource::platform(), &AppLifecycleSource::stateChanged, this,
            &KorvGroupListViewState::didChangeAppLifecycleState);
}

QCoro::Task<void> KorvGroupListViewState::postFrameStart() {
    QPointer<KorvGroupListViewState> self(this);
    // The desktop takes no OS call screen: only the accepted-call hook is registered.
    auto& bridge = TelecomBridgeService::instance();
    bridge.setAcceptedCallHook(this, [self](korv::Json payload) -> QCoro::Task<void> {
        if (self) co_await self->enterAcceptedCall(std::move(payload));
    });
    bridge.ensureEventStream();
    co_await bridge.consumePendingRemoteAnswer(QStringLiteral("groupList.initState"));
    if (!self) co_return;

    // A chat room left pending by a notification opens once.
    try {
        const QString navi = co_await KorvDatabaseHelper::instance().getNaviCode();
        if (!self) co_return;
        if (!navi.isEmpty() && navi != QLatin1String("undefined")) {
            const korv::Json record = korv::Json::parse(navi.toStdString());
            if (record.is_object() && glJsonText(record, "type") == QLatin1String("instant")) {
                co_await KorvDatabaseHelper::instance().setNaviCode(QStringLiteral("undefined"));
                if (!self) co_return;
                const QString data = QString::fromStdString(record.value("data", korv::Json::object()).dump());
                if (glSession().moveToCIF) {
                    korv::runDetached(glSession().moveToCIF(data, QStringLiteral("groupList.initState"), nullptr, false),
                                      "grouplist:pendingNavigation");
                }
            }
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("백그라운드 수신 네비게이션코드로 알림데이터 파징: ") +
                       korv::errorText(std::current_exception()));
    }
    if (!self) co_return;
    co_await refreshUnreadStatus(QStringLiteral("KorvGroupListView.initState"));
    if (!self) co_return;
    try {
        co_await ProviderSink::instance().cleanupStaleNotifications();
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[GROUP_LIST] cleanupStaleNotifications 실패: ") +
                       korv::errorText(std::current_exception()));
    }
    if (!self) co_return;
    co_await messageUpdate();
    if (!self) co_return;
    if (loginGroup() == QLatin1String("0") && !isChatRoomMounted()) writeGroupListLocation();
    Badgeprovider::instance().updateBddgeCount(QStringLiteral("KorvGroupListView.initState()"));
    redraw();
    korv::runDetached(checkNetworkState(), "grouplist:networkCheck");
}

QCoro::Task<void> KorvGroupListViewState::enterAcceptedCall(korv::Json payload) {
    QPointer<KorvGroupListViewState> self(this);
    korv::Json record = korv::Json::object();
    record["type"] = "voip";
    record["data"] = payload;
    co_await KorvDatabaseHelper::instance().setNaviCode(QString::fromStdString(record.dump()));
    if (!self) co_return;
    // Joining is the phone's call screen; the desktop hears of calls through
    // the socket's call signals instead.
    qaivDebugTELECOM(QStringLiteral("[TELECOM] accepted call stored as navigation record; no OS call screen here"));
}

// ---- section states

void KorvGroupListViewState::loadSectionExpandStates(int retryCount) {
    if (_sectionStatesLoaded) return;
    if (!glSession().preferenceStore()) {
        if (retryCount < 30) {
            korv::Clock::instance().schedule(std::chrono::milliseconds(100), this,
                                             [this, retryCount] { loadSectionExpandStates(retryCount + 1); });
        } else {
            qaivDebugPrint(QStringLiteral("[GroupList] prefs 미로드 — 섹션 접기 상태 기본값 유지 (retry=") +
                           QString::number(retryCount) + QLatin1Char(')'));
        }
        return;
    }
    const bool interest = getKorvPreferBool(QStringLiteral("interest_group_expanded"), QStringLiteral("0"),
                                            QStringLiteral("0"), true);
    const bool groups =
        getKorvPreferBool(QStringLiteral("group_expanded"), QStringLiteral("0"), QStringLiteral("0"), true);
    _sectionStatesLoaded = true;
    if (interest != _isInterestGroupExpanded || groups != _isGroupExpanded) {
        _isInterestGroupExpanded = interest;
        _isGroupExpanded = groups;
        redraw();
    }
}

void KorvGroupListViewState::storeSectionState(const char* key, bool value, const char* missingLine) {
    if (!glSession().preferenceStore()) {
        qaivDebugPrint(QString::fromUtf8(missingLine));
        return;
    }
    korv::runDetached(
        setKorvPreferBool(QString::fromLatin1(key), QStringLiteral("0"), QStringLiteral("0"), value),
        "grouplist:sectionState");
}

void KorvGroupListViewState::toggleGroupExpanded() {
    _isGroupExpanded = !_isGroupExpanded;
    redraw();
    storeSectionState("group_expanded", _isGroupExpanded,
                      "[GroupList] prefs 미로드 — group_expanded 저장 지연/누락 가능");
}

void KorvGroupListViewState::toggleInterestGroupExpanded() {
    _isInterestGroupExpanded = !_isInterestGroupExpanded;
    redraw();
    storeSectionState("interest_group_expanded", _isInterestGroupExpanded,
                      "[GroupList] prefs 미로드 — interest_group_expanded 저장 지연/누락 가능");
}

void KorvGroupListViewState::toggleRndExpanded() {
    _isRndExpanded = !_isRndExpanded;
    redraw();
}

void KorvGroupListViewState::toggleGroupListMode() {
    _isGroupListMode = !_isGroupListMode;
    redraw();
}

// ---- the rebuild gate

bool KorvGroupListViewState::showsList() const { return _content.has_value() && !glSession().isLoginProcess(); }

bool KorvGroupListViewState::build() {
    const bool launching = glSession().isAppLaunchProcessing();
    const bool forcedOnTop = _forceLiveRefresh && !launching && isTopRoute();
    const QString where = location();
    const QString group = loginGroup();
    if ((where == QLatin1String("grouplist") && group == QLatin1String("0") && !launching) || _gateOpened ||
        forcedOnTop) {
        updateGroupWidgetList(QStringLiteral("groupList.build()"));
        writeGroupListLocation();
    } else if (glGateBlockedLogs() < 5) {
        ++glGateBlockedLogs();
        glSession().startupTimingLog(
            QStringLiteral("grouplist build gate-blocked t=") +
            QString::number(KORV_INTERFACE_PROVIDER::startupElapsedMs()) + QStringLiteral("ms g=") + where +
            QStringLiteral(" lg=") + group + QStringLiteral(" launch=") + QString::fromLatin1(launching ? "true" : "false") +
            QStringLiteral(" bgSync=") +
            QString::fromLatin1(glSession().isBackgroundSyncInProgress() ? "true" : "false"));
    }
    // Self-repair: a signed-in user with groups never stays on the splash.
    if (!_content && !glSession().isLoginProcess() && isSignedIn() &&
        !KORV_GROUP_PROVIDER::instance().userGroups().isEmpty() && isTopRoute()) {
        writeGroupListLocation();
        if (glSession().isAppLaunchProcessing()) {
            glSession().setAppLaunchProcessing(false, QStringLiteral("grouplist:self-heal"));
        }
        updateGroupWidgetList(QStringLiteral("groupList.build() - self-heal after nav back (empty list recovered)"));
    }
    static bool firstNonEmptyLogged = false;
    if (_content && !firstNonEmptyLogged) {
        firstNonEmptyLogged = true;
        glSession().startupTimingLog(QStringLiteral("grouplist first non-empty build t=") +
                                   QString::number(KORV_INTERFACE_PROVIDER::startupElapsedMs()) +
                                   QStringLiteral("ms items=") + QString::number(_sortedGroups.size()));
    }
    return showsList();
}

void KorvGroupListViewState::updateGroupWidgetList(const QString& reason) {
    if (glSession().isAppLaunchProcessing()) return;
    const bool widthChanged = _screenWidth > 0 && (!_lastBuildWidth || *_lastBuildWidth != _screenWidth);
    const qint64 now = nowMs();
    if (!widthChanged && !_forceLiveRefresh && glSession().isBackgroundSyncInProgress() && _content &&
        _lastLiveRefreshMs) {
        const qint64 since = now - *_lastLiveRefreshMs;
        if (since < kThrottleMs) {
            scheduleTrailingLiveRefresh(static_cast<int>(kThrottleMs - since));
            static bool logged = false;
            if (!logged) {
                logged = true;
                glSession().startupTimingLog(QStringLiteral("grouplist throttled-return t=") + QString::number(now) +
                                           QStringLiteral("ms since=") + QString::number(since) + QStringLiteral("ms"));
            }
            return;
        }
    }
    if (loginGroup() == QLatin1String("0") && !isChatRoomMounted()) writeGroupListLocation();
    if (!widthChanged && location() != QLatin1String("grouplist")) {
        const QString room = glJsonText(glLink().presenceSignal, "roomcode");
        if (!room.contains(QLatin1String("chatlist")) && isSignedIn()) return;
    }
    _lastLiveRefreshMs = now;
    cancelTrailing();
    const bool forced = _forceLiveRefresh;
    _forceLiveRefresh = false;
    if (glSession().isBackgroundSyncInProgress() || forced) {
        glSession().startupTimingLog(QStringLiteral("grouplist live refresh t=") +
                                   QString::number(KORV_INTERFACE_PROVIDER::startupElapsedMs()) +
                                   QStringLiteral("ms forced=") + QString::fromLatin1(forced ? "true" : "false") +
                                   QStringLiteral(" reason=") + reason);
    }
    updateGroupWidgetListContent();
}

QList<GroupMain> KorvGroupListViewState::updateGroupWidgetListContent() {
    QList<GroupMain> groups;
    for (const auto& g : std::as_const(KORV_GROUP_PROVIDER::instance().userGroups())) {
        if (g) groups << *g;
    }
    glSession().getAllChatData();
    QList<QPair<qint64, GroupMain>> keyed;
    for (const GroupMain& g : std::as_const(groups)) keyed.append({group_list::groupSortKey(g.groupCode), g});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    _sortedGroups.clear();
    for (const auto& [key, g] : std::as_const(keyed)) {
        if (g.groupCode != QLatin1String("0")) _sortedGroups << g;
    }
    _sortedGroups << _addGroupItem;

    group_list::Content content;
    const User& me = glSession().loginUserInfo();
    if (isSignedIn() || glUserCodeIsSet(me.userCode)) {
        korv::runDetached(glSession().updateLoginUserInfo(noGroupRecord(), me), "grouplist:baseRecord");
        const User& base = glSession().loginUserInfo();
        content.userCard.name = base.userName.isEmpty() ? glLabel("korv_copy_welcome") : base.userName;
        content.userCard.description = base.userDesc.isEmpty() ? glLabel("korv_copy") : base.userDesc;
        content.userCard.imageUrl = base.userImage;
    } else {
        content.userCard.name = glLabel("korv_copy_welcome");
        content.userCard.description = glLabel("korv_copy");
    }
    for (const auto& g : std::as_const(glSession().interestGroups())) {
        if (g) content.interestGroups << *g;
    }
    content.groups = _sortedGroups;
    const QString myCode = glSession().loginUserInfo().userCode;
    content.developerSection = glUserCodeIsSet(myCode) && isHALVEK_CREW_RND(myCode);
    if (!glUserCodeIsSet(myCode)) {
        content.guide = group_list::Guide::registerAccount;
    } else if (_sortedGroups.size() == 1) {
        content.guide = group_list::Guide::welcome;
    }
    _content = std::move(content);
    _lastBuildWidth = _screenWidth;
    ++_rebuilds;
    return _sortedGroups;
}

void KorvGroupListViewState::scheduleTrailingLiveRefresh(int delayMs) {
    if (_trailingTimer != 0) return;
    _trailingTimer = korv::Clock::instance().schedule(std::chrono::milliseconds(std::max(1, delayMs)), this, [this] {
        _trailingTimer = 0;
        redraw();
    });
}

void KorvGroupListViewState::cancelTrailing() {
    if (_trailingTimer == 0) return;
    korv::Clock::instance().cancel(_trailingTimer);
    _trailingTimer = 0;
}

void KorvGroupListViewState::onBackgroundSyncEpoch() {
    _forceLiveRefresh = true;
    cancelTrailing();
    glSession().startupTimingLog(QStringLiteral("grouplist forced refresh t=") +
                               QString::number(KORV_INTERFACE_PROVIDER::startupElapsedMs()) + QStringLiteral("ms epoch=") +
                               QString::number(glSession().backgroundSyncEpoch()) + QStringLiteral(" reason=") +
                               glSession().backgroundSyncEpochReason());
    redraw();
}

void KorvGroupListViewState::onSplashTapped() {
    writeGroupListLocation();
    glSession().setAppLaunchProcessing(false, QStringLiteral("grouplist:splash-tap"));
    _gateOpened = true;
    redraw();
}

void KorvGroupListViewState::didPopNext() {
    if (_content && !glSession().isLoginProcess()) return;
    if (!isSignedIn() || KORV_GROUP_PROVIDER::instance().userGroups().isEmpty()) return;
    if (!isChatRoomMounted()) writeGroupListLocation();
    glSession().setAppLaunchProcessing(false, QStringLiteral("grouplist:didPopNext"));
    _gateOpened = true;
    redraw();
}

void KorvGroupListViewState::refresh() {
    if (loginGroup() == QLatin1String("0") && !isChatRoomMounted()) writeGroupListLocation();
    if (location() == QLatin1String("grouplist")) redraw();
}

// ---- timers

void KorvGroupListViewState::startTimer() {
    if (_refreshTimer != 0) return;
    const auto tick = [this](auto& self) -> void {
        _refreshTimer = korv::Clock::instance().schedule(std::chrono::seconds(kRedrawPeriodSeconds), this,
                                                         [this, self] {
                                                             refresh();
                                                             self(self);
                                                         });
    };
    tick(tick);
}

void KorvGroupListViewState::stopTimer() {
    _isNavigating = false;
    if (_refreshTimer == 0) return;
    korv::Clock::instance().cancel(_refreshTimer);
    _refreshTimer = 0;
}

// ---- presence

QCoro::Task<void> KorvGroupListViewState::sendInitialSignalToServer(QString reason) {
    QPointer<KorvGroupListViewState> self(this);
    if (isChatRoomMounted()) co_return;
    if (loginGroup() == QLatin1String("0")) writeGroupListLocation();
    const User& me = glSession().loginUserInfo();
    if ((glSession().autoNavigationFlag() && me.userCode == QLatin1String("0")) ||
        location() != QLatin1String("grouplist")) {
        qaivDebugPrint(QStringLiteral("PASSED sendInitialSignalToServer"));
        co_return;
    }
    auto current = std::make_shared<GroupMain>(noGroupRecord());
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(current);
    if (loginGroup() != QLatin1String("0")) {
        co_await glSession().updateLoginUserInfo(*current, glSession().loginUserInfo());
        if (!self) co_return;
        redraw();
    }
    const korv::Json signal =
        glPresenceSignal(reason + QStringLiteral("_[") + glFirstConnectivityKind() + QStringLiteral(", ") +
                             glLink().strAppLifecycleState() + QLatin1Char(']'),
                         true);
    glLink().presenceSignal = signal;
    co_await glLink().sendSignal(signal, reason);
    if (!self) co_return;
    // The service check follows the first presence from the list.
    Q_EMIT serviceCheckRequested();
}

void KorvGroupListViewState::comebackFromCLV() {
    if (isChatRoomMounted()) {
        qaivDebugPrint(QStringLiteral("[comeback_From_CLV] 활성 채팅방 존재 — grouplist presence 신고 스킵(위치 엄수)"));
        return;
    }
    if (!isTopRoute()) {
        qaivDebugPrint(QStringLiteral("[comeback_From_CLV] 그룹리스트가 최상위 아님 — grouplist presence 신고 스킵(위치 엄수)"));
        return;
    }
    auto& presence = glLink().presenceSignal;
    if (!presence.is_object()) presence = korv::Json::object();
    presence["groupcode"] = "grouplist";
    presence["roomcode"] = "";
    _isNavigating = false;
    glSession().setAutoNavigationFlag(false);
    Q_EMIT contextRegistrationRequested();
    Badgeprovider::instance().updateBddgeCount(QStringLiteral("comeback_From_CLV()"));
    const auto previous = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    const User& me = glSession().loginUserInfo();
    if (glUserCodeIsSet(me.userCode)) {
        const korv::Json signal = glPresenceSignal(
            QStringLiteral("comeback_From_CLV from (") + (previous ? previous->groupName : QString()) + QLatin1Char(')'),
            false);
        glLink().presenceSignal = signal;
        korv::runDetached(
            [](korv::Json s) -> QCoro::Task<void> {
                try {
                    co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendSignal(std::move(s),
                                                                                QStringLiteral("comeback_From_CLV"));
                } catch (...) {
                    qaivDebugPrint(QStringLiteral("[comeback_From_CLV] exit signal 실패: ") +
                                   korv::errorText(std::current_exception()));
                }
            }(signal),
            "grouplist:comeback");
    }
    auto noGroup = std::make_shared<GroupMain>(noGroupRecord());
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(noGroup);
    QPointer<KorvGroupListViewState> self(this);
    korv::runDetached(
        [](QPointer<KorvGroupListViewState> self, GroupMain group) -> QCoro::Task<void> {
            try {
                co_await KORV_INTERFACE_PROVIDER::instance().updateLoginUserInfo(
                    group, KORV_INTERFACE_PROVIDER::instance().loginUserInfo());
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[comeback_From_CLV] updateLoginUserInfo 실패: ") +
                               korv::errorText(std::current_exception()));
                if (self) self->refresh();
                co_return;
            }
            if (!self) co_return;
            co_await self->messageUpdate();
            if (!self) co_return;
            co_await ProviderSink::instance().setAppBadgeCount(QStringLiteral("comeback_From_CLV()"), false);
            if (self) self->refresh();
        }(self, *noGroup),
        "grouplist:comebackReload");
}

void KorvGroupListViewState::pushedPagePopped() {
    comebackFromCLV();
    startTimer();
    redraw();
}

// ---- refreshes and reactions

QCoro::Task<QList<std::shared_ptr<ChatMessage>>> KorvGroupListViewState::messageUpdate() {
    if (loginGroup() == QLatin1String("0") && !isChatRoomMounted()) writeGroupListLocation();
    if (location() != QLatin1String("grouplist")) co_return {};
    co_return co_await glSession().messageUpdate(QStringLiteral("grouplist.messageUpdate()"));
}

QCoro::Task<void> KorvGroupListViewState::refreshList() {
    QPointer<KorvGroupListViewState> self(this);
    if (_refreshing) co_return;
    _refreshing = true;
    redraw();
    try {
        comebackFromCLV();
        // Computed before the await: a conditional inside an await expression is miscompiled here.
        const auto current = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
        GroupMain group = current ? *current : noGroupRecord();
        co_await glSession().updateLoginUserInfo(std::move(group), glSession().loginUserInfo(), true);
        QStringList before;
        for (const auto& g : std::as_const(KORV_GROUP_PROVIDER::instance().userGroups())) {
            if (g) before << g->groupCode;
        }
        // A failed fetch answers the groups held, so nothing below removes any.
        const QList<GroupMain> received = co_await model_user::getGroup(glSession().loginUserInfo().userCode);
        QStringList after;
        for (const auto& g : std::as_const(KORV_GROUP_PROVIDER::instance().userGroups())) {
            if (g) after << g->groupCode;
        }
        QStringList removed;
        for (const QString& code : std::as_const(before)) {
            if (!after.contains(code)) removed << code;
        }
        if (!removed.isEmpty()) {
            QList<std::shared_ptr<User>> kept;
            const auto& pool = glSession().userPool();
            for (const auto& u : pool) {
                if (u && !removed.contains(u->groupCode)) kept << u;
            }
            if (kept.size() != pool.size()) glSession().setUserPool(kept);
        }
        if (!received.isEmpty()) {
            QList<std::shared_ptr<GroupMain>> groups;
            for (const GroupMain& g : received) groups << std::make_shared<GroupMain>(g);
            co_await glSession().set_UserGroups_And_Update_UserPool(groups, true);
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("KorvGroupListViewState.refreshList() ") +
                       korv::errorText(std::current_exception()));
    }
    if (!self) co_return;
    _refreshing = false;
    // The reloaded list is rebuilt even inside the throttle window.
    _gateOpened = _gateOpened || location() == QLatin1String("grouplist");
    refresh();
    Q_EMIT redrawRequested();
}

void KorvGroupListViewState::onDataReceived() {
    if (isChatRoomMounted()) return;
    auto& service = glLink();
    if (loginGroup() == QLatin1String("0")) writeGroupListLocation();
    if (location() != QLatin1String("grouplist")) return;
    const QString chat = service.shouldExecFunction_ChatInterface_Trigger;
    if (!chat.isEmpty()) {
        static const QStringList kNewMessage{QStringLiteral("NEW_CHAT_ROOM"), QStringLiteral("NEW_MESSAGE"),
                                             QStringLiteral("NEW_MY_MESSAGE"),
                                             QStringLiteral("NEW_MESSAGE_ALREDYREAD")};
        QPointer<KorvGroupListViewState> self(this);
        if (kNewMessage.contains(chat)) {
            korv::runDetached(
                [](QPointer<KorvGroupListViewState> self, QString trigger) -> QCoro::Task<void> {
                    if (!self) co_return;
                    const auto fresh = co_await self->messageUpdate();
                    if (!self) co_return;
                    qaivDebugPrint(QStringLiteral("messageUpdate: value: ") +
                                   (fresh.isEmpty() || !fresh.first() ? QString() : fresh.first()->msgcode));
                    self->refresh();
                    co_await ProviderSink::instance().setAppBadgeCount(
                        QStringLiteral("grouplist / _onDataReceived() ") + trigger + QStringLiteral(": IN GROUP_LIST"),
                        false);
                }(self, chat),
                "grouplist:newMessage");
        } else if (chat == QLatin1String("INCOMMING")) {
            const korv::Json received = service.lastReceivedSignal;
            const QString code = glJsonText(received, "connectionCode");
            if (code == QLatin1String("mic")) {
                korv::runDetached(
                    [](QPointer<KorvGroupListViewState> self, korv::Json map) -> QCoro::Task<void> {
                        try {
                            co_await korv::sleepFor(self.data(), std::chrono::milliseconds(150));
                            if (!self) co_return;
                            const QString room = glJsonText(map, "roomcode");
                            if (!room.isEmpty()) {
                                auto& s = KORV_INTERFACE_PROVIDER::instance();
                                co_await s.update_ChatData_LastRead_ByRoomCode(room, s.loginUserInfo().userCode);
                                if (!self) co_return;
                                co_await ProviderSink::instance().setAppBadgeCount(
                                    QStringLiteral("chatList _onDataReceived()"), false);
                                if (self) self->redraw();
                            }
                        } catch (...) {
                            qaivDebugPrint(QStringLiteral("KorvGroupListViewState._onDataReceived() INCOMMING ERROR ") +
                                           korv::errorText(std::current_exception()));
                        }
                    }(self, received),
                    "grouplist:incomming");
            } else {
                qaivDebugSOCKET(QStringLiteral("[TRIGGER-STALE] grouplist INCOMMING dropped (payload code=") + code +
                                QLatin1Char(')'));
            }
        }
        service.setShouldExecFunction_ChatInterface_Trigger(QString());
    }
    const QString task = service.shouldExecFunction_Task_Trigger;
    if (task == QLatin1String("TASK_UPDATE_GROUPINFO") || task == QLatin1String("TASK_CREATE_GROUPINFO") ||
        task == QLatin1String("TASK_REMOVE_GROUPINFO")) {
        refresh();
    }
    if (!task.isEmpty()) service.shouldExecFunction_Task_Trigger.clear();
}

void KorvGroupListViewState::updateConnectionStatus(const QStringList& kinds) {
    if (loginGroup() == QLatin1String("0") && !isChatRoomMounted()) writeGroupListLocation();
    if (location() != QLatin1String("grouplist") || kinds.isEmpty()) return;
    const QString first = kinds.first();
    if (first != QLatin1String("wifi") && first != QLatin1String("mobile")) return;
    refreshMessagesThenBadge(QStringLiteral("KorvGroupListView.updateConnectionStatus()"), true);
}

void KorvGroupListViewState::refreshMessagesThenBadge(const QString& reason, bool force) {
    korv::runDetached(
        [](QPointer<KorvGroupListViewState> self, QString reason, bool force) -> QCoro::Task<void> {
            if (!self) co_return;
            co_await self->messageUpdate();
            if (!self) co_return;
            Badgeprovider::instance().updateBddgeCount(reason, force);
            self->redraw();
        }(QPointer<KorvGroupListViewState>(this), reason, force),
        "grouplist:messagesAndBadge");
}

void KorvGroupListViewState::didChangeAppLifecycleState(AppLifecycleState state) {
    if (loginGroup() == QLatin1String("0") && !isChatRoomMounted()) writeGroupListLocation();
    if (location() != QLatin1String("grouplist") || state != AppLifecycleState::resumed) return;
    const QStringList kinds = korv::Connectivity::instance().kinds();
    if (kinds.isEmpty() || kinds.first() == QLatin1String("none")) return;
    korv::runDetached(KORV_GROUP_PROVIDER::instance().loadInterestGroups(glSession().loginUserInfo().userCode),
                      "grouplist:interestGroups");
    refreshMessagesThenBadge(QStringLiteral("KorvGroupListView.didChangeAppLifecycleState()"), false);
    redraw();
}

QCoro::Task<void> KorvGroupListViewState::checkNetworkState() {
    if (_isNetworkAlertOpen) co_return;
    const QStringList kinds = korv::Connectivity::instance().kinds();
    if (!kinds.isEmpty() && kinds.first() != QLatin1String("none")) co_return;
    _isNetworkAlertOpen = true;
    Q_EMIT networkAlertRequested();
    co_return;
}

void KorvGroupListViewState::networkAlertClosed() { _isNetworkAlertOpen = false; }

// ---- entering groups

QCoro::Task<void> KorvGroupListViewState::onGroupCardTapped(GroupMain group) {
    co_await enterLatched(std::move(group), true, false);
}

QCoro::Task<void> KorvGroupListViewState::moveToGroup(GroupMain group) {
    co_await enterLatched(std::move(group), false, true);
}

QCoro::Task<void> KorvGroupListViewState::enterLatched(GroupMain group, bool withKey, bool fromRow) {
    if (_isNavigating) co_return;
    _isNavigating = true;
    QPointer<KorvGroupListViewState> self(this);
    try {
        auto& provider = KORV_GROUP_PROVIDER::instance();
        std::shared_ptr<GroupMain> record;
        for (const auto& g : std::as_const(provider.userGroups())) {
            if (g && g->groupCode == group.groupCode) {
                record = g;
                break;
            }
        }
        if (!record) {
            if (group.groupCode == QLatin1String(kAddGroupCode)) {
                stopTimer();
                Q_EMIT searchRequested();
            }
        } else {
            provider.setCurrentGroup(record);
            co_await glSession().updateLoginUserInfo(*record, glSession().loginUserInfo());
            if (!self) co_return;
            stopTimer();
            _requestedGroup = *record;
            Q_EMIT groupHomeRequested(withKey);
        }
    } catch (...) {
        if (fromRow) {
            qaivDebugPrint(QStringLiteral("KorvGroupListViewState.moveToGroup() ") +
                           korv::errorText(std::current_exception()));
        }
    }
    if (self) _isNavigating = false;
}

QCoro::Task<void> KorvGroupListViewState::enterGroup(GroupMain group) {
    QPointer<KorvGroupListViewState> self(this);
    auto& provider = KORV_GROUP_PROVIDER::instance();
    std::shared_ptr<GroupMain> record;
    for (const auto& g : std::as_const(provider.userGroups())) {
        if (g && g->groupCode == group.groupCode) {
            record = g;
            break;
        }
    }
    if (!record) co_return;
    try {
        provider.setCurrentGroup(record);
        co_await glSession().updateLoginUserInfo(*record, glSession().loginUserInfo());
        if (!self) co_return;
        co_await glSession().ensureGroupMembersLoaded(record->groupCode);
        if (!self) co_return;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("KorvGroupListViewState._enterGroup() ") +
                       korv::errorText(std::current_exception()));
        co_return;
    }
    stopTimer();
    _requestedGroup = *record;
    Q_EMIT groupHomeRequested(false);
}

void KorvGroupListViewState::openLobby(const GroupMain& group) {
    stopTimer();
    _requestedGroup = group;
    Q_EMIT lobbyRequested();
}

void KorvGroupListViewState::openSearch() {
    stopTimer();
    Q_EMIT searchRequested();
}

void KorvGroupListViewState::openSettings() {
    stopTimer();
    Q_EMIT settingsRequested();
}

void KorvGroupListViewState::openScheduleOverview() { Q_EMIT scheduleOverviewRequested(); }
