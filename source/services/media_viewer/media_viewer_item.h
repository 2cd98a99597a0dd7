#pragma once
// One viewable picture or video of the desktop media viewer, as it crosses
// between the owner window and the viewer window. Both sides build and check
// it by the same rules, so an item one side accepts the other accepts too,
// and every item stays small enough for the window protocol's message limit.
#include <memory>
#include <stdexcept>

#include <QString>

#include "common/korv_json.h"

// A malformed item or list: what() is the error code.
class MediaViewerFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MediaViewerItem {
public:
    static constexpr int kMaxFileLength = 16384;
    static constexpr std::size_t kMaxItemBytes = 24576;
    static constexpr std::size_t kMaxAnalysisBytes = 8192;

    // From an attachment map of the viewer; throws MediaViewerFormatError.
    static MediaViewerItem fromViewer(const korv::Json& source, int position);
    // From a map received over the window bridge; throws MediaViewerFormatError.
    static MediaViewerItem decode(const korv::Json& value);

    const korv::Json& map() const { return _map; }
    // A plain copy for the viewer screen.
    korv::Json toViewer() const { return _map; }
    QString id() const;
    QString sourceId() const;
    QString msgcode() const;
    QString file() const;
    // The message still carries its temporary, non-numeric code.
    bool isPending() const;

private:
    explicit MediaViewerItem(korv::Json map) : _map(std::move(map)) {}
    korv::Json _map;
};

using MediaViewerItemPtr = std::shared_ptr<const MediaViewerItem>;

namespace media_viewer {
// The text form of a scalar JSON value ("" for null or absent).
QString scalarText(const korv::Json& map, const char* key);
QString sha256Hex(const QByteArray& bytes);
}  // namespace media_viewer
