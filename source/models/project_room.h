#pragma once
// Records of project rooms: the daily AI briefing with its counsellor
// opinion, the hourly message activity of recent days, the room's metadata
// and the result of a briefing fetch. The briefing's "summary" is a text that
// usually holds a JSON object, sometimes inside a Markdown code fence; it is
// decoded leniently. Only a non-number where a count is expected fails.
#include <array>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"

class CounselorConcern {
public:
    QString text;
    QString severity;
    QStringList evidence;

    static CounselorConcern fromAny(const korv::Json& value);
};

class CounselorDynamic {
public:
    QString type;
    QStringList involved;
    QString description;
    QStringList evidence;
    QString severity;
    QString trend;

    static CounselorDynamic fromMap(const korv::Json& map);
};

class CounselorStudent {
public:
    QString code;
    QString state;
    QString emotionalProfile;
    QString participationPattern;
    QString relationshipRole;
    QStringList evidence;
    QStringList alternativeExplanations;
    QStringList whatToVerify;
    QString changesVsPrior;
    QString trend;
    QString confidence;
    QString confidenceBasis;

    static CounselorStudent fromMap(const korv::Json& map);
};

class CounselorOpinion {
public:
    QString overallClimate;
    QString professionalOpinion;
    QList<CounselorStudent> students;
    QString groupStructure;
    QList<CounselorDynamic> peerDynamics;
    qint64 daysWithHistory = 0;
    QString cumulativePattern;
    QString trajectory;
    QStringList keyTurningPoints;
    QStringList hypothesesStatus;
    QStringList positive;
    QList<CounselorConcern> concerns;
    QStringList safetyFlags;
    QStringList immediate;
    QStringList thisWeek;
    QStringList monitor;
    QStringList watchNext;
    QStringList dataLimitations;

    // Throws korv::RecordParseError for a non-number "days_with_history".
    static CounselorOpinion fromMap(const korv::Json& map);
    bool isEmpty() const;
};

class ProjectRoomBriefing {
public:
    QString date;
    qint64 messageCount = 0;
    // Members per status, always the keys "spoke", "read", "partial", "unread".
    QList<std::pair<QString, QStringList>> participation;
    QString rawSummary;
    QStringList topics;
    QString generatedAt;
    QString headline;
    QString summary;
    QStringList activities;
    QStringList learning;
    QString collaboration;
    QString wellbeing;
    QStringList risks;
    QStringList teacherActions;
    QStringList teacherSuggestions;
    QString assessment;
    QStringList concerns;
    QString trend;
    QString members;
    QString customMarkdown;
    bool isRead = false;
    std::optional<CounselorOpinion> counselor;

    // Throws korv::RecordParseError for a non-number count.
    static ProjectRoomBriefing fromMap(const korv::Json& map);

    int spokeCount() const { return static_cast<int>(statusMembers(QStringLiteral("spoke")).size()); }
    int readCount() const { return static_cast<int>(statusMembers(QStringLiteral("read")).size()); }
    int partialCount() const { return static_cast<int>(statusMembers(QStringLiteral("partial")).size()); }
    int unreadCount() const { return static_cast<int>(statusMembers(QStringLiteral("unread")).size()); }
    QStringList statusMembers(const QString& status) const;
};

class ProjectRoomActivityDay {
public:
    QString date;
    std::array<qint64, 24> counts{};
    qint64 total = 0;

    static ProjectRoomActivityDay fromMap(const korv::Json& map);
};

class ProjectRoomActivity {
public:
    QList<ProjectRoomActivityDay> days;
    qint64 max = 0;

    static ProjectRoomActivity fromMap(const korv::Json& map);
    bool hasAny() const;
    std::array<qint64, 24> hourlyTotals() const;
};

class ProjectRoomMeta {
public:
    bool isCreator = false;
    QString invitePolicy = QStringLiteral("creator_only");
    bool shareWithTeachers = false;

    static ProjectRoomMeta fromMap(const korv::Json& map);
    bool creatorOnlyInvite() const { return invitePolicy != QLatin1String("members"); }
};

class ProjectRoomBriefingsResult {
public:
    QList<ProjectRoomBriefing> briefings;
    // The HTTP status of an answer other than 200; none otherwise.
    std::optional<int> statusCode;
    // No usable answer: the list is not the server's (callers keep what they show).
    bool failed = false;
};

namespace project_room_detail {
std::optional<korv::Json> _tryDecodeBriefing(const QString& text);
QStringList _briefingStringList(const korv::Json* value);
QString _briefingCustomMarkdown(const korv::Json* value);
}  // namespace project_room_detail
