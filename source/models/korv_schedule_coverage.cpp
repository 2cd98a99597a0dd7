#include "models/korv_schedule_coverage.h"

#include "common/korv_json.h"
#include "common/korv_time_text.h"

std::optional<korv::TimePoint> ScheduleSyncCoverage::confirmed(const QString& key) const {
    const auto it = _queries.find(key);
    if (it == _queries.end()) return std::nullopt;
    return it->second;
}

korv::TimePoint ScheduleSyncCoverage::since(const QString& key) const {
    const auto held = confirmed(key);
    if (!held) return bootstrap();
    const korv::TimePoint back = *held - std::chrono::seconds(1);
    return back < bootstrap() ? bootstrap() : back;
}

bool ScheduleSyncCoverage::confirm(const QString& key, const QList<std::optional<korv::TimePoint>>& times) {
    if (times.isEmpty()) return false;
    std::optional<korv::TimePoint> newest;
    for (const auto& t : times) {
        if (!t) return false;
        if (!newest || *t > *newest) newest = t;
    }
    if (*newest < bootstrap()) return false;
    if (const auto held = confirmed(key); held && !(*newest > *held)) return false;
    _queries[key] = *newest;
    return true;
}

bool ScheduleSyncCoverage::restore(const std::optional<QString>& text, const QString& account, bool localCacheValid,
                                   const QString& witness, const QString& membership) {
    clear();
    if (!text || !localCacheValid) return false;
    const korv::Json decoded = korv::Json::parse(text->toStdString(), nullptr, false);
    if (!decoded.is_object()) return false;
    const auto textOf = [&decoded](const char* key) -> std::optional<std::string> {
        const auto it = decoded.find(key);
        if (it == decoded.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto version = decoded.find("version");
    if (version == decoded.end() || !version->is_number_integer() || version->get<int>() != 1) return false;
    if (textOf("account") != account.toStdString() || textOf("membership") != membership.toStdString() ||
        textOf("cacheWitness") != witness.toStdString()) {
        return false;
    }
    const auto queries = decoded.find("queries");
    if (queries == decoded.end() || !queries->is_object()) return false;
    std::map<QString, korv::TimePoint> read;
    for (auto it = queries->begin(); it != queries->end(); ++it) {
        if (!it->is_string()) return false;
        const auto t = korv::parseDateTime(std::string_view(it->get_ref<const std::string&>()));
        if (!t || *t < bootstrap()) return false;
        read[QString::fromStdString(it.key())] = *t;
    }
    _queries = std::move(read);
    return true;
}

QString ScheduleSyncCoverage::encode(const QString& account, const QString& witness, const QString& membership) const {
    korv::Json queries = korv::Json::object();
    // The stored form holds milliseconds; cutting the rest moves the mark
    // back at most, so a restored mark never skips a record.
    for (const auto& [key, time] : _queries) {
        const korv::TimePoint ms = std::chrono::floor<std::chrono::milliseconds>(time);
        queries[key.toStdString()] = korv::formatIsoDateTime(ms, true).toStdString();
    }
    korv::Json out = korv::Json::object();
    out["version"] = 1;
    out["account"] = account.toStdString();
    out["membership"] = membership.toStdString();
    out["cacheWitness"] = witness.toStdString();
    out["queries"] = std::move(queries);
    return QString::fromStdString(out.dump());
}

bool scheduleRecordMayReplace(std::optional<korv::TimePoint> stored, std::optional<korv::TimePoint> incoming) {
    if (!stored) return true;
    if (!incoming) return false;
    return !(*incoming < *stored);
}
