#pragma once
// Finds dates, times and time ranges written in Korean (or as digits with
// dots, slashes or dashes) in free text, line by line, without any network.
// Holds only its compiled patterns; shared() gives one per thread.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class ScheduleParser {
public:
    struct Schedule {
        QString title;
        QDateTime start;
        QDateTime end;
        // "<title>: yyyy-MM-dd HH:mm ~ yyyy-MM-dd HH:mm"
        QString toString() const;
        bool operator==(const Schedule&) const = default;
    };

    ScheduleParser();
    static const ScheduleParser& shared();

    // Candidate schedules, line by line. Dates before the reference (default:
    // now on the app clock) are dropped; with isFilterQustion a text holding
    // "?" anywhere gives nothing. Never fails.
    QList<Schedule> parse(const QString& text, std::optional<QDateTime> dateTime = std::nullopt,
                          bool isFilterQustion = false) const;

    // The lines of a long text that carry dates, each with one line of
    // context on both sides, joined by line breaks; "" when there are none.
    QString extractScheduleContexts(const QString& text) const;
    // The same, off the calling thread (texts of PDFs and pages are long).
    static QCoro::Task<QString> extractScheduleContextsInBackground(QString text);

private:
    struct DateMatch {
        qsizetype start = 0;
        qsizetype end = 0;
        int pattern = 0;
        QRegularExpressionMatch match;
    };
    QDateTime mergeTime(const QDate& date, const QString& rest) const;

    QList<QRegularExpression> _datePatterns;
    QList<QRegularExpression> _timePatterns;
    QRegularExpression _timeRangePattern;
    QRegularExpression _periodPattern;
    QRegularExpression _digitsOnly;
    QRegularExpression _lineBreak;
    QStringList _undecidedWords;
};
