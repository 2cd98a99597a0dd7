#pragma once
// The general REST client: one asynchronous method per server route for
// accounts and users, groups, organisations, audience profiles, invitations,
// rooms, translation, text extraction, project rooms and school data.
//
// Callers make a fresh client for each use (create()); it holds only route
// names and two request clients over the shared pool. A route treats every
// status but 200 as a failure: one debug line and its neutral value. Routes
// whose answer a caller writes over local data (rooms, groups, members,
// blocks) answer a korv::rest::Result instead, so a failure never reads as an
// empty list; they catch a malformed 200 body as a bad body. The other routes
// without a catch of their own let request exceptions and malformed 200
// bodies reach the caller. The methods the shared records already call are
// virtual so their tests can script answers.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/group_main.h"
#include "models/invite_code.h"
#include "models/room_main.h"
#include "models/server_results.h"
#include "models/user.h"

enum class QaivServiceStatus { running, maintenance, newversion, newversion_test, unknown, broken };
QString toString(QaivServiceStatus status);

// The answer of the service-status check.
struct ServiceStatusAnswer {
    QaivServiceStatus state = QaivServiceStatus::unknown;
    std::optional<korv::Json> data;
};

struct RecordTempUsersResult {
    int code = -1;
    QStringList nos;  // one per created user, "" where the server gave no number
};

struct BriefingsFetchResult {
    QList<korv::Json> items;
    std::optional<int> statusCode;  // only for an answer other than 200
    bool failed = false;            // no usable answer (network, time-out, bad body)
};

struct BriefingConfig {
    QString customPrompt;
    bool shareWithTeachers = false;
    bool standardOn = true;
};

struct ChatTranslationResult {
    bool cached = false;
    bool rateLimited = false;
    QString text;
    bool untranslatable = false;
};

struct ChatTranslationItem {
    QString msgCode;
    QString status = QStringLiteral("ok");
    QString text;
};

struct ChatTranslationPage {
    std::optional<QString> cursor;
    bool hasMore = false;
    QList<ChatTranslationItem> items;
};

struct ChatTranslationBatchResult {
    QList<ChatTranslationItem> items;
    bool rateLimited = false;
};

// Answers of the temporary-users route.
namespace record_temp_users_response {
RecordTempUsersResult parseRecordTempUsersResponse(const korv::Json& decoded);
// The created numbers by request index, or none when they cannot be matched.
std::optional<QStringList> createdNosByIndex(int requestCount, const QStringList& nos);
}  // namespace record_temp_users_response

enum class AudienceProfileWriteResult;

class HttpHelper {
public:
    HttpHelper();
    virtual ~HttpHelper() = default;

    static std::unique_ptr<HttpHelper> create();
    // Replaces what create() makes; an empty function restores the default.
    static void setFactory(std::function<std::unique_ptr<HttpHelper>()> factory);

    // Where loginUser hands the first answer object (access and refresh
    // tokens) before it answers; the token store installs itself here.
    using LoginTokenSink = std::function<QCoro::Task<void>(korv::Json)>;
    static void setLoginTokenSink(LoginTokenSink sink);
    static LoginTokenSink loginTokenSink();

    QString domain() const { return korv::rest::domain(); }
    static std::optional<korv::Json> _decodeGzipResponse(const korv::rest::Answer& answer);
    // The top-level entries of a decoded object, in order (nested values as decoded).
    static korv::Json dynamicToMapData(const korv::Json& decoded);

    // ---- service status
    QCoro::Task<ServiceStatusAnswer> checkServer();

    // ---- account and user routes
    QCoro::Task<QList<User>> loginUser(QString email, QString password);
    QCoro::Task<korv::rest::Result<QList<User>>> loginUserDetailed(QString email, QString password);
    QCoro::Task<QList<Token>> set_Request_DeviceInformation(QString userCode, QString deviceId);
    QCoro::Task<QList<Registration>> sendMail(QString receiver);
    QCoro::Task<QList<Registration>> sendMailCheck(QString receiver);
    QCoro::Task<QList<Result>> regUser(QString email, QString password, QString authCode, QString userCode);
    QCoro::Task<QList<Result>> passReset(QString email, QString password, QString authCode);
    QCoro::Task<QList<Result>> delUser(QString email, QString userCode);
    // ---- sign-in pages: a JSON body posted bare (only Content-Type, no
    // version or bearer header), to our server ("/api/oauth/kakaocheck",
    // "/kyc/setusercode") or to an outside sign-in page's endpoint. Waits at
    // most `limit`; a non-200 answer is refused, an undecodable one a bad body.
    QCoro::Task<korv::rest::Result<korv::Json>> postBareJson(QUrl url, korv::Json body, korv::Micros limit);
    QCoro::Task<QList<korv::Json>> setUserBlock(QString method, QString groupCode, QString userCode,
                                                QString otherCode);
    // The decoded answer object ("resultcode", "items", "servertime").
    QCoro::Task<korv::rest::Result<korv::Json>> getBlockDelta(QString userCode, QString since);
    QCoro::Task<QList<korv::Json>> updateRelationUsers(QString groupCode, QString userCode, QString otherCode);
    virtual QCoro::Task<QList<korv::Json>> getInvitationsForUser(QString groupCode, QString userCode);
    virtual QCoro::Task<QList<InviteCode>> setInviteCodeForRelationUser(QString jsonText);
    QCoro::Task<std::optional<korv::Json>> admin_updateUserInfomations(QString jsonText);
    virtual QCoro::Task<korv::rest::Result<QList<User>>> getGroupUsers(QString groupCode, QString logTag,
                                                                       QString modifyDate);
    QCoro::Task<korv::rest::Result<QList<User>>> getGroupTempUsers(QString groupCode);
    // Throws std::runtime_error on a status other than 200.
    QCoro::Task<RecordTempUsersResult> recordTemporaryUsersDetailed(QString jsonText);
    QCoro::Task<korv::rest::Result<QStringList>> getCodesOfRoomMembers(QString roomCode);

    // ---- users, groups and their members
    QCoro::Task<QList<RoomMain>> getPrivateRoom(QString userCode, QString groupCode, QString otherUserCode);
    QCoro::Task<korv::rest::Result<QList<User>>> getUser(QString userCode);
    QCoro::Task<korv::rest::Result<QList<User>>> getUserByGroupCode(QString groupCode, QString userCode,
                                                                    bool withretired = false);
    virtual QCoro::Task<korv::rest::Result<QList<User>>> getGroupUsersBulkDetailed(
        QStringList groupCodes, QString desc, std::optional<QString> modifyDate = std::nullopt,
        QList<QPair<QString, QString>> modifydates = {}, QList<QPair<QString, QStringList>> boundaryseen = {});
    // The users alone: empty on any failure (for display).
    QCoro::Task<QList<User>> getGroupUsersBulk(QStringList groupCodes, QString desc,
                                               std::optional<QString> modifyDate = std::nullopt);
    QCoro::Task<QMap<QString, qint64>> getGroupMemberSummary(QStringList groupCodes);
    QCoro::Task<korv::rest::Result<QList<GroupMain>>> getGroup(QString userCode, QList<qint64> forcedOrgIds,
                                                               std::optional<korv::TimePoint> metaModifyDate,
                                                               std::optional<korv::TimePoint> modifyDate);
    QCoro::Task<std::optional<korv::Json>> updateUserInfomation(korv::rest::FormFields fields);
    QCoro::Task<QList<GroupMain>> searchGroup(QString keyword, std::optional<QString> userCode = std::nullopt);
    QCoro::Task<std::optional<korv::Json>> getProjectRoomMeta(QString roomCode, QString userCode);
    // The desktop has no push token: only logs that there is nothing to remove.
    virtual QCoro::Task<void> removeToken();

    // ---- groups, organisations, audience profiles and invitations
    QCoro::Task<QList<GroupMain>> getInterestGroups(QString userCode);
    QCoro::Task<std::optional<GroupMain>> addInterestGroup(QString userCode, QString groupCode,
                                                           std::optional<qint64> orgId);
    QCoro::Task<bool> removeInterestGroup(QString userCode, QString groupCode, std::optional<qint64> orgId);
    QCoro::Task<korv::Json> searchOrgMeta(QString query, int limit);
    QCoro::Task<korv::Json> getOrgMetaStewardGroups(qint64 orgId, QString userCode);
    QCoro::Task<korv::Json> updateOrgMetaStewardGroups(qint64 orgId, QStringList stewardGroupCodes, QString userCode);
    QCoro::Task<korv::Json> adminUpdateOrgId(QString groupCode, std::optional<qint64> orgId, QString userCode);
    QCoro::Task<korv::Json> updateOrgMetaCmsConfig(korv::Json cmsConfig, qint64 orgId, QString userCode);
    QCoro::Task<std::optional<korv::Json>> getAudienceProfiles(QString groupCode, QString modifyDate);
    QCoro::Task<AudienceProfileWriteResult> upsertAudienceProfile(QString groupCode, QString profileId, QString name,
                                                                  korv::Json policy, QString defaultForType);
    QCoro::Task<AudienceProfileWriteResult> deleteAudienceProfile(QString groupCode, QString profileId);
    QCoro::Task<std::optional<korv::Json>> setAudienceProfile(QString groupCode, QString userCode, QString profileId);
    QCoro::Task<QList<InviteCode>> ckInviteCode(QString userCode, QString inviteCode);
    virtual QCoro::Task<QList<InviteCode>> setInviteCode(QString jsonText);
    QCoro::Task<QList<User>> getUserRoomAllGroup(QString groupCode);
    QCoro::Task<QList<RoomMain>> getRoomGroup(QString groupCode);

    // ---- rooms
    QCoro::Task<korv::rest::Result<QList<RoomMain>>> getRoom3(QString userCode,
                                                              std::optional<korv::TimePoint> modifyDate, bool update,
                                                              QString groupCode);
    QCoro::Task<QList<RoomMain>> getRoomByRoomCode(QString userCode, QString roomCode, QString desc);
    QCoro::Task<korv::rest::Result<QList<RoomMain>>> getUpdatedPublicRooms(QString groupCode,
                                                                           std::optional<korv::TimePoint> modifyDate);
    QCoro::Task<QString> makeChatRoom(QString groupCode, korv::Json interlocutors, int privateKind,
                                      korv::Json privateInformation = korv::Json::object());
    QCoro::Task<QString> makeMyPrivateChatRoom(User user);
    QCoro::Task<QList<korv::Json>> makeChatRoom2(QString groupCode, QString roomName, korv::Json interlocutors);
    QCoro::Task<std::optional<korv::Json>> updateRoomInformation(korv::rest::FormFields fields);
    virtual QCoro::Task<std::optional<QString>> updateUserRoomInformation(QString jsonText);
    QCoro::Task<bool> clearChatRoomImage(QString roomCode);
    QCoro::Task<std::optional<korv::Json>> switchChatRoomType(QString roomCode, QString roomType,
                                                              std::optional<QString> roomImage,
                                                              std::optional<QString> roomName);
    QCoro::Task<bool> convertRoomToProjectRoom(QString roomCode, std::optional<qint64> roomColor,
                                               std::optional<QString> roomImage, std::optional<QString> roomName);

    // ---- translation and extraction
    QCoro::Task<void> setChatTranslationAutoState(QString action, QString roomCode, QString targetLang);
    QCoro::Task<std::optional<ChatTranslationResult>> getChatTranslation(
        bool automatic, bool force, QString msgCode, std::optional<QStringList> bundleMsgCodes,
        std::optional<QString> sourceLang, std::optional<QList<QPair<QString, QString>>> sourceLangs,
        QString targetLang);
    QCoro::Task<std::optional<ChatTranslationPage>> getChatTranslationBulk(QString roomCode, QString targetLang,
                                                                           QStringList chatNos = {},
                                                                           QString since = QString());
    QCoro::Task<std::optional<ChatTranslationBatchResult>> getChatTranslationBatch(
        QStringList chatNos, QString roomCode, QList<QPair<QString, QString>> sourceLangs, QString targetLang);
    // "webextract": the server's readable text of a web page; none when the
    // answer has no "result" text or the request fails (30 s).
    virtual QCoro::Task<std::optional<QString>> webPageExtract(QString url, QString userCode);
    QCoro::Task<std::optional<QString>> pdfPageExtract(QString code, QString userCode);

    // ---- project rooms and briefings
    QCoro::Task<QString> createProjectRoom(QString groupCode, QString roomName, QString creatorCode,
                                           QStringList interlocutors, korv::Json privateInformation,
                                           std::optional<qint64> roomColor, QString roomImage);
    // The same with the interlocutors as the caller gives them (codes or full user records).
    QCoro::Task<QString> createProjectRoomWith(QString groupCode, QString roomName, QString creatorCode,
                                               korv::Json interlocutors, korv::Json privateInformation,
                                               std::optional<qint64> roomColor, QString roomImage);
    QCoro::Task<bool> closeProjectRoom(QString roomCode);
    QCoro::Task<bool> patchProjectRoomColor(QString roomCode, std::optional<qint64> color);
    QCoro::Task<std::optional<korv::Json>> getRoomActivity(QString roomCode, int tzOffsetMinutes);
    QCoro::Task<BriefingsFetchResult> getBriefings(QString roomCode);
    QCoro::Task<bool> setBriefingConfig(QString roomCode, QString customPrompt, bool shareWithTeachers,
                                        bool standardOn);
    QCoro::Task<std::optional<BriefingConfig>> getBriefingConfig(QString roomCode);
    QCoro::Task<std::optional<korv::Json>> triggerBriefing(QString roomCode, std::optional<QString> date);
    QCoro::Task<bool> markBriefingReadAll(QString roomCode);

    // ---- school data
    virtual QCoro::Task<QList<korv::Json>> setMealArticle(QString groupCode, QString userCode, QString mealCode,
                                                          QString articleCode, korv::Json overrideImages);
    virtual QCoro::Task<QList<korv::Json>> getMealArticles(QString userCode, QString groupCode, QString dateTime,
                                                           QString officeCode, QString schoolCode);
    QCoro::Task<QList<korv::Json>> getTimetablesByClassInfo(QString groupCode, QString userType, QString grade,
                                                            QString userClass);
    virtual QCoro::Task<QList<korv::Json>> getTimetables(QString userCode, QString groupCode, QString schoolYear,
                                                         QString dateTime, QString modifyDate, QString officeCode,
                                                         QString schoolCode);
    virtual QCoro::Task<QList<korv::Json>> getTeacherTimetables(QString userCode, QString groupCode,
                                                                QString schoolYear, QString semester);
    QCoro::Task<QList<korv::Json>> getSchoolScheduleEvents(QString modifyDate, QString regionCode,
                                                           QString schoolCode);

    // Route names, in the order the constructor sets them.
    static const QStringList& routeNames();

    // The general client (budget-observed, 30 s) and the long-lane client (120 s).
    korv::HttpClientWithTimeout& client() { return *_client; }
    korv::HttpClientWithTimeout& longClient() { return *_longClient; }

protected:
    korv::rest::ClientPtr _client;
    korv::rest::ClientPtr _longClient;
};
