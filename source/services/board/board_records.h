#pragma once
// The board's value records: articles with their attachments, boards with
// their settings and permission levels, and comments. Maps come from the
// server (UPPER_SNAKE keys first, camelCase second) and from the board's own
// database rows; writing is strict (camelCase JSON, UPPER_SNAKE attachment rows).
#include <optional>
#include <stdexcept>
#include <utility>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "common/korv_clock.h"
#include "common/korv_json.h"

namespace board {

using korv::Json;
using korv::TimePoint;

// A record that could not be read from its map.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit RecordError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// ---- times: ISO-8601 texts; a text without a zone is taken as UTC.
std::optional<TimePoint> parseBoardTime(const QString& text);
// "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z".
QString boardTimeText(TimePoint t);

// ---- lenient readers shared by the records and the stores.
// The value under upper, else under camel when that is absent or null; null when neither.
const Json& pick(const Json& map, const char* upper, const char* camel);
QString textOf(const Json& value);          // null → "", numbers and booleans as text
qint64 intOf(const Json& value);             // null, fractions, bad text → 0
bool boolOf(const Json& value);              // true, 1, "1", "true" (any case)
std::optional<qint64> optIntOf(const Json& value);

enum class ArticleStatus { draft, published, archived, deleted, pending };
QString articleStatusName(ArticleStatus status);
ArticleStatus articleStatusFromName(const QString& name);  // unknown → published

struct Attachment {
    QString fileId;
    QString articleId;
    QString originalName;
    QString fileHash;
    QString storedName;
    QString filePath;
    qint64 fileSize = 0;
    QString mimeType;
    QString fileType;
    QString url;
    TimePoint uploadedAt{};
    qint64 displayOrder = 0;
    bool isDeleted = false;

    static Attachment fromJson(const Json& map);
    Json toJson() const;
    Json toSqliteMap() const;

    bool isImage() const { return fileType == QLatin1String("image"); }
    bool isVideo() const { return fileType == QLatin1String("video"); }
    bool isAudio() const { return fileType == QLatin1String("audio"); }
    bool isDocument() const { return fileType == QLatin1String("document"); }
    QString formattedFileSize() const;

    // (file type, MIME type) of a name; givenMime stands in where the table has none.
    static std::pair<QString, QString> detectFileType(const QString& name, const Json& givenMime);

    bool operator==(const Attachment&) const = default;
};

struct Article;

// Values copyWith replaces; an unset value keeps the current one.
struct ArticleChanges {
    std::optional<QStringList> attachmentUrls;
    std::optional<qint64> bookmarkCount;
    std::optional<qint64> commentCount;
    std::optional<QString> content;
    std::optional<QMap<QString, QString>> downloadedFiles;
    std::optional<bool> isBookmarked;
    std::optional<bool> isLiked;
    std::optional<bool> isPinned;
    std::optional<bool> isShared;
    std::optional<qint64> likeCount;
    std::optional<QString> richContent;
    std::optional<ArticleStatus> status;
    std::optional<QStringList> tags;
    std::optional<QString> title;
    std::optional<TimePoint> updatedAt;
    std::optional<qint64> viewCount;
    std::optional<QString> zipFilePath;
};

struct Article {
    QString id;
    qint64 boardId = 0;
    QString title;
    QString content;
    std::optional<QString> contentPreview;
    std::optional<QString> richContent;
    QString originalAuthor;
    QString currentAuthor;
    QString userCode;
    TimePoint createdAt{};
    TimePoint updatedAt{};
    bool isPinned = false;
    qint64 displayOrder = 0;
    QStringList tags;
    ArticleStatus status = ArticleStatus::published;
    Json metadata = Json::object();
    QStringList attachmentUrls;
    QList<Attachment> attachments;
    qint64 viewCount = 0;
    qint64 likeCount = 0;
    qint64 shareCount = 0;
    qint64 bookmarkCount = 0;
    qint64 commentCount = 0;
    bool isLiked = false;
    bool isBookmarked = false;
    bool isShared = false;
    std::optional<QString> delegatedBy;
    std::optional<TimePoint> delegatedAt;
    std::optional<QString> delegationReason;
    std::optional<QMap<QString, QString>> downloadedFiles;
    std::optional<QString> zipFilePath;

    // Throws RecordError "Article.fromJson parsing failed: ..." with the input.
    static Article fromJson(const Json& map);
    Json toJson() const;
    Article copyWith(const ArticleChanges& changes = {}) const;

    bool operator==(const Article&) const = default;
};

// ---- boards and permissions

enum class KorvaniUserType { teacher = 1, staff = 2, parent = 3 };
enum class PermissionLevel { none = 0, read, comment, write, moderate, full };
QString permissionDisplayName(PermissionLevel level);

struct BoardSettings {
    bool allowTags = true;
    bool requireModeration = false;
    bool allowComments = false;
    bool showAuthor = true;
    qint64 maxTagsPerPost = 5;
    QStringList predefinedTags;
    bool autoArchive = false;
    std::optional<qint64> archiveAfterDays;
    std::optional<QMap<int, int>> permissions;
    bool isActive = true;

    static BoardSettings fromJson(const Json& map);
    Json toJson() const;
    BoardSettings copyWith(bool active, std::optional<QMap<int, int>> levels) const;

    int getPermissionLevel(const QString& userType) const;
    bool canRead(const QString& userType) const { return getPermissionLevel(userType) > 0; }
    bool canWrite(const QString& userType) const { return getPermissionLevel(userType) > 2; }

    bool operator==(const BoardSettings&) const = default;
};

struct BoardMain {
    std::optional<qint64> boardId;
    QString title;
    QString description;
    QString groupCode;
    QString createdBy;
    TimePoint createdAt{};
    std::optional<TimePoint> updatedAt;
    BoardSettings settings;
    QStringList moderators;
    bool isActive = true;

    static BoardMain fromJson(const Json& map);
    Json toJson() const;

    bool operator==(const BoardMain&) const = default;
};

enum class CommentStatus { active, deleted };
CommentStatus commentStatusFromText(const std::optional<QString>& text);
QString commentStatusName(CommentStatus status);

struct Comment {
    qint64 commentId = 0;
    QString articleId;
    qint64 boardId = 0;
    std::optional<qint64> parentCommentId;
    qint64 userCode = 0;
    QString authorName;
    QString content;
    TimePoint createdAt{};
    TimePoint updatedAt{};
    CommentStatus status = CommentStatus::active;
    QList<Comment> replies;

    static Comment fromJson(const Json& map);
    // A row of board_comments; strict about value types.
    static Comment fromDb(const Json& row);
    Json toJson() const;
    bool hasReplies() const { return !replies.isEmpty(); }
    QString logText() const;

    // Field by field, replies included (declared here: the record holds its own kind).
    bool operator==(const Comment& other) const;
};

}  // namespace board
