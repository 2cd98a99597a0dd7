#include "views/project_room/briefing_marks.h"

#include <algorithm>

#include <QDateTime>

#include "common/korv_time_text.h"
#include "lib_data/localization/korv_localization.h"

namespace briefing_marks {

namespace marks_detail {
std::optional<QDateTime> localTimeOf(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const auto parsed = korv::parseDateTimeText(QStringView(text));
    if (!parsed) return std::nullopt;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(parsed->instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

bool isMemberCode(const QString& code) {
    return !code.isEmpty() && code != QLatin1String("0") && code != QLatin1String("1");
}

QString weekdayName(const QDate& d) {
    static const char* keys[] = {"weekday_mon", "weekday_tue", "weekday_wed", "weekday_thu",
                                 "weekday_fri", "weekday_sat", "weekday_sun"};
    const int index = std::clamp(d.dayOfWeek() - 1, 0, 6);
    return korv_localization::getLocalizedLabel(QString::fromLatin1(keys[index]));
}

QDate plainDate(const QString& text) { return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd")); }
}  // namespace marks_detail

using namespace marks_detail;

QString dayKey(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QList<DaySafety> daySafety(const QList<UserPtr>& members, const QList<ChatMessagePtr>& messages) {
    QMap<QString, QString> names;
    for (const UserPtr& u : members) {
        if (u && isMemberCode(u->userCode)) names.insert(u->userCode, u->userName.isEmpty() ? u->userCode : u->userName);
    }
    QMap<QDate, QMap<QString, DaySafetyEntry>> byDay;
    for (const ChatMessagePtr& m : messages) {
        if (!m || !m->isProtected || !names.contains(m->usercode)) continue;
        const auto local = localTimeOf(m->utctime);
        if (!local) continue;
        DaySafetyEntry& e = byDay[local->date()][m->usercode];
        e.userCode = m->usercode;
        e.name = names.value(m->usercode);
        const bool image = !m->verdictReason || m->verdictReason->trimmed().isEmpty() || !m->msgAttachmentImages.isEmpty();
        ++(image ? e.imageCount : e.messageCount);
    }
    QList<DaySafety> out;
    for (auto day = byDay.cbegin(); day != byDay.cend(); ++day) {
        DaySafety d;
        d.date = day.key();
        for (const DaySafetyEntry& e : day.value()) {
            d.messageCount += e.messageCount;
            d.imageCount += e.imageCount;
            d.entries << e;
        }
        std::stable_sort(d.entries.begin(), d.entries.end(), [](const DaySafetyEntry& a, const DaySafetyEntry& b) {
            return a.messageCount + a.imageCount > b.messageCount + b.imageCount;
        });
        out << d;
    }
    return out;
}

QSet<QString> flaggedHourCells(const QList<ChatMessagePtr>& messages) {
    QSet<QString> cells;
    for (const ChatMessagePtr& m : messages) {
        if (!m || !m->isProtected) continue;
        const auto local = localTimeOf(m->utctime);
        if (!local) continue;
        cells.insert(dayKey(local->date()) + QLatin1Char('-') + QString::number(local->time().hour()));
    }
    return cells;
}

QColor heatCellColor(qint64 count, qint64 max, bool flagged, bool isDark, const QColor& onSurface) {
    if (flagged) count = std::max<qint64>(count, 1);
    if (count <= 0) {
        QColor c = onSurface;
        c.setAlphaF(isDark ? 0.06f : 0.045f);
        return c;
    }
    const double t = max > 0 ? std::clamp(static_cast<double>(count) / static_cast<double>(max), 0.0, 1.0) : 1.0;
    double alpha = 0.28 + 0.62 * t;
    if (isDark) alpha *= 0.92;
    QColor c = QColor::fromRgb(flagged ? 0xE53935 : 0x3D5AFE);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

std::optional<int> busiestHour(const std::array<qint64, 24>& totals) {
    qint64 sum = 0;
    int best = 0;
    for (int h = 0; h < 24; ++h) {
        sum += totals[h];
        if (totals[h] > totals[best]) best = h;
    }
    if (sum <= 0) return std::nullopt;
    return best;
}

QColor stateColor(const QString& word) {
    const QString w = word.trimmed();
    if (w == QStringLiteral("안정")) return QColor::fromRgb(0x2E7D32);
    for (const char* s : {"양호", "경미", "개선", "완화", "회복"}) {
        if (w == QString::fromUtf8(s)) return QColor::fromRgb(0x00897B);
    }
    for (const char* s : {"주의", "지속", "혼재"}) {
        if (w == QString::fromUtf8(s)) return QColor::fromRgb(0xEF6C00);
    }
    if (w == QStringLiteral("우려") || w == QStringLiteral("악화")) return QColor::fromRgb(0xD84315);
    if (w == QStringLiteral("처음 관찰")) return QColor::fromRgb(0x1565C0);
    return QColor::fromRgb(0x757575);
}

QColor labelAccent(const QColor& accent, bool isDark) {
    if (!isDark) return accent;
    float h = 0, s = 0, l = 0, a = 0;
    accent.getHslF(&h, &s, &l, &a);
    return QColor::fromHslF(h, s, std::min(l + 0.3f, 0.7f), a);
}

QString prettyDate(const QString& date) {
    const QDate d = plainDate(date);
    if (!d.isValid()) return date;
    return QString::number(d.month()) + QStringLiteral("월 ") + QString::number(d.day()) + QStringLiteral("일 (") +
           weekdayName(d) + QLatin1Char(')');
}

QString prettyAnalyzedAt(const QString& text) {
    const auto local = localTimeOf(text);
    if (!local) return {};
    return QString::number(local->date().month()) + QStringLiteral("월 ") + QString::number(local->date().day()) +
           QStringLiteral("일 ") + local->toString(QStringLiteral("HH:mm"));
}

QString compactDayLabel(const QString& date) {
    const QDate d = plainDate(date);
    if (!d.isValid()) return date;
    return QString::number(d.month()) + QLatin1Char('/') + QString::number(d.day()) + QLatin1Char(' ') + weekdayName(d);
}

bool showsNoSummary(const ProjectRoomBriefing& b) {
    return b.headline.isEmpty() && b.summary.trimmed().isEmpty() && b.activities.isEmpty() && b.learning.isEmpty() &&
           b.collaboration.trimmed().isEmpty() && b.wellbeing.trimmed().isEmpty() && b.risks.isEmpty() &&
           b.teacherActions.isEmpty() && b.teacherSuggestions.isEmpty() && b.customMarkdown.isEmpty();
}

}  // namespace briefing_marks
