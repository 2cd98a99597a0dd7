#pragma once
// Suggested room tags by group kind and user kind, and the rules of the room
// tag editor's choice (limits, candidates, adding a typed tag).
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/group/group_type.h"

// Labels of the current language at the time of the call.
QStringList tagPresetsFor(GroupType groupType, UserType userType);

namespace room_tag_rules {

inline constexpr int kMaxTags = 10;
inline constexpr int kMaxTagLength = 16;  // UTF-16 code units

// Chosen, known and preset tags without repeats, sorted by UTF-16 code units.
QStringList candidateTags(const QStringList& chosen, const QSet<QString>& known, const QStringList& presets);

enum class TagChange { changed, tooMany, tooLong, alreadyAdded, nothing };

// Removes a chosen tag, else appends it while fewer than kMaxTags are chosen.
TagChange toggleTag(QStringList& chosen, const QString& tag);
// Appends the trimmed text as a new tag.
TagChange addTypedTag(QStringList& chosen, const QString& typed);
// The label key of the message a change shows; empty for none.
QString messageKey(TagChange change);

}  // namespace room_tag_rules
