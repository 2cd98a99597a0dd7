#include "services/media_viewer/media_viewer_item.h"

#include <QCryptographicHash>

using korv::Json;

namespace media_viewer {

QString scalarText(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_boolean()) return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    if (it->is_number()) return QString::fromStdString(it->dump());
    return QString::fromStdString(it->dump());
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace media_viewer

namespace {

bool mediaItemScalar(const Json& v) { return v.is_string() || v.is_number() || v.is_boolean(); }

bool mediaItemRealCode(const QString& code) {
    return !code.isEmpty() && code != QLatin1String("undefined") && code != QLatin1String("null");
}

constexpr const char* kMediaItemInfoKeys[] = {"filename", "extension", "filesize", "width", "height", "duration"};
constexpr const char* kMediaItemCopiedKeys[] = {"msgcode", "optimisticTempCode", "bundlekey", "bundlekind",
                                                "usercode", "userinfomation", "extension", "cachedfile",
                                                "thumb_w128", "thumb_w256", "time", "nsfw_status",
                                                "filename", "width", "height"};

}  // namespace

MediaViewerItem MediaViewerItem::fromViewer(const Json& source, int position) {
    if (!source.is_object()) throw MediaViewerFormatError("invalid_media_file");
    if (source.contains("savecompose") && !source["savecompose"].is_null())
        throw MediaViewerFormatError("media_callback_requires_app_viewer");
    const auto fileIt = source.find("file");
    if (fileIt == source.end() || !fileIt->is_string()) throw MediaViewerFormatError("invalid_media_file");
    const QString file = QString::fromStdString(fileIt->get<std::string>());
    if (file.isEmpty() || file.size() > kMaxFileLength) throw MediaViewerFormatError("invalid_media_file");

    const Json* info = source.contains("infomation") && source["infomation"].is_object() ? &source["infomation"] : nullptr;
    std::string type = "IMAGE";
    if (source.contains("content_type") && !source["content_type"].is_null()) {
        type = source["content_type"].is_string() ? source["content_type"].get<std::string>() : std::string();
    } else if (info && info->contains("content_type") && !(*info)["content_type"].is_null()) {
        type = (*info)["content_type"].is_string() ? (*info)["content_type"].get<std::string>() : std::string();
    }
    if (type != "IMAGE" && type != "VIDEO") throw MediaViewerFormatError("unsupported_media_type");

    const QString code = media_viewer::scalarText(source, "msgcode");
    const qint64 fileIndex =
        source.contains("fileindex") && source["fileindex"].is_number_integer() ? source["fileindex"].get<qint64>() : 0;
    const QString typeText = QString::fromStdString(type);
    const QString sourceId = media_viewer::sha256Hex(
        (typeText + QLatin1Char(':') + QString::number(fileIndex) + QLatin1Char(':') + file).toUtf8());
    const QString id = mediaItemRealCode(code)
                           ? code + QLatin1Char(':') + QString::number(fileIndex) + QLatin1Char(':') + typeText
                           : QStringLiteral("snapshot:") + QString::number(position) + QLatin1Char(':') + sourceId;

    Json map = Json::object();
    map["id"] = id.toStdString();
    map["sourceId"] = sourceId.toStdString();
    map["file"] = file.toStdString();
    map["fileindex"] = fileIndex;
    map["content_type"] = type;
    Json infoOut = Json::object();
    infoOut["content_type"] = type;
    if (info) {
        for (const char* key : kMediaItemInfoKeys) {
            const auto it = info->find(key);
            if (it != info->end() && mediaItemScalar(*it)) infoOut[key] = *it;
        }
    }
    map["infomation"] = std::move(infoOut);
    map["index"] = position;
    for (const char* key : kMediaItemCopiedKeys) {
        const auto it = source.find(key);
        if (it != source.end() && mediaItemScalar(*it)) map[key] = *it;
    }
    const auto analysis = source.find("imageAnalysis");
    if (analysis != source.end() && analysis->is_object()) {
        const std::string text = analysis->dump();
        if (text.size() <= kMaxAnalysisBytes) map["imageAnalysis"] = Json::parse(text);
    }
    if (map.dump().size() > kMaxItemBytes) throw MediaViewerFormatError("media_item_too_large");
    return MediaViewerItem(std::move(map));
}

MediaViewerItem MediaViewerItem::decode(const Json& value) {
    if (!value.is_object() || !value.contains("id") || !value["id"].is_string() || !value.contains("sourceId") ||
        !value["sourceId"].is_string())
        throw MediaViewerFormatError("invalid_media_item");
    const int position = value.contains("index") && value["index"].is_number_integer()
                             ? static_cast<int>(value["index"].get<qint64>())
                             : 0;
    MediaViewerItem fresh = fromViewer(value, position);
    if (fresh._map["id"] != value["id"] || fresh._map["sourceId"] != value["sourceId"])
        throw MediaViewerFormatError("media_identity_mismatch");
    return fresh;
}

QString MediaViewerItem::id() const { return media_viewer::scalarText(_map, "id"); }
QString MediaViewerItem::sourceId() const { return media_viewer::scalarText(_map, "sourceId"); }
QString MediaViewerItem::msgcode() const { return media_viewer::scalarText(_map, "msgcode"); }
QString MediaViewerItem::file() const { return media_viewer::scalarText(_map, "file"); }

bool MediaViewerItem::isPending() const {
    const QString code = msgcode();
    if (!mediaItemRealCode(code)) return false;
    bool ok = false;
    code.toLongLong(&ok, 10);
    return !ok;
}
