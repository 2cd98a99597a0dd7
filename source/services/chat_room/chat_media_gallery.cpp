#include "services/chat_room/chat_media_gallery.h"

#include <algorithm>

#include <QSet>

#include "common/user_display_names.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/room_main.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"
#include "services/chat_room/image_coalesce_rule.h"

using korv::Json;

namespace chat_media_gallery_detail {

std::string utf8(const QString& s) { return s.toStdString(); }

QString text(const Json& map, const char* key) {
    if (!map.is_object()) return QString();
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return QString();
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

Json valueOr(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? Json(nullptr) : *it;
}

Json infomationValue(const Json& map, const char* key) { return valueOr(valueOr(map, "infomation"), key); }

qint64 intOf(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

QString senderName(const QString& groupCode, const QString& userCode) {
    const auto user = KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(groupCode, userCode, true);
    return getUserNameFromInfomation(user.get());
}

bool hidden(const ChatMessage& m) { return m.isProtected || m.isDeleted; }

}  // namespace chat_media_gallery_detail

namespace cmgd = chat_media_gallery_detail;

QList<Json> ChatMediaGallery::_buildImageList(const QList<ChatMessagePtr>& messages, const QString& groupCode) {
    const QHash<QString, QString> keys = ImageCoalesceRule::clusterKeysOf(messages);
    QList<Json> items;
    QSet<QString> taken;
    for (const ChatMessagePtr& m : messages) {
        if (!m || cmgd::hidden(*m) || taken.contains(m->msgcode)) continue;
        const QList<Json> pictures = ChatUrlAttachmentProjection::images(*m);
        if (pictures.isEmpty()) continue;
        taken.insert(m->msgcode);
        const bool clustered = keys.contains(m->msgcode);
        const QString name = cmgd::senderName(groupCode, m->usercode);
        for (int i = 0; i < pictures.size(); ++i) {
            const Json& p = pictures[i];
            Json item = Json::object();
            item["content_type"] = "IMAGE";
            item["msgcode"] = cmgd::utf8(m->msgcode);
            item["bundlekey"] = cmgd::utf8(keys.value(m->msgcode, m->msgcode));
            item["bundlekind"] = clustered ? Json("cluster") : pictures.size() >= 2 ? Json("message") : Json(nullptr);
            item["usercode"] = cmgd::utf8(m->usercode);
            item["userinfomation"] = cmgd::utf8(name);
            item["index"] = items.size();
            item["fileindex"] = i;
            item["file"] = cmgd::valueOr(p, "file");
            item["extension"] = cmgd::infomationValue(p, "extension");
            item["cachedfile"] = m->cachedFilePath ? Json(cmgd::utf8(*m->cachedFilePath)) : Json(nullptr);
            item["thumb_w128"] = cmgd::valueOr(p, "thumb_w128");
            item["thumb_w256"] = cmgd::valueOr(p, "thumb_w256");
            item["time"] = cmgd::utf8(m->utctime);
            item["imageAnalysis"] = cmgd::infomationValue(p, "imageAnalysis");
            items << std::move(item);
        }
    }
    return items;
}

QList<Json> ChatMediaGallery::_buildVideoList(const QList<ChatMessagePtr>& messages, const QString& groupCode) {
    QList<Json> items;
    QSet<QString> taken;
    for (const ChatMessagePtr& m : messages) {
        if (!m || cmgd::hidden(*m) || m->msgAttachmentVideos.isEmpty() || taken.contains(m->msgcode)) continue;
        taken.insert(m->msgcode);
        const Json& v = m->msgAttachmentVideos.first();
        Json item = Json::object();
        item["content_type"] = "VIDEO";
        item["msgcode"] = cmgd::utf8(m->msgcode);
        item["usercode"] = cmgd::utf8(m->usercode);
        item["infomation"] = cmgd::valueOr(v, "infomation");
        item["userinfomation"] = cmgd::utf8(cmgd::senderName(groupCode, m->usercode));
        item["index"] = items.size();
        item["file"] = cmgd::valueOr(v, "file");
        item["thumb_w128"] = cmgd::valueOr(v, "thumb_w128");
        item["thumb_w256"] = cmgd::valueOr(v, "thumb_w256");
        item["time"] = cmgd::utf8(m->utctime);
        items << std::move(item);
    }
    return items;
}

QList<Json> ChatMediaGallery::_buildDesktopVideoList(const QList<ChatMessagePtr>& messages, const QString& groupCode) {
    QHash<QString, ChatMessagePtr> firstByCode;
    for (const ChatMessagePtr& m : messages) {
        if (m && !cmgd::hidden(*m) && !m->msgAttachmentVideos.isEmpty() && !firstByCode.contains(m->msgcode)) {
            firstByCode.insert(m->msgcode, m);
        }
    }
    QList<Json> items;
    for (const Json& base : _buildVideoList(messages, groupCode)) {
        const ChatMessagePtr m = firstByCode.value(cmgd::text(base, "msgcode"));
        if (!m) continue;
        for (int i = 0; i < m->msgAttachmentVideos.size(); ++i) {
            const Json& v = m->msgAttachmentVideos[i];
            Json item = base;
            item["fileindex"] = i;
            item["index"] = items.size();
            item["file"] = cmgd::valueOr(v, "file");
            item["infomation"] = cmgd::valueOr(v, "infomation");
            item["thumb_w128"] = cmgd::valueOr(v, "thumb_w128");
            item["thumb_w256"] = cmgd::valueOr(v, "thumb_w256");
            if (v.is_object() && v.contains("nsfw_status")) item["nsfw_status"] = v["nsfw_status"];
            items << std::move(item);
        }
    }
    return items;
}

bool ChatMediaGallery::compareMediaViewerItems(const Json& a, const Json& b) {
    const qint64 ca = cmgd::intOf(cmgd::valueOr(a, "msgcode")), cb = cmgd::intOf(cmgd::valueOr(b, "msgcode"));
    if (ca != cb) return ca < cb;
    const QString ta = cmgd::text(a, "msgcode"), tb = cmgd::text(b, "msgcode");
    if (ta != tb) return ta < tb;
    const QString ka = cmgd::text(a, "content_type"), kb = cmgd::text(b, "content_type");
    if (ka != kb) return ka < kb;
    const qint64 fa = cmgd::intOf(cmgd::valueOr(a, "fileindex")), fb = cmgd::intOf(cmgd::valueOr(b, "fileindex"));
    if (fa != fb) return fa < fb;
    return cmgd::text(a, "file") < cmgd::text(b, "file");
}

QList<Json> ChatMediaGallery::buildRoomMedia(const QList<ChatMessagePtr>& messages, const QString& groupCode) {
    // Blocked files of every message, hidden ones too.
    QSet<QString> blocked;
    QHash<QString, QString> tempCodes;
    for (const ChatMessagePtr& m : messages) {
        if (!m) continue;
        QList<Json> media = ChatUrlAttachmentProjection::images(*m);
        media += m->msgAttachmentVideos;
        for (const Json& f : media) {
            if (cmgd::text(f, "nsfw_status") == QLatin1String("blocked")) {
                blocked.insert(m->msgcode + QLatin1Char(':') + cmgd::text(f, "file"));
            }
        }
        if (m->optimisticTempCode) tempCodes.insert(m->msgcode, *m->optimisticTempCode);
    }
    QList<Json> items = _buildImageList(messages, groupCode) + _buildDesktopVideoList(messages, groupCode);
    QList<Json> out;
    for (Json& item : items) {
        const QString code = cmgd::text(item, "msgcode");
        if (blocked.contains(code + QLatin1Char(':') + cmgd::text(item, "file"))) continue;
        if (tempCodes.contains(code)) item["optimisticTempCode"] = cmgd::utf8(tempCodes.value(code));
        out << std::move(item);
    }
    std::stable_sort(out.begin(), out.end(), compareMediaViewerItems);
    return out;
}

void ChatMediaGallery::openRoomMediaViewer(const KorvChatDataPtr& chatData, QWidget* context, int fileIndex,
                                           const QList<ChatMessagePtr>& messages,
                                           std::function<void(const QString&)> onJumpToMessage,
                                           const ChatMessagePtr& message) {
    // Linux is a desktop platform: the viewer window with the room's whole media list.
    if (!message || cmgd::hidden(*message) || !chatData) return;
    const bool isVideo = !message->msgAttachmentVideos.isEmpty();
    const QList<Json> media = isVideo ? message->msgAttachmentVideos : ChatUrlAttachmentProjection::images(*message);
    if (media.isEmpty()) return;
    const int position = std::clamp(fileIndex, 0, static_cast<int>(media.size()) - 1);
    const QString file = cmgd::text(media[position], "file");
    if (file.isEmpty()) return;
    const auto room = chatData->getRoomInfo();
    const QString groupCode = room ? room->groupcode : chatData->groupCode;
    const QList<Json> items = buildRoomMedia(messages, groupCode);
    if (items.isEmpty()) return;
    const QString kind = isVideo ? QStringLiteral("VIDEO") : QStringLiteral("IMAGE");
    for (int i = 0; i < items.size(); ++i) {
        const Json& it = items[i];
        if (cmgd::text(it, "msgcode") == message->msgcode && cmgd::intOf(cmgd::valueOr(it, "fileindex")) == position &&
            cmgd::text(it, "file") == file && cmgd::text(it, "content_type") == kind) {
            ChatMediaViewerSink::instance().openMediaViewer(context, items, i, std::move(onJumpToMessage),
                                                            room ? room->roomcode : QString(), groupCode);
            return;
        }
    }
}
