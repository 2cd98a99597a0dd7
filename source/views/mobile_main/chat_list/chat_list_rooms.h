#pragma once
// What the chat tab lists: the rooms of one scope of one group taken from the
// session's shared lists, searched, filtered by tag, counted per tag and put
// in display order. No widgets and no I/O.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "models/korv_chat_data.h"
#include "models/korv_enums.h"

class ChatMessage;

namespace chat_list_rooms {

// "our rooms": the group's rooms of type "1"; "my rooms": its other rooms
// and the user's own memo room (group "0", private "1") of every group.
bool belongsToScope(KorvChatData& chat, KORVROOMTYPE scope, const QString& groupCode);
// The first context of each room code, in the given order.
QList<KorvChatDataPtr> distinctByRoomCode(const QList<KorvChatDataPtr>& list);
// The scope's shared list, kept to the scope, one per room (deleted rooms
// included; the display drops them).
QList<KorvChatDataPtr> baseList(KORVROOMTYPE scope, const QString& groupCode);
// The scope's rooms that are not deleted, as counted by the tag strip.
QList<KorvChatDataPtr> scopeChats(KORVROOMTYPE scope, const QString& groupCode);

// Search: split at single blanks; a room is found by its names, title and
// members (substring, or Hangul initials in its title) for every term, or by
// the texts of its messages for every term. Room matches come first, each
// room once.
QList<KorvChatDataPtr> search(const QList<KorvChatDataPtr>& base, const QString& text);
// The lower-cased texts the search reads.
QString roomSearchText(KorvChatData& chat);
QString messageSearchText(const KorvChatData& chat);

// Tag entries per tag over the rooms given.
QMap<QString, int> visibleTagCounts(const QList<KorvChatDataPtr>& rooms);
// Unread totals per tag of the rooms with unread messages.
QMap<QString, int> unreadCountsByTag(const QList<KorvChatDataPtr>& rooms);
int totalUnread(const QList<KorvChatDataPtr>& rooms);
QSet<QString> tagsOf(const QList<KorvChatDataPtr>& rooms);
// Keeps the rooms carrying the tag, when some room of the scope carries it.
QList<KorvChatDataPtr> filterByTag(const QList<KorvChatDataPtr>& list, const QString& tag,
                                   const QMap<QString, int>& tagCounts);

// Deleted rooms dropped; pinned rooms first, each part newest message first,
// rooms without messages last within their part.
QList<KorvChatDataPtr> displayOrder(const QList<KorvChatDataPtr>& list);
// A row's preview of the room's newest message (nullptr: empty).
QString previewText(const ChatMessage* message, const QString& translation = QString());
// A row's time label of the newest message in local time (nullptr: empty).
QString timeText(const ChatMessage* message);

}  // namespace chat_list_rooms
