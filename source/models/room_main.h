#pragma once
// One chat room as the signed-in user sees it: group, code and kind, names
// and images, members and their read marks, notice articles, the user's room
// flags and the latest project-room briefing.
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "models/user.h"

class RoomMain;
using RoomMainPtr = std::shared_ptr<RoomMain>;

class RoomMain {
public:
    RoomMain(QString groupcode, korv::TimePoint insertdate, korv::TimePoint joiningdate, korv::TimePoint modifydate,
             QString roomcode, QString roomimage, QString roomimagethumb, QString roomname, QString roomtype);

    QString groupcode;
    // Empty or "0" while the server has no room yet.
    QString roomcode;
    QString roomname;
    QString roomMainTitle;
    QString displayRoomName;
    QString overrideRoomName;
    // "1" public, "2" personal.
    QString roomtype;
    bool isAllowedChat = true;
    // Personal rooms: "0" several members, "1" own room, "2" with the
    // assistant, "3" one-to-one, "4" project room.
    QString private_;
    korv::Json private_information = korv::Json::object();
    QString roomimage;
    QString overrideRoomImage;
    QString roomimagethumb;
    QString displayRoomImage;
    std::optional<qint64> projectColorIndex;
    // Message code up to which the signed-in user has read the room.
    QString lastRead = QStringLiteral("0");
    QString briefingLatest;
    QString briefingLastRead;
    QString briefingDate;
    QString briefingHeadline;
    QString briefingExcerpt;
    QString briefingMood = QStringLiteral("clear");
    QString projectRole;
    QString creatorUserCode;
    QString notification;
    // Notice articles: maps of "articlecode", "roomcode", "msgcode",
    // "usercode", "override", "override_images", "override_files",
    // "override_links", "state", "insertdate", "modifydate".
    QList<korv::Json> notifications;
    bool favorite = false;
    bool pined = false;
    bool mute = false;
    QStringList tags;
    QList<UserPtr> members;
    QStringList memberCodes;
    korv::TimePoint insertdate;
    korv::TimePoint joiningdate;
    korv::TimePoint modifydate;
    QString searching_table;
    bool isDeleted = false;

    // Read marks of the members: [{"members": [{"usercode", "lastread"}]}].
    // Every change goes through the setter so the mark cache notices it.
    const korv::Json& lastreadinfo() const { return _lastreadinfo; }
    void setLastreadinfo(korv::Json list);

    // Throws korv::RecordParseError on a value of the wrong kind.
    static RoomMain fromJson(const korv::Json& map);
    korv::Json toJson() const;
    // Refreshes this instance from another instance's toJson() map, keeping
    // its identity, room code, tags, member list and optimistic marks.
    // Throws korv::RecordParseError on a value of the wrong kind (what was
    // applied before stays).
    void setFromMap(const korv::Json& map);

    // Writes the room's row of korv_room.
    QCoro::Task<void> record(std::optional<QString> desc = std::nullopt) const;
    // Writes the rows of several rooms in one batch.
    static QCoro::Task<void> recordAll(QList<RoomMainPtr> rooms, QString desc);

    QList<UserPtr>& memberSetupCompletion();
    QList<UserPtr>& setMemberByUserList(const QList<UserPtr>& users);
    int visibleMemberCount() const;
    // Orders the members in school order, rebuilding them first when asked.
    void memberSort(bool isDoSetup = true);

    // Briefing cursor of a project room: a briefing newer than the last one
    // read (an unreadable last-read counts as none read).
    bool hasNewBriefing() const;
    bool isProjectCreator() const;

    QString groupName() const;
    bool isPendingServerRoom() const;
    QString displayOverrideRoomImage() const;
    void applyDisplayImageRule();
    QString resolveDisplayRoomImage() const;
    static QString thumbUrlFromRoomImageUrl(const QString& url);

    // Brings the notice articles up to date from the server.
    QCoro::Task<QList<korv::Json>> updateArticles();
    // Sorts the list by "modifydate", newest first, and answers the first
    // one's date; throws std::runtime_error on an empty list or a bad date.
    static korv::TimePoint getLatestModifyDate(QList<korv::Json>& notices, bool* carriesZone = nullptr);

    // Read marks and unread counts.
    static korv::Json mergeLastReadInfo(const korv::Json& a, const korv::Json& b);
    static korv::Json normalizeLastReadInfo(const korv::Json& value);
    void ingestMemberReads(const QList<korv::Json>& reads);
    void applyOptimisticReads(const QStringList& userCodes, const QString& msgCode);
    // Server marks by member, in the order of lastreadinfo.
    struct MemberMark {
        QString userCode;
        qint64 mark;
    };
    const QList<MemberMark>& memberLastReads();
    int unreadCountForMessage(const QString& msgCode, const QString& senderCode);
    QStringList unreadersForMessage(const QString& msgCode, const QString& senderCode);
    // Reports the user's mark and merges the server's answer.
    QCoro::Task<korv::Json> getAndSetChatLastRead(QString msgCode);

private:
    void rebuildMarkCache();

    korv::Json _lastreadinfo = korv::Json::array();
    quint64 _lastreadinfoVersion = 0;
    std::optional<quint64> _memberLastReadsSource;
    QList<MemberMark> _memberLastReadsCache;
    QHash<QString, qint64> _optimisticReads;
};
