#include "services/schedule/schedule_parser.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QSet>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/korv_clock.h"

namespace {

// The patterns are written as JavaScript would read them; Qt's engine (no
// Unicode properties) would take \s as ASCII white space only, missing the
// no-break and ideographic spaces Korean text carries.
QRegularExpression scheduleEcma(QString pattern) {
    static const QString kJsSpace = QStringLiteral(
        "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");
    pattern.replace(QStringLiteral("\\s"), kJsSpace);
    return QRegularExpression(pattern);
}

// A date exists only as written: a month outside 1-12 or a day beyond its
// month is no date (times still carry: hour 30 is 06:00 of the next day).
std::optional<QDate> scheduleCarriedDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

QDateTime scheduleAt(const QDate& date, int hour, int minute) {
    return QDateTime(date, QTime(0, 0)).addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
}

int scheduleNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Hour and minute with the morning/afternoon marker applied.
QDateTime scheduleTimeOf(const QDate& date, const QString& marker, const QString& hourText,
                         const QString& minuteText) {
    int hour = scheduleNumber(hourText);
    const int minute = scheduleNumber(minuteText);
    if (marker == QStringLiteral("오후") && hour < 12) hour += 12;
    if (marker == QStringLiteral("오전") && hour == 12) hour = 0;
    return scheduleAt(date, hour, minute);
}

QDateTime scheduleLocalNow() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(korv::nowMicros().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace

QString ScheduleParser::Schedule::toString() const {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    return title + QStringLiteral(": ") + start.toString(format) + QStringLiteral(" ~ ") + end.toString(format);
}

ScheduleParser::ScheduleParser()
    : _datePatterns({scheduleEcma(QStringLiteral("(\\d{4})년\\s*(\\d{1,2})월\\s*(\\d{1,2})일")),
                     scheduleEcma(QStringLiteral("(\\d{4})[./-](\\d{1,2})[./-](\\d{1,2})")),
                     scheduleEcma(QStringLiteral("(\\d{1,2})월\\s*(\\d{1,2})일")),
                     scheduleEcma(QStringLiteral("(\\d{1,2})[./-](\\d{1,2})"))}),
      _timePatterns({scheduleEcma(QStringLiteral("(오전|오후|오부)?\\s*(\\d{1,2})시\\s*(\\d{1,2})?분?")),
                     scheduleEcma(QStringLiteral("(\\d{1,2}):(\\d{2})")),
                     scheduleEcma(QStringLiteral("(\\d{1,2})시"))}),
      _timeRangePattern(scheduleEcma(QStringLiteral(
          "(오전|오후|오부)?\\s*(\\d{1,2})시\\s*(\\d{1,2})?분?\\s*(부터)?\\s*(~|까지)\\s*(오전|오후|오부)?\\s*(\\d{1,2})시\\s*("
          "\\d{1,2})?분?"))),
      _periodPattern(scheduleEcma(QStringLiteral("(\\d{4}[./-]\\d{1,2}[./-]\\d{1,2})부터\\s*(\\d+)일간"))),
      _digitsOnly(QStringLiteral("\\A\\d{1,13}\\z")),
      _lineBreak(QStringLiteral("\\r?\\n")),
      _undecidedWords({QStringLiteral("미정"), QStringLiteral("불확정"), QStringLiteral("예정 없음"),
                       QStringLiteral("정해지지 않음"), QStringLiteral("확정되지 않음"), QStringLiteral("아직"),
                       QStringLiteral("검토 중")}) {}

const ScheduleParser& ScheduleParser::shared() {
    static thread_local const ScheduleParser parser;
    return parser;
}

QDateTime ScheduleParser::mergeTime(const QDate& date, const QString& rest) const {
    for (int i = 0; i < _timePatterns.size(); ++i) {
        const QRegularExpressionMatch m = _timePatterns[i].match(rest);
        if (!m.hasMatch()) continue;
        if (i == 0) return scheduleTimeOf(date, m.captured(1), m.captured(2), m.captured(3));
        if (i == 1) return scheduleTimeOf(date, QString(), m.captured(1), m.captured(2));
        return scheduleTimeOf(date, QString(), m.captured(1), QString());
    }
    return scheduleAt(date, 12, 0);
}

QList<ScheduleParser::Schedule> ScheduleParser::parse(const QString& text, std::optional<QDateTime> dateTime,
                                                      bool isFilterQustion) const {
    QList<Schedule> result;
    if (isFilterQustion && text.contains(QLatin1Char('?'))) return result;
    const QDateTime now = scheduleLocalNow();
    const QDateTime reference = dateTime ? *dateTime : scheduleLocalNow();
    const int referenceYear = reference.date().year();

    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) lines << line;
    }
    QSet<QString> taken;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        if (std::any_of(_undecidedWords.cbegin(), _undecidedWords.cend(),
                        [&](const QString& word) { return line.contains(word); }))
            continue;
        // A period ("… 부터 3일간") is recognised and yields nothing.
        if (_periodPattern.match(line).hasMatch()) continue;

        QList<DateMatch> matches;
        for (int p = 0; p < _datePatterns.size(); ++p) {
            auto it = _datePatterns[p].globalMatch(line);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                matches.append(DateMatch{m.capturedStart(0), m.capturedEnd(0), p, m});
            }
        }
        std::stable_sort(matches.begin(), matches.end(),
                         [](const DateMatch& a, const DateMatch& b) { return a.start < b.start; });

        for (const DateMatch& dm : matches) {
            const QRegularExpressionMatch& m = dm.match;
            std::optional<QDate> date;
            if (m.captured(1).size() == 4) {
                date = scheduleCarriedDate(scheduleNumber(m.captured(1)), scheduleNumber(m.captured(2)),
                                           scheduleNumber(m.captured(3)));
            } else {
                date = scheduleCarriedDate(referenceYear, scheduleNumber(m.captured(1)), scheduleNumber(m.captured(2)));
            }
            if (!date) continue;
            const QString rest = line.mid(dm.end);
            QDateTime start;
            QDateTime end;
            const QRegularExpressionMatch range = _timeRangePattern.match(rest);
            if (range.hasMatch()) {
                start = scheduleTimeOf(*date, range.captured(1), range.captured(2), range.captured(3));
                const QString endMarker = range.captured(6).isEmpty() ? range.captured(1) : range.captured(6);
                end = scheduleTimeOf(*date, endMarker, range.captured(7), range.captured(8));
            } else {
                start = mergeTime(*date, rest);
                end = start.addSecs(3600);
            }
            if (start < reference) continue;
            const QString key = QStringLiteral("|") + start.toString(Qt::ISODateWithMs) + QStringLiteral("|") +
                                end.toString(Qt::ISODateWithMs) + QStringLiteral("|") + QString::number(index);
            if ((start > now || end > now) && !taken.contains(key)) {
                taken.insert(key);
                result.append(Schedule{QString(), start, end});
            }
        }
    }
    return result;
}

QString ScheduleParser::extractScheduleContexts(const QString& text) const {
    QStringList lines;
    for (const QString& raw : text.split(_lineBreak)) {
        const QString line = raw.trimmed();
        if (!line.isEmpty()) lines << line;
    }
    if (lines.isEmpty()) return QString();
    QList<bool> chosen(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line chosen as a neighbour is not tested itself.
        if (chosen[i]) continue;
        if (_digitsOnly.match(lines[i]).hasMatch()) continue;
        if (parse(lines[i]).isEmpty()) continue;
        for (qsizetype j = i - 1; j <= i + 1; ++j) {
            if (j >= 0 && j < lines.size()) chosen[j] = true;
        }
    }
    QString joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (chosen[i]) joined += lines[i] + QLatin1Char('\n');
    }
    return joined.trimmed();
}

QCoro::Task<QString> ScheduleParser::extractScheduleContextsInBackground(QString text) {
    // Named first: g++ 12 destroys lambda captures inside co_await twice.
    QFuture<QString> found =
        QtConcurrent::run([text = std::move(text)] { return ScheduleParser::shared().extractScheduleContexts(text); });
    co_return co_await found;
}
