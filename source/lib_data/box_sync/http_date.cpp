#include "lib_data/box_sync/http_date.h"

#include <chrono>

#include <QRegularExpression>

std::optional<korv::TimePoint> parseHttpDate(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(Mon|Tue|Wed|Thu|Fri|Sat|Sun)\\s*,\\s*(\\d{1,2})\\s+([A-Za-z]{3})\\s+(\\d{4})\\s+(\\d{2}):(\\d{2}):(\\d{2})\\s+GMT\\s*$"));
    const auto m = re.match(*text);
    if (!m.hasMatch()) return std::nullopt;
    static const QStringList months{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                    QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                    QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                    QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    const int month = static_cast<int>(months.indexOf(m.captured(3).toLower())) + 1;
    if (month == 0) return std::nullopt;
    const int day = m.captured(2).toInt();
    const int year = m.captured(4).toInt();
    const int h = m.captured(5).toInt();
    const int mi = m.captured(6).toInt();
    const int s = m.captured(7).toInt();
    if (h > 23 || mi > 59 || s > 60) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(day))};
    if (!ymd.ok()) return std::nullopt;
    return korv::TimePoint(std::chrono::sys_days(ymd)) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(s);
}
