#pragma once
// The pure parts of the briefing dashboard: held-message counts per day and
// member (counts only, never content), the hours in which a held message was
// posted, the heatmap's cell colours, the card's state-word colours and the
// date labels.
#include <QColor>
#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "models/chat_message.h"
#include "models/project_room.h"
#include "models/user.h"

struct DaySafetyEntry {
    QString userCode;
    QString name;
    int messageCount = 0;
    int imageCount = 0;
};

struct DaySafety {
    QDate date;
    int messageCount = 0;
    int imageCount = 0;
    QList<DaySafetyEntry> entries;  // largest total first
};

namespace briefing_marks {

// Held messages of room members per local day ("0", "1" and empty codes are
// not members). A held message counts as an image when its verdict reason is
// blank or it carries images, else as a text.
QList<DaySafety> daySafety(const QList<UserPtr>& members, const QList<ChatMessagePtr>& messages);
// "2025-03-04"
QString dayKey(const QDate& day);
// "2025-03-04-9" per held message with a readable time, in local time.
QSet<QString> flaggedHourCells(const QList<ChatMessagePtr>& messages);

// Heatmap cell colour for count c of max m (flagged cells red, at least 1).
QColor heatCellColor(qint64 count, qint64 max, bool flagged, bool isDark, const QColor& onSurface);
// The hour with the largest total, the earliest on a tie; none when all are 0.
std::optional<int> busiestHour(const std::array<qint64, 24>& totals);

// State words of the counselor analysis.
QColor stateColor(const QString& word);
// Label colour of an accent: in the dark theme the HSL lightness + 0.3, at most 0.7.
QColor labelAccent(const QColor& accent, bool isDark);

// "3월 14일 (Fri)"; the text itself when it does not parse.
QString prettyDate(const QString& date);
// "3월 15일 06:05" in local time; empty when blank or unreadable.
QString prettyAnalyzedAt(const QString& text);
// "3/14 Fri"; the text itself when it does not parse.
QString compactDayLabel(const QString& date);

// "briefing_no_summary" shows when none of the summary's parts has content.
bool showsNoSummary(const ProjectRoomBriefing& b);

}  // namespace briefing_marks
