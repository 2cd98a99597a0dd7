#include "services/pii_masking/server_pii_mask.h"

#include <algorithm>

#include <QRegularExpression>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/rest_result.h"
#include "services/ai_service/open_ai_service.h"

namespace server_pii_mask_detail {

using korv::Json;

constexpr korv::Micros kMaskBound{20'000'000};

QString textOf(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

const QRegularExpression& tokenPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\[(?:REF_)?[A-Z][A-Z_]*_[0-9]+\\]"));
    return pattern;
}

}  // namespace server_pii_mask_detail

ServerPiiMaskUnavailable::ServerPiiMaskUnavailable(const QString& reason)
    : std::runtime_error(("ServerPiiMaskUnavailable(" + reason + ")").toStdString()), _reason(reason) {}

QString ServerPiiMaskUnavailable::text() const {
    return QStringLiteral("ServerPiiMaskUnavailable(") + _reason + QLatin1Char(')');
}

QStringList ServerPiiMaskResult::values() const {
    QStringList out;
    for (const auto& [token, value] : maskMap) out << value;
    return out;
}

QString ServerPiiMaskResult::restore(const QString& text) const {
    QList<std::pair<QString, QString>> byLength = maskMap;
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QString out = text;
    for (const auto& [token, value] : byLength) out.replace(token, value);
    return out;
}

bool ServerPiiMaskResult::hasLeftoverToken(const QString& restored, const QString& userText) const {
    if (maskMap.isEmpty()) return false;
    auto it = server_pii_mask_detail::tokenPattern().globalMatch(restored);
    while (it.hasNext()) {
        if (!userText.contains(it.next().captured(0))) return true;
    }
    return false;
}

std::optional<QString> ServerPiiMaskResult::restoreChecked(const QString& returned, const QString& userText) const {
    for (const auto& [token, value] : maskMap) {
        if (maskedText.contains(token) && !returned.contains(token)) return std::nullopt;
    }
    const QString restored = restore(returned);
    if (hasLeftoverToken(restored, userText)) return std::nullopt;
    return restored;
}

ServerPiiMaskResult ServerPiiMaskResult::fromAnswer(const korv::Json& answer) {
    using server_pii_mask_detail::textOf;
    const auto format = [](const char* what) { return ServerPiiMaskUnavailable(QStringLiteral("format: ") + QLatin1String(what)); };
    if (!answer.is_object()) throw format("answer is not an object");
    if (!answer.contains("masked_text") || !answer["masked_text"].is_string()) throw format("masked_text is not a text");
    if (answer.contains("mask_map") && !answer["mask_map"].is_object()) throw format("mask_map is not a map");
    if (answer.contains("categories") && !answer["categories"].is_array()) throw format("categories is not a list");
    ServerPiiMaskResult r;
    r.maskedText = textOf(answer["masked_text"]);
    if (answer.contains("mask_map")) {
        for (const auto& [token, value] : answer["mask_map"].items()) {
            if (token.empty() || !value.is_string() || value.get<std::string>().empty()) continue;
            r.maskMap.append({QString::fromStdString(token), textOf(value)});
        }
    }
    if (answer.contains("categories")) {
        for (const korv::Json& c : answer["categories"]) {
            QString name;
            if (c.is_object()) {
                const korv::Json label = c.value("label", korv::Json());
                name = textOf(label.is_null() ? c.value("category", korv::Json()) : label);
            } else {
                name = textOf(c);
            }
            if (!name.isEmpty() && !r.categories.contains(name)) r.categories << name;
        }
    }
    const bool flagged = answer.contains("has_pii") && answer["has_pii"].is_boolean() && answer["has_pii"].get<bool>();
    r.hasPii = flagged || !r.maskMap.isEmpty();
    return r;
}

QCoro::Task<ServerPiiMaskResult> ServerPiiMask::mask(QString text) {
    using korv::rest::Outcome;
    // Named first: g++ 12 mishandles braced temporaries in an await expression.
    korv::Json body = korv::Json::object();
    body["text"] = text.toStdString();
    // Without a token the draft would go out unauthenticated: it is not sent at all.
    std::optional<QString> token;
    try {
        token = co_await korv::HttpClientWithTimeout::_acquireAccessToken();
    } catch (const std::exception& e) {
        throw ServerPiiMaskUnavailable(QStringLiteral("network: ") + QString::fromUtf8(e.what()));
    }
    if (!token || token->isEmpty()) throw ServerPiiMaskUnavailable(QStringLiteral("network: NoAccessToken"));
    const QUrl url = ai_proxy::url(kRoute);
    const QString who = QStringLiteral("[POLISH] pii mask");
    const auto answer = co_await ai_proxy::postJson(url, std::move(body), server_pii_mask_detail::kMaskBound,
                                                    DebugArea::AIASSISTANT, who);
    if (!answer.ok()) {
        const korv::rest::Status& s = answer.status;
        if (s.outcome() == Outcome::refused) throw ServerPiiMaskUnavailable(QStringLiteral("http ") + QString::number(s.http()));
        if (s.outcome() == Outcome::badBody) throw ServerPiiMaskUnavailable(QStringLiteral("format: ") + s.text());
        throw ServerPiiMaskUnavailable(QStringLiteral("network: ") + s.text());
    }
    co_return ServerPiiMaskResult::fromAnswer(answer.value);
}
