#pragma once
// Which messages of the room's visible list (newest first) are drawn as one
// bundle: a text bundle (runs of short texts of one sender) or an image
// bundle (runs of single pictures, the image rule of ImageCoalesceRule), and
// whether a run is drawn collapsed. Members of a collapsed run keep their list
// indexes as empty items, so jumps and scroll positions do not move when a
// bundle folds. Widget-free: the room's list view asks it per index and draws
// the answer through the bubble kinds.
#include <functional>
#include <optional>

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include "common/korv_clock.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace chat_bundle {

inline constexpr int kMaxTextRunSteps = 50;
inline constexpr int kMaxTextGapSeconds = 60;
inline constexpr int kOwnRecentCount = 3;

// start: the newest member, end: the oldest (start < end).
struct Run {
    int start = 0;
    int end = 0;
    bool operator==(const Run&) const = default;
};

// What holds a run open without changing the expanded set.
struct Marks {
    std::function<bool(const QString& key)> isExpanded;
    std::optional<QString> lastReadMarkerCode;
    std::optional<QString> highlightCode;
    std::optional<QString> jumpTarget;
    QSet<QString> searchMatchCodes;
};

enum class ItemKind { single, textBundle, imageBundle, folded };

struct ItemPlan {
    ItemKind kind = ItemKind::single;
    // The collapsed bundle (textBundle, imageBundle, folded).
    std::optional<Run> bundle;
    // single: the key whose collapse control this bubble carries.
    std::optional<QString> toggleKey;
    // single: the message is in a text run (expanded or held open).
    bool inTextRun = false;
    // single: newest member of an expanded text run (carries its translation label).
    bool carriesRunTranslation = false;
    bool operator==(const ItemPlan&) const = default;
};

class BundlePlanner {
public:
    explicit BundlePlanner(QString myCode);

    void setMarks(Marks marks) { _marks = std::move(marks); }
    Marks& marks() { return _marks; }

    static bool featureOn();
    // The bundle key: the code of the run's oldest member.
    static QString keyOf(const QList<ChatMessagePtr>& list, const Run& run);

    bool sameBundle(const ChatMessage& a, const ChatMessage& b) const;
    std::optional<Run> bundleRunOf(const QList<ChatMessagePtr>& list, int i) const;
    std::optional<Run> imageBundleRunOf(const QList<ChatMessagePtr>& list, int i) const;
    std::optional<Run> resolveBundle(const QList<ChatMessagePtr>& list, int i,
                                     std::optional<Run> precomputedRun = std::nullopt);
    std::optional<Run> resolveImageBundle(const QList<ChatMessagePtr>& list, int i);
    std::optional<QString> expandedRunAnchorIfOldest(const QList<ChatMessagePtr>& list, int i);
    // The user's own newest messages (up to three, at most 60 s old) stay
    // single; recomputed only when the list's length or newest code changed.
    void refreshMyRecentNoBundle(const QList<ChatMessagePtr>& list);
    const QSet<QString>& myRecentNoBundle() const { return _myRecentNoBundle; }

    // The whole decision for one list index.
    ItemPlan planFor(const QList<ChatMessagePtr>& list, int i);

    // The copy text of the collapsed text bundle holding the code: distinct
    // consecutive display texts, oldest first, one per line.
    std::optional<QString> bundleCopyTextFor(const QList<ChatMessagePtr>& list, const QString& code,
                                             const std::function<QString(const ChatMessage&)>& displayText);
    // After expanding an image bundle: the index just older than the run, to centre on.
    std::optional<int> centerTargetAfterToggle(const QList<ChatMessagePtr>& list, const QString& key) const;

private:
    bool heldOpen(const QList<ChatMessagePtr>& list, const Run& run) const;
    std::optional<QString> expandedAnchorOfOldest(const QList<ChatMessagePtr>& list, int i, bool images) const;

    QString _myCode;
    Marks _marks;
    QSet<QString> _myRecentNoBundle;
    qsizetype _myRecentNoBundleLen = -1;
    QString _myRecentNoBundleHead;
};

// ---- the text bundle's rows
struct TextRow {
    int idx = 0;  // list index of the newest member of its group
    int dup = 0;  // 0: a text row; else a counter row of that many repeats
    bool operator==(const TextRow&) const = default;
};
// Groups of consecutive equal (trimmed) texts, oldest first, each followed by
// a counter row when repeated. deletedLabel stands for a deleted member's text.
QList<TextRow> textRows(const QList<ChatMessagePtr>& list, const Run& run, const QString& deletedLabel);

// ---- the image bundle's grid
struct ImageTile {
    ChatMessagePtr message;
    int localIdx = 0;  // the picture's index in its message
    QString address;   // the picture's "file"
    QString thumb;     // thumb_w256, else the address
    double width = 0, height = 0;
    int dup = 1;
};
// Oldest member first, its pictures in order; a picture at the same address
// as the last tile's counts into that tile.
QList<ImageTile> imageTiles(const QList<ChatMessagePtr>& list, const Run& run);

struct ImageGrid {
    double columnWidth = 0;
    int decodeWidth = 0;
    QList<QRectF> tiles;  // one per tile, in grid coordinates
    QSizeF size;
};
inline constexpr double kBubbleMaxWidthBase = 259.96;
inline constexpr double kGridGap = 3;
ImageGrid layoutImageGrid(const QList<ImageTile>& tiles, double availableWidth,
                          double maxWidthBase = kBubbleMaxWidthBase);

}  // namespace chat_bundle
