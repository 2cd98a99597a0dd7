#include "services/media_viewer/media_viewer_collection.h"

#include <QSet>

using korv::Json;

namespace {

qint64 mediaOrderInt(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : 0;
}

QString mediaOrderType(const Json& m) {
    if (m.contains("content_type") && !m["content_type"].is_null()) return media_viewer::scalarText(m, "content_type");
    if (m.contains("infomation") && m["infomation"].is_object() && m["infomation"].contains("content_type") &&
        !m["infomation"]["content_type"].is_null())
        return media_viewer::scalarText(m["infomation"], "content_type");
    return QStringLiteral("IMAGE");
}

QString mediaOrderFile(const Json& m) {
    if (!m.is_object() || !m.contains("file") || m["file"].is_null()) return QStringLiteral("null");
    return media_viewer::scalarText(m, "file");
}

template <class T>
int mediaCmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareMediaViewerItems(const Json& a, const Json& b) {
    const QString ca = media_viewer::scalarText(a, "msgcode");
    const QString cb = media_viewer::scalarText(b, "msgcode");
    if (int c = mediaCmp(mediaOrderInt(ca), mediaOrderInt(cb))) return c;
    if (int c = ca.compare(cb)) return c < 0 ? -1 : 1;
    if (int c = mediaOrderType(a).compare(mediaOrderType(b))) return c < 0 ? -1 : 1;
    const qint64 ia = mediaOrderInt(media_viewer::scalarText(a, "fileindex"));
    const qint64 ib = mediaOrderInt(media_viewer::scalarText(b, "fileindex"));
    if (int c = mediaCmp(ia, ib)) return c;
    const int c = mediaOrderFile(a).compare(mediaOrderFile(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool sameMediaSourceMessage(const MediaViewerItem& a, const MediaViewerItem& b) {
    if (a.sourceId() != b.sourceId()) return false;
    const QString ma = a.msgcode();
    const QString mb = b.msgcode();
    if (ma.isEmpty() || mb.isEmpty()) return a.id() == b.id();
    if (ma == mb) return true;
    if (a.isPending() && media_viewer::scalarText(b.map(), "optimisticTempCode") == ma) return true;
    if (b.isPending()) return media_viewer::scalarText(a.map(), "optimisticTempCode") == mb;
    return false;
}

Json mediaViewerPage(const QList<MediaViewerItemPtr>& items, qint64 offset, qint64 revision) {
    const qint64 total = items.size();
    if (offset < 0 || offset > total) throw MediaViewerFormatError("invalid_media_offset");
    Json page = Json::array();
    std::size_t bytes = 2;  // "[" and "]"
    qint64 next = offset;
    while (next < total && static_cast<int>(page.size()) < media_viewer::kPageItems) {
        const std::size_t itemBytes = items[next]->map().dump().size() + (page.empty() ? 0 : 1);
        if (bytes + itemBytes > media_viewer::kPageBytes) break;
        bytes += itemBytes;
        page.push_back(items[next]->map());
        ++next;
    }
    Json out = Json::object();
    out["revision"] = revision;
    out["items"] = std::move(page);
    out["total"] = total;
    out["nextOffset"] = next < total ? Json(next) : Json(nullptr);
    return out;
}

Json mediaViewerDiff(const QList<MediaViewerItemPtr>& previous, const QList<MediaViewerItemPtr>& next, qint64 revision) {
    QHash<QString, std::string> before;
    for (const auto& item : previous) before.insert(item->id(), item->map().dump());
    QSet<QString> after;
    Json added = Json::array();
    Json changed = Json::array();
    Json order = Json::array();
    for (const auto& item : next) {
        const QString id = item->id();
        after.insert(id);
        order.push_back(id.toStdString());
        const auto it = before.constFind(id);
        if (it == before.constEnd()) {
            added.push_back(item->map());
        } else if (*it != item->map().dump()) {
            changed.push_back(item->map());
        }
    }
    Json removed = Json::array();
    for (const auto& item : previous) {
        if (!after.contains(item->id())) removed.push_back(item->id().toStdString());
    }
    Json out = Json::object();
    out["revision"] = revision;
    out["baseRevision"] = revision - 1;
    out["added"] = std::move(added);
    out["changed"] = std::move(changed);
    out["removed"] = std::move(removed);
    out["order"] = std::move(order);
    return out;
}

const QList<Json>& MediaViewerCollection::viewerItems() {
    if (!_viewer) {
        QList<Json> list;
        list.reserve(_items.size() + 1);
        for (const auto& item : _items) {
            auto it = _converted.find(item.get());
            if (it == _converted.end()) it = _converted.insert(item.get(), item->toViewer());
            list << *it;
        }
        if (_placeholder) list << *_placeholder;
        _viewer = std::move(list);
    }
    return *_viewer;
}

int MediaViewerCollection::selectedIndex() {
    if (!_selectedId) return -1;
    const auto& list = viewerItems();
    for (int i = 0; i < list.size(); ++i) {
        if (media_viewer::scalarText(list[i], "id") == *_selectedId) return i;
    }
    return -1;
}

void MediaViewerCollection::select(int index) {
    const auto& list = viewerItems();
    if (index < 0 || index >= list.size()) return;
    _selectedId = media_viewer::scalarText(list[index], "id");
}

bool MediaViewerCollection::contains(const Json& item) const {
    if (_revoked) return false;
    const QString id = media_viewer::scalarText(item, "id");
    const QString file = media_viewer::scalarText(item, "file");
    for (const auto& own : _items) {
        if (own->id() == id && own->file() == file)
            return media_viewer::scalarText(item, "nsfw_status") != QLatin1String("blocked");
    }
    return false;
}

void MediaViewerCollection::revoke() {
    _revoked = true;
    _converted.clear();
    _viewer.reset();
    _items.clear();
    _placeholder.reset();
    Q_EMIT changed();
}

void MediaViewerCollection::replace(const QList<MediaViewerItemPtr>& items, qint64 revision,
                                    const std::optional<QString>& initialId) {
    if (_revoked || revision < _revision) return;
    QSet<QString> ids;
    for (const auto& item : items) {
        if (ids.contains(item->id())) throw MediaViewerFormatError("duplicate_media_identity");
        ids.insert(item->id());
    }
    MediaViewerItemPtr previous;
    if (_selectedId) {
        for (const auto& item : _items) {
            if (item->id() == *_selectedId) {
                previous = item;
                break;
            }
        }
    }
    MediaViewerItemPtr successor;
    if (_selectedId) {
        for (const auto& item : items) {
            if (item->id() == *_selectedId) {
                successor = item;
                break;
            }
        }
    }
    if (!successor && previous && previous->isPending()) {
        for (const auto& item : items) {
            if (sameMediaSourceMessage(*item, *previous)) {
                successor = item;
                break;
            }
        }
    }
    _viewer.reset();
    QSet<const MediaViewerItem*> kept;
    for (const auto& item : items) kept.insert(item.get());
    for (auto it = _converted.begin(); it != _converted.end();) {
        it = kept.contains(it.key()) ? std::next(it) : _converted.erase(it);
    }
    _items = items;
    _revision = revision;
    if (successor) {
        _selectedId = successor->id();
        _placeholder.reset();
    } else if (previous) {
        Json holder = Json::object();
        holder["id"] = previous->id().toStdString();
        holder["file"] = "";
        holder["unavailable"] = true;
        holder["content_type"] = "IMAGE";
        holder["msgcode"] = previous->map().contains("msgcode") ? previous->map()["msgcode"] : Json(nullptr);
        _placeholder = std::move(holder);
    } else if (!_placeholder) {
        _selectedId.reset();
        if (initialId && ids.contains(*initialId)) {
            _selectedId = *initialId;
        } else if (!_items.isEmpty()) {
            _selectedId = _items.first()->id();
        }
    }
    Q_EMIT changed();
}

bool MediaViewerCollection::applyDiff(const Json& diff) {
    if (_revoked || !diff.is_object()) return false;
    const auto intOf = [&diff](const char* key) -> std::optional<qint64> {
        if (!diff.contains(key) || !diff[key].is_number_integer()) return std::nullopt;
        return diff[key].get<qint64>();
    };
    if (intOf("baseRevision") != _revision || intOf("revision") != _revision + 1) return false;
    QHash<QString, MediaViewerItemPtr> byId;
    for (const auto& item : _items) byId.insert(item->id(), item);
    if (diff.contains("removed") && diff["removed"].is_array()) {
        for (const Json& id : diff["removed"]) {
            if (id.is_string()) byId.remove(QString::fromStdString(id.get<std::string>()));
        }
    }
    for (const char* key : {"added", "changed"}) {
        if (!diff.contains(key) || !diff[key].is_array()) continue;
        for (const Json& map : diff[key]) {
            auto item = std::make_shared<const MediaViewerItem>(MediaViewerItem::decode(map));
            byId.insert(item->id(), item);
        }
    }
    if (!diff.contains("order") || !diff["order"].is_array() || diff["order"].size() != static_cast<std::size_t>(byId.size()))
        return false;
    QList<MediaViewerItemPtr> list;
    QSet<QString> seen;
    for (const Json& id : diff["order"]) {
        if (!id.is_string()) return false;
        const QString key = QString::fromStdString(id.get<std::string>());
        if (seen.contains(key) || !byId.contains(key)) return false;
        seen.insert(key);
        list << byId.value(key);
    }
    replace(list, _revision + 1);
    return true;
}
