#include "services/board/board_records.h"

#include <cmath>

#include <QSet>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/localization/korv_localization.h"

namespace board {

namespace records_detail {

QString utf8(const std::string& s) { return QString::fromStdString(s); }

std::string keysOf(const Json& map) {
    std::string out;
    if (!map.is_object()) return out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!out.empty()) out += ", ";
        out += it.key();
    }
    return out;
}

bool isAbsent(const Json& map, const char* key) { return !map.is_object() || !map.contains(key) || map.at(key).is_null(); }

const Json& nullJson() {
    static const Json value;
    return value;
}

// Lenient parse of an optional time value: none for anything but non-empty text.
std::optional<TimePoint> lenientTime(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const QString text = utf8(value.get<std::string>()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return parseBoardTime(text);
}

// A list of texts from a JSON list; non-text elements fail.
QStringList textList(const Json& list, const char* what) {
    QStringList out;
    for (const Json& item : list) {
        if (!item.is_string()) throw RecordError(QStringLiteral("%1 must hold texts").arg(QLatin1String(what)));
        out << utf8(item.get<std::string>());
    }
    return out;
}

// The list reading shared by tags and attachment ids: a camelCase list wins,
// else an UPPER text split at commas, else an UPPER list.
QStringList readListField(const Json& map, const char* camel, const char* upper) {
    if (map.contains(camel) && map.at(camel).is_array()) return textList(map.at(camel), camel);
    if (map.contains(upper)) {
        const Json& value = map.at(upper);
        if (value.is_string()) {
            const QString text = utf8(value.get<std::string>());
            if (text.isEmpty()) return {};
            QStringList pieces;
            for (const QString& piece : text.split(QLatin1Char(','))) pieces << piece.trimmed();
            return pieces;
        }
        if (value.is_array()) return textList(value, upper);
    }
    return {};
}

std::optional<QString> optionalText(const Json& map, const char* upper, const char* camel) {
    const Json& v = pick(map, upper, camel);
    if (v.is_null()) return std::nullopt;
    return textOf(v);
}

// Strict readers for the board records.
bool strictBool(const Json& map, const char* key, bool fallback) {
    if (isAbsent(map, key)) return fallback;
    if (!map.at(key).is_boolean()) throw RecordError(QStringLiteral("%1 must be a boolean").arg(QLatin1String(key)));
    return map.at(key).get<bool>();
}

QString strictText(const Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key) || !map.at(key).is_string()) {
        throw RecordError(QStringLiteral("%1 must be a text").arg(QLatin1String(key)));
    }
    return utf8(map.at(key).get<std::string>());
}

qint64 strictInt(const Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key) || !map.at(key).is_number_integer()) {
        throw RecordError(QStringLiteral("%1 must be an integer").arg(QLatin1String(key)));
    }
    return map.at(key).get<qint64>();
}

TimePoint strictTime(const QString& text, bool zonelessIsUtc) {
    const auto parsed = zonelessIsUtc ? parseBoardTime(text) : korv::parseDateTime(QStringView(text));
    if (!parsed) throw RecordError(QStringLiteral("Invalid date format: ") + text);
    return *parsed;
}

Json jsonOfTexts(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

Json optTextJson(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

}  // namespace records_detail
using namespace records_detail;

// ---- times and readers

std::optional<TimePoint> parseBoardTime(const QString& raw) {
    const QString text = raw.trimmed();
    const auto parsed = korv::parseDateTimeText(QStringView(text));
    if (!parsed) return std::nullopt;
    if (parsed->isUtc) return parsed->instant;
    // No zone: the server meant UTC.
    const QString utc = text + QLatin1Char('Z');
    return korv::parseDateTime(QStringView(utc));
}

QString boardTimeText(TimePoint t) { return korv::formatIsoDateTime(t, true); }

const Json& pick(const Json& map, const char* upper, const char* camel) {
    if (!map.is_object()) return nullJson();
    if (auto it = map.find(upper); it != map.end() && !it->is_null()) return *it;
    if (auto it = map.find(camel); it != map.end()) return *it;
    return nullJson();
}

QString textOf(const Json& value) {
    if (value.is_null()) return QString();
    if (value.is_string()) return utf8(value.get<std::string>());
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return utf8(value.dump());
}

qint64 intOf(const Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = utf8(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

bool boolOf(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<qint64>() == 1;
    if (value.is_string()) {
        const QString t = utf8(value.get<std::string>());
        return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

std::optional<qint64> optIntOf(const Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) return static_cast<qint64>(std::trunc(value.get<double>()));
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = utf8(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

QString articleStatusName(ArticleStatus status) {
    switch (status) {
        case ArticleStatus::draft: return QStringLiteral("draft");
        case ArticleStatus::published: return QStringLiteral("published");
        case ArticleStatus::archived: return QStringLiteral("archived");
        case ArticleStatus::deleted: return QStringLiteral("deleted");
        case ArticleStatus::pending: return QStringLiteral("pending");
    }
    return QStringLiteral("published");
}

ArticleStatus articleStatusFromName(const QString& name) {
    for (auto s : {ArticleStatus::draft, ArticleStatus::published, ArticleStatus::archived, ArticleStatus::deleted,
                   ArticleStatus::pending}) {
        if (articleStatusName(s) == name) return s;
    }
    return ArticleStatus::published;
}

// ---- Attachment

std::pair<QString, QString> Attachment::detectFileType(const QString& name, const Json& givenMime) {
    const QString given = givenMime.is_string() ? utf8(givenMime.get<std::string>())
                                                : QStringLiteral("application/octet-stream");
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1) return {QStringLiteral("other"), given};
    const QString ext = name.mid(dot).toLower();
    struct Row {
        const char* ext;
        const char* type;
        const char* mime;  // null: the given one
    };
    static const Row rows[] = {
        {".jpg", "image", "image/jpeg"},
        {".jpeg", "image", "image/jpeg"},
        {".png", "image", "image/png"},
        {".gif", "image", "image/gif"},
        {".webp", "image", "image/webp"},
        {".bmp", "image", "image/bmp"},
        {".svg", "image", "image/svg+xml"},
        {".ico", "image", nullptr},
        {".mp4", "video", "video/mp4"},
        {".avi", "video", "video/x-msvideo"},
        {".mov", "video", "video/quicktime"},
        {".wmv", "video", "video/x-ms-wmv"},
        {".webm", "video", "video/webm"},
        {".mkv", "video", "video/x-matroska"},
        {".flv", "video", nullptr},
        {".m4v", "video", nullptr},
        {".mp3", "audio", "audio/mpeg"},
        {".wav", "audio", "audio/wav"},
        {".aac", "audio", "audio/aac"},
        {".ogg", "audio", "audio/ogg"},
        {".m4a", "audio", "audio/m4a"},
        {".flac", "audio", nullptr},
        {".wma", "audio", nullptr},
        {".pdf", "document", "application/pdf"},
        {".doc", "document", "application/msword"},
        {".docx", "document", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xls", "document", "application/vnd.ms-excel"},
        {".xlsx", "document", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".ppt", "document", "application/vnd.ms-powerpoint"},
        {".pptx", "document", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {".txt", "document", "text/plain"},
        {".hwp", "document", nullptr},
    };
    for (const Row& row : rows) {
        if (ext == QLatin1String(row.ext)) {
            return {QLatin1String(row.type), row.mime ? QString::fromLatin1(row.mime) : given};
        }
    }
    return {QStringLiteral("other"), given};
}

Attachment Attachment::fromJson(const Json& map) {
    const auto text = [&map](const char* upper, const char* camel) -> QString {
        const Json& v = pick(map, upper, camel);
        if (v.is_null()) return QString();
        if (!v.is_string()) throw RecordError(QStringLiteral("Attachment %1 must be a text").arg(QLatin1String(camel)));
        return utf8(v.get<std::string>());
    };
    Attachment a;
    a.fileId = text("FILE_ID", "fileId");
    a.articleId = text("ARTICLE_ID", "articleId");
    a.originalName = text("ORIGINAL_NAME", "originalName");
    a.fileHash = text("FILE_HASH", "fileHash");
    a.storedName = text("STORED_NAME", "storedName");
    a.filePath = text("FILE_PATH", "filePath");
    a.mimeType = text("MIME_TYPE", "mimeType");
    a.fileType = text("FILE_TYPE", "fileType");
    a.url = text("URL", "url");
    a.fileSize = intOf(pick(map, "FILE_SIZE", "fileSize"));
    a.displayOrder = intOf(pick(map, "DISPLAY_ORDER", "displayOrder"));
    a.isDeleted = boolOf(pick(map, "IS_DELETED", "isDeleted"));
    const Json& uploaded = pick(map, "UPLOADED_AT", "uploadedAt");
    std::optional<TimePoint> when;
    if (uploaded.is_string() && !uploaded.get<std::string>().empty()) when = parseBoardTime(textOf(uploaded));
    a.uploadedAt = when.value_or(korv::nowMicros());
    if (!a.originalName.isEmpty()) {
        const auto [type, mime] = detectFileType(a.originalName, pick(map, "MIME_TYPE", "mimeType"));
        a.fileType = type;
        a.mimeType = mime;
    }
    if (a.fileId.isEmpty()) throw RecordError(QStringLiteral("Attachment fileId is required"));
    if (a.originalName.isEmpty()) throw RecordError(QStringLiteral("Attachment originalName is required for fileId: ") + a.fileId);
    if (a.filePath.isEmpty()) throw RecordError(QStringLiteral("Attachment filePath is required for fileId: ") + a.fileId);
    if (a.mimeType.isEmpty()) throw RecordError(QStringLiteral("Attachment mimeType is required for fileId: ") + a.fileId);
    if (a.fileType.isEmpty()) throw RecordError(QStringLiteral("Attachment fileType is required for fileId: ") + a.fileId);
    return a;
}

Json Attachment::toJson() const {
    Json j = Json::object();
    j["fileId"] = fileId.toStdString();
    j["articleId"] = articleId.toStdString();
    j["originalName"] = originalName.toStdString();
    j["fileHash"] = fileHash.toStdString();
    j["storedName"] = storedName.toStdString();
    j["filePath"] = filePath.toStdString();
    j["fileSize"] = fileSize;
    j["mimeType"] = mimeType.toStdString();
    j["fileType"] = fileType.toStdString();
    j["url"] = url.toStdString();
    j["uploadedAt"] = boardTimeText(uploadedAt).toStdString();
    j["displayOrder"] = displayOrder;
    j["isDeleted"] = isDeleted;
    return j;
}

Json Attachment::toSqliteMap() const {
    Json j = Json::object();
    j["FILE_ID"] = fileId.toStdString();
    j["ARTICLE_ID"] = articleId.toStdString();
    j["ORIGINAL_NAME"] = originalName.toStdString();
    j["FILE_HASH"] = fileHash.toStdString();
    j["STORED_NAME"] = storedName.toStdString();
    j["FILE_PATH"] = filePath.toStdString();
    j["FILE_SIZE"] = fileSize;
    j["MIME_TYPE"] = mimeType.toStdString();
    j["FILE_TYPE"] = fileType.toStdString();
    j["URL"] = url.toStdString();
    j["UPLOADED_AT"] = boardTimeText(uploadedAt).toStdString();
    j["DISPLAY_ORDER"] = displayOrder;
    j["IS_DELETED"] = isDeleted ? 1 : 0;
    return j;
}

QString Attachment::formattedFileSize() const {
    if (fileSize < 1024) return QString::number(fileSize) + QStringLiteral(" B");
    const double size = static_cast<double>(fileSize);
    if (fileSize < 1048576) return QString::number(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (fileSize < 1073741824) return QString::number(size / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(size / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

// ---- Article

namespace records_detail {

Article readArticle(const Json& map) {
    const std::string keys = keysOf(map);
    const QString keysText = utf8(keys);
    Article a;
    a.id = textOf(pick(map, "ARTICLE_ID", "id"));
    a.boardId = intOf(pick(map, "BOARD_ID", "boardId"));
    a.title = textOf(pick(map, "TITLE", "title"));
    QString content = textOf(pick(map, "CONTENT", "content"));
    const QString preview = textOf(pick(map, "CONTENT_PREVIEW", "contentPreview"));
    if (content.isEmpty()) {
        content = preview;
        if (!preview.isEmpty()) a.contentPreview = preview;
    } else if (!preview.isEmpty()) {
        a.contentPreview = preview;
    } else if (content.size() > 200) {
        a.contentPreview = content.left(200);
    }
    a.content = content;
    if (const Json& rich = pick(map, "RICH_CONTENT", "richContent"); !rich.is_null()) a.richContent = textOf(rich);
    a.originalAuthor = textOf(pick(map, "ORIGINAL_AUTHOR", "originalAuthor"));
    a.currentAuthor = textOf(pick(map, "CURRENT_AUTHOR", "currentAuthor"));
    a.userCode = textOf(pick(map, "USER_CODE", "userCode"));
    const QString created = textOf(pick(map, "CREATED_AT", "createdAt"));
    const QString updated = textOf(pick(map, "UPDATED_AT", "updatedAt"));
    a.isPinned = boolOf(pick(map, "IS_PINNED", "isPinned"));
    a.displayOrder = intOf(pick(map, "DISPLAY_ORDER", "displayOrder"));

    const auto fail = [&keysText](const QString& what) {
        throw RecordError(what + QStringLiteral(" JSON keys available: ") + keysText);
    };
    if (a.id.isEmpty()) fail(QStringLiteral("Article ID is required but was null or empty."));
    if (a.boardId < 1) fail(QStringLiteral("Board ID must be a positive integer but was %1.").arg(a.boardId));
    if (a.title.isEmpty()) fail(QStringLiteral("Article title is required but was null or empty."));
    if (a.originalAuthor.isEmpty()) fail(QStringLiteral("Original author is required but was null or empty."));
    if (a.currentAuthor.isEmpty()) fail(QStringLiteral("Current author is required but was null or empty."));
    if (created.isEmpty()) fail(QStringLiteral("Created date is required but was null or empty."));
    if (updated.isEmpty()) fail(QStringLiteral("Updated date is required but was null or empty."));
    const auto createdAt = parseBoardTime(created);
    if (!createdAt) throw RecordError(QStringLiteral("Failed to parse created date: %1 - invalid date").arg(created));
    const auto updatedAt = parseBoardTime(updated);
    if (!updatedAt) throw RecordError(QStringLiteral("Failed to parse updated date: %1 - invalid date").arg(updated));
    a.createdAt = *createdAt;
    a.updatedAt = *updatedAt;

    const Json& interaction = map.contains("userInteraction") ? map.at("userInteraction") : nullJson();
    if (!interaction.is_null() && !interaction.is_object()) throw RecordError(QStringLiteral("userInteraction must be a map"));
    if (a.richContent && a.richContent->isEmpty()) a.richContent.reset();
    a.tags = readListField(map, "tags", "TAGS");
    a.status = articleStatusFromName(textOf(pick(map, "STATUS", "status")));
    if (isAbsent(map, "STATUS") && isAbsent(map, "status")) a.status = ArticleStatus::published;
    if (map.contains("metadata") && map.at("metadata").is_object()) a.metadata = map.at("metadata");

    const QStringList ids = readListField(map, "attachmentUrls", "ATTACHMENT_URLS");
    QStringList unique;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        unique << id;
    }
    if (unique.size() != ids.size()) {
        qaivDebug_BOARD(QStringLiteral("첨부 ID 중복 제거: %1 → %2").arg(ids.size()).arg(unique.size()));
    }
    a.attachmentUrls = unique;

    QList<Attachment> parsed;
    if (map.contains("attachments") && map.at("attachments").is_array()) {
        for (const Json& item : map.at("attachments")) {
            try {
                parsed << Attachment::fromJson(item);
            } catch (const std::exception& e) {
                qaivDebug_BOARD(QStringLiteral("첨부 파싱 실패, 제외: ") + utf8(e.what()));
            }
        }
    }
    if (unique.isEmpty() || parsed.isEmpty()) {
        a.attachments = parsed;
    } else {
        QHash<QString, Attachment> byId;
        for (const Attachment& att : std::as_const(parsed)) byId.insert(att.fileId, att);
        for (const QString& id : std::as_const(unique)) {
            if (auto it = byId.constFind(id); it != byId.constEnd()) a.attachments << *it;
        }
    }

    a.viewCount = intOf(pick(map, "VIEW_COUNT", "viewCount"));
    a.likeCount = intOf(pick(map, "LIKE_COUNT", "likeCount"));
    a.shareCount = intOf(pick(map, "SHARE_COUNT", "shareCount"));
    a.bookmarkCount = intOf(pick(map, "BOOKMARK_COUNT", "bookmarkCount"));
    a.commentCount = intOf(pick(map, "COMMENT_COUNT", "commentCount"));
    const auto exactlyTrue = [&map, &interaction](const char* key) {
        if (interaction.is_object() && interaction.contains(key) && interaction.at(key) == Json(true)) return true;
        return map.contains(key) && map.at(key) == Json(true);
    };
    a.isLiked = exactlyTrue("isLiked");
    a.isBookmarked = exactlyTrue("isBookmarked");
    a.isShared = exactlyTrue("isShared");
    a.delegatedBy = optionalText(map, "DELEGATED_BY", "delegatedBy");
    a.delegationReason = optionalText(map, "DELEGATION_REASON", "delegationReason");
    a.delegatedAt = lenientTime(pick(map, "DELEGATED_AT", "delegatedAt"));
    return a;
}

}  // namespace records_detail
using namespace records_detail;

Article Article::fromJson(const Json& map) {
    try {
        return readArticle(map);
    } catch (const std::exception& e) {
        throw RecordError(QStringLiteral("Article.fromJson parsing failed: ") + utf8(e.what()) +
                          QStringLiteral("\nJSON data: ") + utf8(map.dump()));
    }
}

Json Article::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["boardId"] = boardId;
    j["title"] = title.toStdString();
    j["content"] = content.toStdString();
    j["contentPreview"] = optTextJson(contentPreview);
    j["richContent"] = optTextJson(richContent);
    j["originalAuthor"] = originalAuthor.toStdString();
    j["currentAuthor"] = currentAuthor.toStdString();
    j["userCode"] = userCode.toStdString();
    j["createdAt"] = boardTimeText(createdAt).toStdString();
    j["updatedAt"] = boardTimeText(updatedAt).toStdString();
    j["isPinned"] = isPinned;
    j["displayOrder"] = displayOrder;
    j["tags"] = jsonOfTexts(tags);
    j["status"] = articleStatusName(status).toStdString();
    j["metadata"] = metadata.is_object() ? metadata : Json::object();
    j["attachmentUrls"] = jsonOfTexts(attachmentUrls);
    Json list = Json::array();
    for (const Attachment& a : attachments) list.push_back(a.toJson());
    j["attachments"] = std::move(list);
    j["viewCount"] = viewCount;
    j["likeCount"] = likeCount;
    j["shareCount"] = shareCount;
    j["bookmarkCount"] = bookmarkCount;
    j["commentCount"] = commentCount;
    j["isLiked"] = isLiked;
    j["isBookmarked"] = isBookmarked;
    j["isShared"] = isShared;
    j["delegatedBy"] = optTextJson(delegatedBy);
    j["delegatedAt"] = delegatedAt ? Json(boardTimeText(*delegatedAt).toStdString()) : Json();
    j["delegationReason"] = optTextJson(delegationReason);
    return j;
}

Article Article::copyWith(const ArticleChanges& c) const {
    Article a = *this;
    if (c.attachmentUrls) a.attachmentUrls = *c.attachmentUrls;
    if (c.bookmarkCount) a.bookmarkCount = *c.bookmarkCount;
    if (c.commentCount) a.commentCount = *c.commentCount;
    if (c.content) a.content = *c.content;
    if (c.downloadedFiles) a.downloadedFiles = c.downloadedFiles;
    if (c.isBookmarked) a.isBookmarked = *c.isBookmarked;
    if (c.isLiked) a.isLiked = *c.isLiked;
    if (c.isPinned) a.isPinned = *c.isPinned;
    if (c.isShared) a.isShared = *c.isShared;
    if (c.likeCount) a.likeCount = *c.likeCount;
    if (c.richContent) a.richContent = c.richContent;
    if (c.status) a.status = *c.status;
    if (c.tags) a.tags = *c.tags;
    if (c.title) a.title = *c.title;
    if (c.updatedAt) a.updatedAt = *c.updatedAt;
    if (c.viewCount) a.viewCount = *c.viewCount;
    if (c.zipFilePath) a.zipFilePath = c.zipFilePath;
    return a;
}

// ---- boards

QString permissionDisplayName(PermissionLevel level) {
    static const char* keys[] = {"permission_level_none",     "permission_level_read",     "permission_level_comment",
                                 "board_edit_create_btn",     "permission_level_moderate", "permission_level_full"};
    return korv_localization::getLocalizedLabel(QString::fromLatin1(keys[static_cast<int>(level)]));
}

BoardSettings BoardSettings::fromJson(const Json& map) {
    if (!map.is_object()) throw RecordError(QStringLiteral("settings must be a map"));
    BoardSettings s;
    if (!isAbsent(map, "permissions")) {
        const Json& p = map.at("permissions");
        if (!p.is_object()) throw RecordError(QStringLiteral("permissions must be a map"));
        QMap<int, int> levels;
        for (auto it = p.begin(); it != p.end(); ++it) {
            bool ok = false;
            const int type = utf8(it.key()).toInt(&ok);
            if (!ok) throw RecordError(QStringLiteral("permissions key is not a number: ") + utf8(it.key()));
            if (!it->is_number_integer()) throw RecordError(QStringLiteral("permission level must be an integer"));
            levels.insert(type, it->get<int>());
        }
        s.permissions = levels;
    }
    s.allowTags = strictBool(map, "allowTags", true);
    s.requireModeration = strictBool(map, "requireModeration", false);
    s.allowComments = strictBool(map, "allowComments", false);
    s.showAuthor = strictBool(map, "showAuthor", true);
    s.autoArchive = strictBool(map, "autoArchive", false);
    s.isActive = strictBool(map, "isActive", true);
    if (!isAbsent(map, "maxTagsPerPost")) s.maxTagsPerPost = strictInt(map, "maxTagsPerPost");
    if (!isAbsent(map, "archiveAfterDays")) s.archiveAfterDays = strictInt(map, "archiveAfterDays");
    if (!isAbsent(map, "predefinedTags")) {
        if (!map.at("predefinedTags").is_array()) throw RecordError(QStringLiteral("predefinedTags must be a list"));
        s.predefinedTags = textList(map.at("predefinedTags"), "predefinedTags");
    }
    return s;
}

Json BoardSettings::toJson() const {
    Json j = Json::object();
    j["allowTags"] = allowTags;
    j["requireModeration"] = requireModeration;
    j["allowComments"] = allowComments;
    j["showAuthor"] = showAuthor;
    j["maxTagsPerPost"] = maxTagsPerPost;
    j["predefinedTags"] = jsonOfTexts(predefinedTags);
    j["autoArchive"] = autoArchive;
    j["archiveAfterDays"] = archiveAfterDays ? Json(*archiveAfterDays) : Json();
    if (permissions) {
        Json p = Json::object();
        for (auto it = permissions->constBegin(); it != permissions->constEnd(); ++it) {
            p[std::to_string(it.key())] = it.value();
        }
        j["permissions"] = std::move(p);
    }
    j["isActive"] = isActive;
    return j;
}

BoardSettings BoardSettings::copyWith(bool active, std::optional<QMap<int, int>> levels) const {
    BoardSettings s = *this;
    s.isActive = active;
    s.permissions = std::move(levels);
    return s;
}

int BoardSettings::getPermissionLevel(const QString& userType) const {
    if (permissions && !permissions->isEmpty()) {
        bool ok = false;
        const int type = userType.toInt(&ok);
        if (ok && permissions->contains(type)) return permissions->value(type);
        return 0;
    }
    if (userType == QLatin1String("1")) return 5;
    if (userType == QLatin1String("2")) return 3;
    if (userType == QLatin1String("3")) return 1;
    return 0;
}

BoardMain BoardMain::fromJson(const Json& map) {
    if (!map.is_object()) throw RecordError(QStringLiteral("board must be a map"));
    BoardMain b;
    if (!isAbsent(map, "boardId")) b.boardId = strictInt(map, "boardId");
    b.title = strictText(map, "title");
    b.description = strictText(map, "description");
    b.createdBy = strictText(map, "createdBy");
    b.groupCode = map.contains("groupCode") ? textOf(map.at("groupCode")) : QString();
    if (!map.contains("groupCode") || map.at("groupCode").is_null()) b.groupCode = QStringLiteral("null");
    b.createdAt = strictTime(strictText(map, "createdAt"), false);
    if (!isAbsent(map, "updatedAt")) b.updatedAt = strictTime(strictText(map, "updatedAt"), false);
    if (!map.contains("settings") || !map.at("settings").is_object()) {
        throw RecordError(QStringLiteral("settings must be a map"));
    }
    b.settings = BoardSettings::fromJson(map.at("settings"));
    if (!isAbsent(map, "moderators")) {
        if (!map.at("moderators").is_array()) throw RecordError(QStringLiteral("moderators must be a list"));
        b.moderators = textList(map.at("moderators"), "moderators");
    }
    b.isActive = strictBool(map, "isActive", true);
    return b;
}

Json BoardMain::toJson() const {
    Json j = Json::object();
    if (boardId) j["boardId"] = *boardId;
    j["title"] = title.toStdString();
    j["description"] = description.toStdString();
    j["groupCode"] = groupCode.toStdString();
    j["createdBy"] = createdBy.toStdString();
    j["createdAt"] = boardTimeText(createdAt).toStdString();
    if (updatedAt) j["updatedAt"] = boardTimeText(*updatedAt).toStdString();
    j["settings"] = settings.toJson();
    j["moderators"] = jsonOfTexts(moderators);
    j["isActive"] = isActive;
    return j;
}

// ---- comments

CommentStatus commentStatusFromText(const std::optional<QString>& text) {
    if (text && text->toLower() == QLatin1String("deleted")) return CommentStatus::deleted;
    return CommentStatus::active;
}

QString commentStatusName(CommentStatus status) {
    return status == CommentStatus::deleted ? QStringLiteral("deleted") : QStringLiteral("active");
}

namespace records_detail {
TimePoint commentTime(const Json& value) {
    if (value.is_string()) {
        const QString text = utf8(value.get<std::string>()).trimmed();
        if (!text.isEmpty()) {
            const auto parsed = parseBoardTime(text);
            if (!parsed) throw RecordError(QStringLiteral("Invalid date format: ") + text);
            return *parsed;
        }
    }
    return korv::nowMicros();
}
}  // namespace records_detail
using namespace records_detail;

Comment Comment::fromJson(const Json& map) {
    Comment c;
    c.commentId = optIntOf(pick(map, "COMMENT_ID", "commentId")).value_or(0);
    c.boardId = optIntOf(pick(map, "BOARD_ID", "boardId")).value_or(0);
    c.userCode = optIntOf(pick(map, "USER_CODE", "userCode")).value_or(0);
    c.articleId = textOf(pick(map, "ARTICLE_ID", "articleId"));
    c.authorName = textOf(pick(map, "AUTHOR_NAME", "authorName"));
    c.content = textOf(pick(map, "CONTENT", "content"));
    c.parentCommentId = optIntOf(pick(map, "PARENT_COMMENT_ID", "parentCommentId"));
    c.createdAt = commentTime(pick(map, "CREATED_AT", "createdAt"));
    c.updatedAt = commentTime(pick(map, "UPDATED_AT", "updatedAt"));
    c.status = commentStatusFromText(textOf(pick(map, "STATUS", "status")));
    if (map.is_object() && map.contains("replies") && map.at("replies").is_array()) {
        for (const Json& item : map.at("replies")) {
            if (!item.is_object()) continue;
            try {
                c.replies << Comment::fromJson(item);
            } catch (const std::exception& e) {
                qaivDebug_BOARD(QStringLiteral("답글 파싱 실패, 제외: ") + utf8(e.what()));
            }
        }
    }
    return c;
}

Comment Comment::fromDb(const Json& row) {
    Comment c;
    c.commentId = strictInt(row, "commentId");
    c.boardId = strictInt(row, "boardId");
    c.userCode = strictInt(row, "userCode");
    if (!isAbsent(row, "parentCommentId")) c.parentCommentId = strictInt(row, "parentCommentId");
    c.articleId = strictText(row, "articleId");
    c.authorName = strictText(row, "authorName");
    c.content = strictText(row, "content");
    c.createdAt = strictTime(strictText(row, "createdAt"), false);
    c.updatedAt = strictTime(strictText(row, "updatedAt"), false);
    std::optional<QString> status;
    if (!isAbsent(row, "status")) status = strictText(row, "status");
    c.status = commentStatusFromText(status);
    return c;
}

Json Comment::toJson() const {
    Json j = Json::object();
    j["commentId"] = commentId;
    j["articleId"] = articleId.toStdString();
    j["boardId"] = boardId;
    j["parentCommentId"] = parentCommentId ? Json(*parentCommentId) : Json();
    j["userCode"] = userCode;
    j["authorName"] = authorName.toStdString();
    j["content"] = content.toStdString();
    j["createdAt"] = boardTimeText(createdAt).toStdString();
    j["updatedAt"] = boardTimeText(updatedAt).toStdString();
    j["status"] = commentStatusName(status).toStdString();
    return j;
}

bool Comment::operator==(const Comment& o) const {
    return commentId == o.commentId && articleId == o.articleId && boardId == o.boardId &&
           parentCommentId == o.parentCommentId && userCode == o.userCode && authorName == o.authorName &&
           content == o.content && createdAt == o.createdAt && updatedAt == o.updatedAt && status == o.status &&
           replies == o.replies;
}

QString Comment::logText() const {
    const QString shown = content.size() > 50 ? content.left(50) + QStringLiteral("...") : content;
    return QStringLiteral("Comment(id: %1, article: %2, author: %3, content: \"%4\", replies: %5)")
        .arg(commentId)
        .arg(articleId, authorName, shown)
        .arg(replies.size());
}

}  // namespace board
