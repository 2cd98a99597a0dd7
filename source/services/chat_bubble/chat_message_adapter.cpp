#include "services/chat_bubble/chat_message_adapter.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "common/codes.h"
#include "common/korv_json.h"
#include "lib_data/sync/link_url_detector.h"
#include "models/chat_message.h"
#include "models/image_url.h"
#include "models/json_read.h"
#include "models/message_pool.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "services/chat_bubble/bubble_svg_thumbnail.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"
#include "services/chat_bubble/rich_text_builder.h"

namespace jr = korv::json;
using korv::Json;

namespace adapter_detail {

bool isSupported(const ChatMessage& m) {
    return ContentCompatibility::chat(m.msgVersion).support == ContentSupport::supported;
}

// A member in its text form (a number as its decimal text); none when absent or null.
std::optional<QString> textOf(const Json& map, std::string_view key) { return jr::textFormOrNone(map, key); }

std::optional<QString> nonEmptyText(const Json& map, std::string_view key) {
    auto t = textOf(map, key);
    if (t && t->isEmpty()) return std::nullopt;
    return t;
}

// "infomation", else the older "content_data", else nothing; a value that is
// not a map counts as absent.
const Json& detailsOf(const Json& map, bool withOlderName = true) {
    static const Json empty = Json::object();
    if (const Json* d = jr::member(map, "infomation"); d && d->is_object()) return *d;
    if (withOlderName) {
        if (const Json* d = jr::member(map, "content_data"); d && d->is_object()) return *d;
    }
    return empty;
}

std::optional<int> truncatedNumber(const Json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<int>(std::trunc(d));
}

// A native attachment address is used only when it is https on the
// configured server: received data must not point the client at other hosts,
// local files or its own network.
QString serverAddressOrEmpty(const QString& address) {
    return ChatMessageAdapter::serverAddress(address).value_or(QString());
}

std::optional<QString> serverAddressOrNone(const std::optional<QString>& address) {
    return address ? ChatMessageAdapter::serverAddress(*address) : std::nullopt;
}

// A server image route for a stored file name; the name goes into the query
// encoded, so it cannot add parameters of its own.
QString serverImageRoute(const char* type, const QString& code) {
    return korv::apiOrigin() + QStringLiteral("/getimage?type=") + QLatin1String(type) + QStringLiteral("&code=") +
           QString::fromLatin1(QUrl::toPercentEncoding(code));
}

// The local file of a picture being sent: only for messages made on this
// device, and only an absolute path (never a URL).
std::optional<QString> localPathOf(const ChatMessage& m, const Json& map) {
    if (!isTemporaryCode(m.msgcode)) return std::nullopt;
    const Json* v = jr::member(map, "_localPath");
    if (!v || !v->is_string()) return std::nullopt;
    const QString path = jr::textForm(*v);
    if (path.isEmpty() || path.contains(QLatin1String("://")) || !QDir::isAbsolutePath(path)) return std::nullopt;
    return path;
}

ImageItem imageItemOf(const ChatMessage& m, const Json& map, bool projected) {
    ImageItem item;
    const Json& details = detailsOf(map);
    item.filename = nonEmptyText(details, "filename");
    const std::optional<QString> thumb = nonEmptyText(map, "thumb_w256");
    const std::optional<QString> file = textOf(map, "file");
    const QString address = file ? *file : thumb.value_or(QString());
    if (projected) {
        // A link from the text, already checked to be a public http(s) file link.
        item.url = address;
        item.fromUrl = true;
    } else {
        item.url = serverAddressOrEmpty(address);
        item.thumbW256 = serverAddressOrNone(thumb);
        item.localPath = localPathOf(m, map);
    }
    const Json* size = jr::member(details, "imagesize");
    if (!size) {
        if (const Json* cd = jr::member(map, "content_data"); cd && cd->is_object()) size = jr::member(*cd, "imagesize");
    }
    if (size && size->is_array() && size->size() >= 2) {
        item.width = truncatedNumber(&(*size)[0]);
        item.height = truncatedNumber(&(*size)[1]);
    }
    if (!item.width) item.width = truncatedNumber(jr::member(details, "width"));
    if (!item.height) item.height = truncatedNumber(jr::member(details, "height"));
    item.nsfwStatus = textOf(map, "nsfw_status");
    return item;
}

FileItem fileItemOf(const Json& map, bool projected) {
    FileItem item;
    const Json& details = detailsOf(map);
    item.filename = nonEmptyText(details, "filename").value_or(QStringLiteral("file"));
    item.serverName = textOf(map, "filename");
    const QString address = textOf(map, "file").value_or(QString());
    item.file = projected ? address : serverAddressOrEmpty(address);
    item.contentType = textOf(map, "content_type");
    if (const Json* size = jr::member(details, "filesize"); size && size->is_number_integer())
        item.filesize = size->get<qint64>();
    item.fromUrl = projected;
    if (item.filename.toLower().endsWith(QLatin1String(".pdf")) && item.serverName && !item.serverName->isEmpty()) {
        const QString& name = *item.serverName;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        item.pdfThumbUrl = serverImageRoute("pdf_thumb", dot < 0 ? name : name.left(dot));
    }
    return item;
}

bool hasNativeImageBlockedByNsfw(const ChatMessage& m) {
    for (const Json& map : m.msgAttachmentImages) {
        const QString verdict = textOf(map, "nsfw_status").value_or(QString());
        if (verdict == QLatin1String("blocked") || verdict == QLatin1String("suspect")) return true;
    }
    return false;
}

// The exclusions the image and text bundles share (after the kind test).
bool passesBundleExclusions(const ChatMessage& m) {
    if (ChatMessageAdapter::_extractReply(m) || ChatMessageAdapter::_extractSchedule(m) ||
        ChatMessageAdapter::_extractLinks(m))
        return false;
    if (m.isFailed || m.isDeleted || m.isEdited || m.isProtected) return false;
    if (m.isMyReport || m.containsPii.value_or(false)) return false;
    if (m.piiScore.value_or(0) >= ChatMessageAdapter::kPiiBundleLimit) return false;
    if (m.piiSuspectedForThisMessage()) return false;
    return !isTemporaryCode(m.msgcode);
}

QHash<QString, bool>& longTextCache() {
    static QHash<QString, bool> cache;
    return cache;
}

// A call notice the call feature writes: a voice or video call with an
// optional duration, or a declined or cancelled call. A bare time ("12:30")
// is not one: anybody may write that as text.
const QRegularExpression& callNoticePattern() {
    static const QRegularExpression re(
        QStringLiteral("^(소리창|눈빛창) 통화( \\d{2}:\\d{2})?$|^(소리창|눈빛창|통화) (거절|취소)$"));
    return re;
}

}  // namespace adapter_detail

namespace ad = adapter_detail;

std::optional<QString> ChatMessageAdapter::serverAddress(const QString& address) {
    if (address.isEmpty()) return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    const QString host = korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || host.isEmpty() ||
        url.host().compare(host, Qt::CaseInsensitive) != 0 || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return address;
}

// ---- kind and status

MessageType ChatMessageAdapter::_resolveType(const ChatMessage& m) {
    return _resolveType(m, ChatUrlAttachmentProjection::of(m));
}

MessageType ChatMessageAdapter::_resolveType(const ChatMessage& m, const QList<ChatUrlAttachment>& linked) {
    if (m.isDeleted) return MessageType::deleted;
    if (m.msgType == QLatin1String("3")) return MessageType::system;
    if (m.msgType == QLatin1String("callmsg")) return MessageType::call;
    if (ad::callNoticePattern().match(m.message().trimmed()).hasMatch()) return MessageType::call;
    if (m.boxcode && !m.boxcode->isEmpty()) return MessageType::boxMessage;

    bool hasLinkedImage = false;
    bool hasLinkedFile = false;
    for (const ChatUrlAttachment& a : linked) (a.kind == ChatUrlAttachmentKind::image ? hasLinkedImage : hasLinkedFile) = true;
    return _kindByAttachments(!m.msgAttachmentImages.isEmpty() || hasLinkedImage, !m.msgAttachmentVideos.isEmpty(),
                              !m.msgAttachmentSounds.isEmpty(), _hasNativeFiles(m) || hasLinkedFile);
}

MessageType ChatMessageAdapter::_kindByAttachments(bool images, bool videos, bool sounds, bool files) {
    if (int(images) + int(videos) + int(sounds) + int(files) > 1) return MessageType::mixed;
    if (images) return MessageType::image;
    if (videos) return MessageType::video;
    if (sounds) return MessageType::audio;
    if (files) return MessageType::document;
    return MessageType::text;
}

bool ChatMessageAdapter::_hasNativeFiles(const ChatMessage& m) {
    return !m.msgAttachmentDocuments.isEmpty() || !m.msgAttachmentArchives.isEmpty() ||
           !m.msgAttachmentExecuteables.isEmpty() || !m.msgAttachmentUndefineds.isEmpty();
}

MessageStatus ChatMessageAdapter::_resolveStatus(const ChatMessage& m) {
    if (m.isDeleted) return MessageStatus::deleted;
    if (m.isFailed) return MessageStatus::failed;
    if (isTemporaryCode(m.msgcode)) return MessageStatus::sending;
    return MessageStatus::sent;
}

// ---- link previews, schedule, reply

std::optional<LinkPreviewData> ChatMessageAdapter::_extractLinks(const ChatMessage& m) {
    if (m.msglinkDatas.isEmpty()) return std::nullopt;
    return _extractLinks(m, ChatUrlAttachmentProjection::of(m));
}

std::optional<LinkPreviewData> ChatMessageAdapter::_extractLinks(const ChatMessage& m,
                                                                 const QList<ChatUrlAttachment>& linked) {
    if (m.msglinkDatas.isEmpty()) return std::nullopt;
    QSet<QString> linkedFiles;
    for (const ChatUrlAttachment& a : linked) linkedFiles.insert(a.file);
    LinkPreviewData data;
    for (const Json& map : m.msglinkDatas) {
        const QString url = ad::textOf(map, "url").value_or(QString());
        if (linkedFiles.contains(url) || ChatUrlAttachment::isLocalAddress(url)) continue;
        // A tap opens the address: only web addresses, never local files or
        // other schemes from received data.
        if (!url.isEmpty()) {
            const QString scheme = QUrl(url).scheme().toLower();
            if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) continue;
        }
        LinkItem item;
        item.url = url;
        item.title = ad::textOf(map, "title");
        item.description = ad::textOf(map, "description");
        item.siteName = ad::textOf(map, "siteName");
        item.homepage = ad::textOf(map, "homepage");
        if (const Json* image = jr::member(map, "image"); image && image->is_object()) {
            if (auto w = ad::truncatedNumber(jr::member(*image, "width"))) item.width = *w;
            if (auto h = ad::truncatedNumber(jr::member(*image, "height"))) item.height = *h;
            if (const Json* edge = jr::member(*image, "edge"); edge && edge->is_object()) {
                const auto channel = [edge](const char* key) {
                    return static_cast<quint32>(ad::truncatedNumber(jr::member(*edge, key)).value_or(255)) & 0xFFu;
                };
                item.edgeColor = channel("a") << 24 | channel("r") << 16 | channel("g") << 8 | channel("b");
            }
        }
        item.thumbImage = ad::nonEmptyText(map, "thumbimage");
        if (item.thumbImage && item.thumbImage->endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
            item.svgThumbnail = BubbleSvgThumbnail::forUrl(*item.thumbImage);
        data.links.append(std::move(item));
    }
    if (data.links.isEmpty()) return std::nullopt;
    return data;
}

std::optional<ScheduleData> ChatMessageAdapter::_extractSchedule(const ChatMessage& m) {
    if (m.korvSchedule.isEmpty()) return std::nullopt;
    const korv::TimePoint now = korv::nowMicros();
    for (const KorvSchedule& s : m.korvSchedule) {
        if (s.isDeleted() || s.checkPastSchedule(now)) continue;
        ScheduleData data;
        const auto id = s.id();
        data.scheduleId = id ? QString::number(*id) : QString();
        data.title = s.title();
        data.start = s.start();
        data.end = s.end();
        data.allDay = s.allDay();
        data.location = s.location();
        return data;
    }
    return std::nullopt;
}

std::optional<ReplyData> ChatMessageAdapter::_extractReply(const ChatMessage& m) {
    if (m.parent.isEmpty() || m.parent == QLatin1String("0")) return std::nullopt;
    ReplyData stub;
    stub.msgcode = m.parent;
    return stub;
}

// ---- attachments

std::optional<ImageAttachmentData> ChatMessageAdapter::_extractImages(const ChatMessage& m) {
    return _extractImages(m, ChatUrlAttachmentProjection::of(m));
}

std::optional<ImageAttachmentData> ChatMessageAdapter::_extractImages(const ChatMessage& m,
                                                                      const QList<ChatUrlAttachment>& linked) {
    ImageAttachmentData data;
    for (const Json& map : m.msgAttachmentImages) data.images.append(ad::imageItemOf(m, map, false));
    for (const ChatUrlAttachment& a : linked) {
        if (a.kind == ChatUrlAttachmentKind::image)
            data.images.append(ad::imageItemOf(m, ChatUrlAttachmentProjection::projectedMap(a), true));
    }
    if (data.images.isEmpty()) return std::nullopt;
    return data;
}

std::optional<VideoAttachmentData> ChatMessageAdapter::_extractVideo(const ChatMessage& m) {
    if (m.msgAttachmentVideos.isEmpty()) return std::nullopt;
    const Json& map = m.msgAttachmentVideos.first();
    const Json& details = ad::detailsOf(map, false);
    VideoAttachmentData data;
    data.displayName = ad::textOf(details, "filename").value_or(QString());
    data.serverName = ad::textOf(map, "filename").value_or(QString());
    data.file = ad::serverAddressOrEmpty(ad::textOf(map, "file").value_or(QString()));
    data.thumbW256 = ad::serverAddressOrNone(ad::nonEmptyText(map, "thumb_w256"));
    if (!data.thumbW256 && !data.serverName.isEmpty()) data.thumbW256 = ad::serverImageRoute("video_thumb", data.serverName);
    return data;
}

std::optional<AudioAttachmentData> ChatMessageAdapter::_extractAudio(const ChatMessage& m) {
    if (m.msgAttachmentSounds.isEmpty()) return std::nullopt;
    const Json& map = m.msgAttachmentSounds.first();
    AudioAttachmentData data;
    data.file = ad::serverAddressOrEmpty(ad::textOf(map, "file").value_or(QString()));
    data.displayName = ad::textOf(ad::detailsOf(map, false), "filename").value_or(QString());
    data.serverName = ad::textOf(map, "filename").value_or(QString());
    return data;
}

std::optional<FileAttachmentData> ChatMessageAdapter::_extractFiles(const ChatMessage& m) {
    return _extractFiles(m, ChatUrlAttachmentProjection::of(m));
}

std::optional<FileAttachmentData> ChatMessageAdapter::_extractFiles(const ChatMessage& m,
                                                                    const QList<ChatUrlAttachment>& linked) {
    FileAttachmentData data;
    for (const QList<Json>* list : ChatUrlAttachmentProjection::nativeFileLists(m)) {
        for (const Json& map : *list) data.files.append(ad::fileItemOf(map, false));
    }
    for (const ChatUrlAttachment& a : linked) {
        if (a.kind != ChatUrlAttachmentKind::image)
            data.files.append(ad::fileItemOf(ChatUrlAttachmentProjection::projectedMap(a), true));
    }
    if (data.files.isEmpty()) return std::nullopt;
    return data;
}

std::optional<BoxMessageData> ChatMessageAdapter::_extractBox(const ChatMessage& m) {
    if (!m.boxcode || m.boxcode->isEmpty()) return std::nullopt;
    return BoxMessageData{*m.boxcode, m.message()};
}

// ---- legacy previews

bool ChatMessageAdapter::_isLegacyAttachment(const Json& map) {
    if (!map.is_object()) return false;
    for (const char* key : {"infomation", "content_data"}) {
        const Json* v = jr::member(map, key);
        if (!jr::isNone(v) && !v->is_object()) return false;
    }
    for (const char* key : {"file", "thumb_w256", "filename", "nsfw_status"}) {
        const Json* v = jr::member(map, key);
        if (!jr::isNone(v) && !v->is_string()) return false;
    }
    const Json* file = jr::member(map, "file");
    if (!file || !file->is_string()) return false;
    const QString text = jr::textForm(*file).trimmed();
    if (text.isEmpty()) return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

bool ChatMessageAdapter::canRenderLegacyPreview(const ChatMessage& m) {
    if (m.msgVersion < 2 || m.msgVersion > 65535) return false;
    if (m.isDeleted || m.isProtected || m.isMyReport) return false;
    if (m.msgType != QLatin1String("instant") && m.msgType != QLatin1String("0") && m.msgType != QLatin1String("1") &&
        m.msgType != QLatin1String("boxmessage"))
        return false;
    bool anyAttachment = false;
    for (const QList<Json>* list : ChatUrlAttachmentProjection::nativeLists(m)) {
        for (const Json& map : *list) {
            if (!_isLegacyAttachment(map)) return false;
            anyAttachment = true;
        }
    }
    return !m.message().trimmed().isEmpty() || anyAttachment || (m.boxcode && !m.boxcode->isEmpty());
}

// ---- bundles

bool ChatMessageAdapter::isBundleableImage(const ChatMessage& m) {
    if (!ContentCompatibility::chat(m.msgVersion).allows()) return false;
    if (m.boxcode && !m.boxcode->isEmpty()) return false;
    if (_resolveType(m) != MessageType::image) return false;
    if (NativeAttachmentBody::isPhotoBody(m.message())) return false;
    if (m.msgAttachmentImages.size() != 1) return false;
    if (ad::hasNativeImageBlockedByNsfw(m)) return false;
    return ad::passesBundleExclusions(m);
}

bool ChatMessageAdapter::isBundleableText(const ChatMessage& m) {
    if (!ContentCompatibility::chat(m.msgVersion).allows()) return false;
    if (m.boxcode && !m.boxcode->isEmpty()) return false;
    if (_resolveType(m) != MessageType::text) return false;
    if (!ad::passesBundleExclusions(m)) return false;
    const QString text = m.message();
    if (text.trimmed().isEmpty()) return false;
    if (RichTextBuilder::isEmojiOnly(text)) return false;
    return !_isLongText(m);
}

bool ChatMessageAdapter::_isLongText(const ChatMessage& m) {
    QHash<QString, bool>& cache = ad::longTextCache();
    if (!m.msgcode.isEmpty()) {
        if (const auto it = cache.constFind(m.msgcode); it != cache.cend()) return it.value();
    }
    const bool verdict = RichTextBuilder::shouldTruncate(m.message());
    if (!m.msgcode.isEmpty() && cache.size() < kLongTextCacheLimit) cache.insert(m.msgcode, verdict);
    return verdict;
}

int ChatMessageAdapter::_longTextCacheSize() { return static_cast<int>(ad::longTextCache().size()); }

// ---- the record

ChatBubbleData ChatMessageAdapter::fromChatMessage(const ChatMessage& m, Flags flags) {
    const bool supported = ad::isSupported(m);
    const bool legacy = !supported && canRenderLegacyPreview(m);
    const bool renderable = supported || legacy;
    // One scan of the text serves the kind, the attachments and the previews.
    const QList<ChatUrlAttachment> linked = supported ? ChatUrlAttachmentProjection::of(m) : QList<ChatUrlAttachment>();

    ChatBubbleData d;
    d.msgcode = m.msgcode;
    d.roomcode = m.roomcode;
    d.usercode = m.usercode;
    d.userName = m.username;
    if (!m.image.isEmpty()) d.userImage = m.image;
    d.isMine = model_user::isMyCode(m.usercode);
    d.text = renderable ? m.message() : QString();
    d.type = m.isDeleted ? MessageType::deleted : renderable ? _resolveType(m, linked) : MessageType::text;
    d.msgVersion = m.msgVersion;
    d.legacyPreview = legacy;
    d.status = _resolveStatus(m);
    d.time = m.insertDate;
    if (renderable) {
        d.images = _extractImages(m, linked);
        d.video = _extractVideo(m);
        d.audio = _extractAudio(m);
        d.files = _extractFiles(m, linked);
        d.box = _extractBox(m);
    }
    if (supported) {
        d.linkPreview = _extractLinks(m, linked);
        d.reply = _extractReply(m);
        d.schedule = _extractSchedule(m);
    }
    d.unreadCount = unreadCountForChatMessage(m);
    d.containsPii = m.containsPii.value_or(false);
    if (m.piiScore) d.piiScore = static_cast<int>(*m.piiScore);
    d.piiSuspected = m.piiSuspectedForThisMessage();
    d.isSameUserAsPrevious = flags.isSameUserAsPrevious;
    d.isLastRead = flags.isLastRead;
    d.isHighlighted = flags.isHighlighted;
    d.isEdited = m.isEdited;
    d.isProtected = m.isProtected;
    d.isDeleted = m.isDeleted;
    d.isMyReport = m.isMyReport;
    d.replyCount = static_cast<int>(m.replyCount.value_or(0));
    d.failureReason = m.failReason;
    return d;
}

ChatBubbleData ChatMessageAdapter::fromChatMessage(const ChatMessage& m) { return fromChatMessage(m, Flags()); }
