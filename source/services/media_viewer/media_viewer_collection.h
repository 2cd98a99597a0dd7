#pragma once
// The media list shared by the owner window and the viewer window: its order,
// bounded pages, the difference between two revisions, and the viewer
// window's copy of the list with its selection.
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "common/korv_json.h"
#include "services/media_viewer/media_viewer_item.h"

namespace media_viewer {
constexpr int kPageItems = 40;
constexpr std::size_t kPageBytes = 49152;
}  // namespace media_viewer

// Negative, zero or positive: the order of a published list.
int compareMediaViewerItems(const korv::Json& a, const korv::Json& b);
// The same attachment of the same message (a confirmed message matches the
// temporary one it replaced).
bool sameMediaSourceMessage(const MediaViewerItem& a, const MediaViewerItem& b);
// {"revision", "items", "total", "nextOffset"}; throws "invalid_media_offset".
korv::Json mediaViewerPage(const QList<MediaViewerItemPtr>& items, qint64 offset, qint64 revision);
// {"revision", "baseRevision", "added", "changed", "removed", "order"}.
korv::Json mediaViewerDiff(const QList<MediaViewerItemPtr>& previous, const QList<MediaViewerItemPtr>& next,
                           qint64 revision);

class MediaViewerCollection : public QObject {
    Q_OBJECT
public:
    explicit MediaViewerCollection(QObject* parent = nullptr) : QObject(parent) {}

    const QList<korv::Json>& viewerItems();
    int selectedIndex();
    void select(int index);
    bool contains(const korv::Json& item) const;
    void revoke();
    // Throws "duplicate_media_identity" (nothing changes).
    void replace(const QList<MediaViewerItemPtr>& items, qint64 revision,
                 const std::optional<QString>& initialId = std::nullopt);
    // False when the diff does not fit; a malformed item throws.
    bool applyDiff(const korv::Json& diff);

    bool revoked() const { return _revoked; }
    qint64 revision() const { return _revision; }
    const QList<MediaViewerItemPtr>& items() const { return _items; }
    std::optional<QString> selectedId() const { return _selectedId; }

Q_SIGNALS:
    void changed();

private:
    QList<MediaViewerItemPtr> _items;
    qint64 _revision = -1;
    std::optional<QString> _selectedId;
    std::optional<korv::Json> _placeholder;
    bool _revoked = false;
    std::optional<QList<korv::Json>> _viewer;
    QHash<const MediaViewerItem*, korv::Json> _converted;
};
