#include "views/mobile_main/chat_list/chat_list_rooms.h"

#include <algorithm>

#include <QDateTime>

#include "common/cho_hangul.h"
#include "common/date_labels.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "models/chat_message.h"
#include "models/room_main.h"
#include "models/user.h"

namespace chat_list_rooms {

bool belongsToScope(KorvChatData& chat, KORVROOMTYPE scope, const QString& groupCode) {
    const RoomMainPtr room = chat.getRoomInfo();
    if (!room) return false;
    if (scope == KORVROOMTYPE::public_) return chat.groupCode == groupCode && room->roomtype == QLatin1String("1");
    if (chat.groupCode == groupCode) return room->roomtype != QLatin1String("1");
    return chat.groupCode == QLatin1String("0") && room->private_ == QLatin1String("1");
}

QList<KorvChatDataPtr> distinctByRoomCode(const QList<KorvChatDataPtr>& list) {
    QList<KorvChatDataPtr> out;
    QSet<QString> seen;
    out.reserve(list.size());
    for (const auto& chat : list) {
        if (!chat) continue;
        const RoomMainPtr room = chat->getRoomInfo();
        const QString code = room ? room->roomcode : QString();
        if (seen.contains(code)) continue;
        seen.insert(code);
        out << chat;
    }
    return out;
}

namespace {
QList<KorvChatDataPtr>& sharedList(KORVROOMTYPE scope) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    return scope == KORVROOMTYPE::public_ ? session.publicUserChatData() : session.personalUserChatData();
}
}  // namespace

QList<KorvChatDataPtr> baseList(KORVROOMTYPE scope, const QString& groupCode) {
    QList<KorvChatDataPtr> kept;
    for (const auto& chat : sharedList(scope)) {
        if (chat && belongsToScope(*chat, scope, groupCode)) kept << chat;
    }
    return distinctByRoomCode(kept);
}

QList<KorvChatDataPtr> scopeChats(KORVROOMTYPE scope, const QString& groupCode) {
    QList<KorvChatDataPtr> kept;
    for (const auto& chat : sharedList(scope)) {
        if (!chat || !belongsToScope(*chat, scope, groupCode)) continue;
        const RoomMainPtr room = chat->getRoomInfo();
        if (room && !room->isDeleted) kept << chat;
    }
    return kept;
}

QString roomSearchText(KorvChatData& chat) {
    const RoomMainPtr room = chat.getRoomInfo();
    if (!room) return QString();
    room->memberSetupCompletion();
    const korv::Json titleMap = getAndsetRoomTitle(*room);
    QString text = room->displayRoomName + room->roomname + room->overrideRoomName +
                   QString::fromStdString(titleMap.value("titleName", std::string()));
    for (const auto& member : room->members) {
        if (member) text += member->searching_table;
    }
    return text.toLower();
}

QString messageSearchText(const KorvChatData& chat) {
    QString text;
    for (const auto& message : chat.messages) {
        if (message) text += message->message();
    }
    return text.toLower();
}

namespace {
// The computed title, lower-cased, as the initials are matched against it.
QString initialsTitle(KorvChatData& chat) {
    const RoomMainPtr room = chat.getRoomInfo();
    if (!room) return QString();
    const korv::Json titleMap = getAndsetRoomTitle(*room);
    return QString::fromStdString(titleMap.value("titleName", std::string())).toLower();
}
}  // namespace

QList<KorvChatDataPtr> search(const QList<KorvChatDataPtr>& base, const QString& text) {
    if (text.isEmpty()) return base;
    // Not trimmed: two blanks in a row give an empty term, which every room matches.
    const QStringList terms = text.split(QLatin1Char(' '));
    QList<KorvChatDataPtr> roomMatches = base;
    QList<KorvChatDataPtr> messageMatches = base;
    // Each room's texts are built once per search, not once per term.
    QHash<const KorvChatData*, QString> roomTexts;
    QHash<const KorvChatData*, QString> titles;
    QHash<const KorvChatData*, QString> messageTexts;
    for (const QString& rawTerm : terms) {
        const QString term = rawTerm.toLower();
        roomMatches.removeIf([&](const KorvChatDataPtr& chat) {
            auto it = roomTexts.find(chat.get());
            if (it == roomTexts.end()) it = roomTexts.insert(chat.get(), roomSearchText(*chat));
            if (it->contains(term)) return false;
            auto title = titles.find(chat.get());
            if (title == titles.end()) title = titles.insert(chat.get(), initialsTitle(*chat));
            return CHO_HANGUL(QStringList{*title}).events2(term).isEmpty();
        });
        messageMatches.removeIf([&](const KorvChatDataPtr& chat) {
            auto it = messageTexts.find(chat.get());
            if (it == messageTexts.end()) it = messageTexts.insert(chat.get(), messageSearchText(*chat));
            return !it->contains(term);
        });
    }
    return distinctByRoomCode(roomMatches + messageMatches);
}

QMap<QString, int> visibleTagCounts(const QList<KorvChatDataPtr>& rooms) {
    QMap<QString, int> counts;
    for (const auto& chat : rooms) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (!room) continue;
        for (const QString& tag : room->tags) ++counts[tag];
    }
    return counts;
}

QMap<QString, int> unreadCountsByTag(const QList<KorvChatDataPtr>& rooms) {
    QMap<QString, int> counts;
    for (const auto& chat : rooms) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (!room) continue;
        const int unread = chat->getUnReadCount();
        if (unread < 1) continue;
        for (const QString& tag : room->tags) counts[tag] += unread;
    }
    return counts;
}

int totalUnread(const QList<KorvChatDataPtr>& rooms) {
    int total = 0;
    for (const auto& chat : rooms) {
        if (!chat) continue;
        const int unread = chat->getUnReadCount();
        if (unread > 0) total += unread;
    }
    return total;
}

QSet<QString> tagsOf(const QList<KorvChatDataPtr>& rooms) {
    QSet<QString> tags;
    for (const auto& chat : rooms) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (room) tags.unite(QSet<QString>(room->tags.begin(), room->tags.end()));
    }
    return tags;
}

QList<KorvChatDataPtr> filterByTag(const QList<KorvChatDataPtr>& list, const QString& tag,
                                   const QMap<QString, int>& tagCounts) {
    if (tag.isEmpty() || !tagCounts.contains(tag)) return list;
    QList<KorvChatDataPtr> kept;
    for (const auto& chat : list) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (room && room->tags.contains(tag)) kept << chat;
    }
    return kept;
}

QList<KorvChatDataPtr> displayOrder(const QList<KorvChatDataPtr>& list) {
    struct Entry {
        KorvChatDataPtr chat;
        std::optional<korv::TimePoint> newest;
    };
    QList<Entry> pinned;
    QList<Entry> others;
    for (const auto& chat : list) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (!room || room->isDeleted) continue;
        const ChatMessagePtr recent = chat->getRecentMesage();
        Entry entry{chat, recent ? std::optional<korv::TimePoint>(recent->insertDate) : std::nullopt};
        (room->pined ? pinned : others) << entry;
    }
    const auto newestFirst = [](const Entry& a, const Entry& b) {
        if (a.newest.has_value() != b.newest.has_value()) return a.newest.has_value();
        return a.newest && *a.newest > *b.newest;
    };
    std::stable_sort(pinned.begin(), pinned.end(), newestFirst);
    std::stable_sort(others.begin(), others.end(), newestFirst);
    QList<KorvChatDataPtr> out;
    out.reserve(pinned.size() + others.size());
    for (const Entry& e : pinned) out << e.chat;
    for (const Entry& e : others) out << e.chat;
    return out;
}

QString previewText(const ChatMessage* message, const QString& translation) {
    if (!message) return QString();
    QString text;
    if (message->isDeleted) {
        text = korv_localization::getLocalizedLabel(QStringLiteral("deleted_message"));
    } else if (message->isProtected) {
        text = korv_localization::getLocalizedLabel(QStringLiteral("moderation.filtered"));
    } else {
        text = translation.isEmpty() ? message->rawMessage : translation;
    }
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) lines << line;
    }
    text = lines.join(QLatin1Char('\n'));
    if (message->isFailed) text.prepend(QStringLiteral("⚠ "));
    return text;
}

QString timeText(const ChatMessage* message) {
    if (!message) return QString();
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(message->insertDate.time_since_epoch()).count();
    return korvChatListTimeFormat(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime());
}

}  // namespace chat_list_rooms
