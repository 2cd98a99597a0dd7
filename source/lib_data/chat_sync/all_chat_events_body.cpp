#include "lib_data/chat_sync/all_chat_events_body.h"

#include "common/korv_time_text.h"

namespace {

// The "INSERT_DATE" value of a row cut before its end, when it arrived whole.
// Only the row's own members count: a nested "INSERT_DATE" is not the row's.
std::optional<korv::TimePoint> cutRowInsertDate(const QString& rowText) {
    int depth = 0;
    bool valuePosition = false;
    QString key;
    for (qsizetype i = 0; i < rowText.size(); ++i) {
        const QChar c = rowText[i];
        if (c == QLatin1Char('"')) {
            const qsizetype start = i;
            for (++i; i < rowText.size() && rowText[i] != QLatin1Char('"'); ++i) {
                if (rowText[i] == QLatin1Char('\\')) ++i;
            }
            if (i >= rowText.size()) return std::nullopt;
            if (depth != 1) continue;
            const QByteArray quoted = rowText.mid(start, i - start + 1).toUtf8();
            const korv::Json text = korv::Json::parse(quoted.constData(), quoted.constData() + quoted.size(), nullptr, false);
            if (!text.is_string()) return std::nullopt;
            const QString value = QString::fromStdString(text.get<std::string>());
            if (!valuePosition) {
                key = value;
            } else if (key == QLatin1String("INSERT_DATE")) {
                return korv::parseDateTime(QStringView(value));
            }
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (depth == 1 && c == QLatin1Char(':')) {
            valuePosition = true;
        } else if (depth == 1 && c == QLatin1Char(',')) {
            valuePosition = false;
        }
    }
    return std::nullopt;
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
