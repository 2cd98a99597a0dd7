#include "lib_data/chat_sync/all_chat_events_body.h"

#include <QRegularExpression>

#include "common/korv_time_text.h"

namespace {

// The "INSERT_DATE" text of a row cut before its end, when it arrived whole.
std::optional<korv::TimePoint> cutRowInsertDate(const QString& rowText) {
    static const QRegularExpression re(QStringLiteral("\"INSERT_DATE\"\\s*:\\s*\"([^\"]*)\""));
    const auto m = re.match(rowText);
    if (!m.hasMatch()) return std::nullopt;
    return korv::parseDateTime(QStringView(m.capturedView(1)));
}

}  // namespace

AllChatEventsBody parseAllChatEventsBody(const QString& body, bool partial) {
    AllChatEventsBody out;
    if (!partial) {
        const QByteArray utf8 = body.toUtf8();
        const korv::Json v = korv::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        if (!v.is_discarded()) {
            if (!v.is_array()) {
                out.failed = true;
                return out;
            }
            for (const korv::Json& e : v) {
                if (e.is_object()) out.rows << e;
            }
            out.complete = true;
            return out;
        }
    }
    qsizetype i = 0;
    while (i < body.size() && body[i].isSpace()) ++i;
    if (i >= body.size()) return out;
    if (body[i] != QLatin1Char('[')) {
        out.failed = true;
        return out;
    }
    ++i;
    // Walk the top level: objects are delimited by balanced braces outside strings.
    while (i < body.size()) {
        const QChar c = body[i];
        if (c == QLatin1Char(']')) {
            out.complete = true;
            return out;
        }
        if (c != QLatin1Char('{')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        int depth = 0;
        bool inString = false;
        bool escaped = false;
        qsizetype end = -1;
        for (qsizetype j = i; j < body.size(); ++j) {
            const QChar d = body[j];
            if (inString) {
                if (escaped) {
                    escaped = false;
                } else if (d == QLatin1Char('\\')) {
                    escaped = true;
                } else if (d == QLatin1Char('"')) {
                    inString = false;
                }
                continue;
            }
            if (d == QLatin1Char('"')) {
                inString = true;
            } else if (d == QLatin1Char('{')) {
                ++depth;
            } else if (d == QLatin1Char('}') && --depth == 0) {
                end = j;
                break;
            }
        }
        if (end < 0) {
            out.cutRowDate = cutRowInsertDate(body.mid(start));
            return out;
        }
        const QByteArray utf8 = body.mid(start, end - start + 1).toUtf8();
        const korv::Json row = korv::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        if (row.is_object()) out.rows << row;
        i = end + 1;
    }
    return out;
}
