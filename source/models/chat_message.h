#pragma once
// One chat message as every part of the system holds it. Pool entries and
// room lists share the same object; updates happen in place (setData, chat
// events, personal-data checks).
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "models/korv_schedule.h"

class RoomMain;
class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

// A re-analysis a user requested for a protected message; its members sit
// flat in the message's map under "reanalyze_".
struct ReanalyzeInfo {
    std::optional<QString> status;
    std::optional<korv::TimePoint> requestedAt;
    std::optional<korv::TimePoint> resultAt;
    std::optional<double> score;
    std::optional<QString> reason;

    // None when all five members are absent or null. Throws
    // korv::RecordParseError for a score that is not a decimal number.
    static std::optional<ReanalyzeInfo> tryParse(const korv::Json& message);
    korv::Json toJson() const;
    ReanalyzeInfo copy() const { return *this; }
};

// Answer of ChatMessage::canEditOrDelete.
struct EditDeletePermission {
    bool canEdit = false;
    bool canDelete = false;
    std::optional<QString> reason;
};

// What reading a message takes from the session: the signed-in user and the
// API origin. Taken once on the UI thread, it lets rows be read on others.
struct MessageParseEnv {
    QString loginUserCode;
    QString apiOrigin;
    static MessageParseEnv current();
};

class ChatMessage : public std::enable_shared_from_this<ChatMessage> {
public:
    ChatMessage(std::optional<QString> boxcode, QString message, QString msgcode, QString image, QString username,
                QString roomcode, QString utctime, QString usercode,
                std::optional<korv::TimePoint> insertDate = std::nullopt,
                std::optional<korv::TimePoint> modifyDate = std::nullopt);

    QString parent;
    bool isBlocked = false;
    bool isFailed = false;
    // A message made on this device carries "temporary_code_..." until the
    // server confirms it.
    QString msgcode;
    std::optional<QString> boxcode;
    QString roomcode;
    std::shared_ptr<RoomMain> roomInfoCache;
    bool roomInfoSettled = false;
    std::optional<korv::TimePoint> roomInfoLastMiss;
    int roomInfoMisses = 0;
    QString usercode;
    QString rawMessage;
    QString utctime;
    QString username;
    // The sender's image code (the file name without its extension).
    QString image;
    // "instant", "boxmessage", "callmsg" or "emoticon".
    QString msgType = QStringLiteral("instant");
    QString searching_table;
    QList<korv::Json> msglinkDatas;
    QList<korv::Json> msgAttachmentImages;
    std::optional<QString> cachedFilePath;
    QList<korv::Json> msgAttachmentVideos;
    QList<korv::Json> msgAttachmentSounds;
    QList<korv::Json> msgAttachmentDocuments;
    QList<korv::Json> msgAttachmentArchives;
    QList<korv::Json> msgAttachmentExecuteables;
    QList<korv::Json> msgAttachmentUndefineds;
    bool isUserSide = false;
    bool isNoti = false;
    QStringList unreadUserCodes;
    QList<qint64> mentions;
    bool isEdited = false;
    std::optional<korv::TimePoint> editedAt;
    bool isDeleted = false;
    std::optional<korv::TimePoint> deletedAt;
    bool isProtected = false;
    std::optional<korv::TimePoint> protectedAt;
    std::optional<QString> protectionOrigin;
    std::optional<QString> reportSessionId;
    std::optional<QString> verdictReason;
    std::optional<QString> verdictSummary;
    bool isMyReport = false;
    std::optional<ReanalyzeInfo> reanalyzeInfo;
    bool isMentioned = false;
    bool isMentionRead = false;
    std::optional<bool> containsPii;
    std::optional<qint64> piiScore;
    std::optional<qint64> piiVersion;
    std::optional<bool> piiContextDetected;
    std::optional<QString> piiContextData;
    std::optional<QString> originalBeforeProtection;
    std::optional<QString> piiSearchTokens;
    std::optional<QString> failReason;
    qint64 msgVersion = 0;
    std::optional<bool> schedulesLoaded;
    QList<KorvSchedule> korvSchedule;
    std::optional<qint64> replyCount;
    std::optional<QString> optimisticTempCode;
    bool isBusy = false;
    korv::TimePoint insertDate;
    korv::TimePoint modifyDate;

    static constexpr qint64 kCurrentPiiVersion = 7;

    // ---- JSON
    // Throws korv::RecordParseError (or a JSON parse error for a bad JSON
    // text) when a value has the wrong kind.
    static ChatMessage fromJson(const korv::Json& map);
    // The same; may move values out of the map instead of copying them.
    static ChatMessage fromJson(korv::Json&& map);
    // The same with the session's values given; safe off the UI thread once
    // the label table is loaded (korv_localization is read, never written).
    static ChatMessage fromJson(korv::Json&& map, const MessageParseEnv& env);
    korv::Json toJson() const;
    // toJson() as JSON text (the stored row's "data"), written directly.
    std::string toJsonText() const;
    static QString getMsgType(const korv::Json& map);

    // Copies another message's content into this object.
    void setData(const ChatMessage& other);

    // ---- getters
    QString message() const;
    std::shared_ptr<RoomMain> roomInfo();
    QString groupCode();
    bool hasAttachments() const;

    // ---- chat events and the edit and delete rule
    void applyChatEvents(const QList<korv::Json>& rows);
    void deleteContext(std::optional<korv::TimePoint> eventDeletedAt = std::nullopt);
    void captureOriginal(const std::optional<QString>& text);
    EditDeletePermission canEditOrDelete(const QString& userCode,
                                         const std::optional<QStringList>& totalMembers = std::nullopt,
                                         const std::optional<QStringList>& unreaders = std::nullopt) const;

    // ---- personal data, image analysis, moderation, schedules
    void checkPii();
    QString searchableText();
    QString _computePiiSearchTokens() const;
    void _invalidatePiiSearchTokens() { piiSearchTokens.reset(); }
    static QString _piiCategorySemantics(const QString& category);
    bool piiSuspectedForThisMessage() const;
    QString imageOcrText() const;
    QList<korv::Json> imageAnalysisList() const;
    static std::optional<korv::Json> extractImageAnalysis(const korv::Json& entry);
    static void injectImageAnalysis(korv::Json& entry, const korv::Json& analysis);
    QCoro::Task<bool> ensureImageAnalysis();
    static std::optional<QString> composeReasonTitle(const std::optional<QString>& category,
                                                     const std::optional<QString>& reason,
                                                     const std::optional<QString>& severity,
                                                     const std::optional<QString>& type,
                                                     const std::optional<QString>& verdictReason);
    static std::optional<QString> composeVerdictReason(const korv::Json& moderation);
    static std::optional<QString> composeVerdictSummary(const korv::Json& moderation);
    QList<KorvSchedule>& getSchedulesFromPool();

private:
    static ChatMessage fromJsonImpl(korv::Json& map, bool steal, const MessageParseEnv* env);
    void clearPiiMembers();
};

// A text that starts with "@" names a label: the label's text; others unchanged.
QString resolveProtectedMessage(const QString& text);
// The instant without its fraction of a second.
korv::TimePoint truncateToSecondsUtc(korv::TimePoint t);
