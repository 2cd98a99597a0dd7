#include "services/multi_window/window_language_sync.h"

#include <QList>
#include <qcoro/qcorotimer.h>

#include "lib_data/localization/korv_localization.h"
#include "services/multi_window/multi_window_channel.h"

using korv::Json;

namespace language_sync_detail {
const QStringList& supportedLanguages() {
    static const QStringList codes{"en", "ko", "ja", "vi", "km", "uz", "mn", "ru"};
    return codes;
}
}  // namespace language_sync_detail

WindowLanguageSync& WindowLanguageSync::instance() {
    static auto* sync = new WindowLanguageSync();
    return *sync;
}

bool WindowLanguageSync::isSupported(const QString& code) {
    return code.isEmpty() || language_sync_detail::supportedLanguages().contains(code);
}

std::optional<QLocale> WindowLanguageSync::localeFor(const QString& code) {
    if (code.isEmpty() || !language_sync_detail::supportedLanguages().contains(code)) return std::nullopt;
    return QLocale(code);
}

void WindowLanguageSync::updateLanguage(const QString& code) {
    if (_language == code) return;
    _language = code;
    // Screens listen and look every text up again.
    Q_EMIT languageChanged(code);
}

QCoro::Task<void> WindowLanguageSync::broadcast(QString code) {
    if (currentWindowId() != 0 || !isSupported(code)) co_return;
    const qint64 revision = ++_broadcastRevision;
    updateLanguage(code);
    auto channel = MultiWindowChannel::instance();
    if (!channel) co_return;
    QList<int> ids;
    try {
        ids = co_await channel->subWindowIds();
    } catch (const std::exception&) {
        co_return;  // a window that misses this keeps its language until the next
    }
    if (revision != _broadcastRevision) co_return;
    Json message = Json::object();
    message["code"] = code.toStdString();
    message["revision"] = revision;
    for (int id : ids) {
        if (id <= 0) continue;
        try {
            co_await channel->invokeMethod(id, QStringLiteral("appLanguageChanged"), message);
        } catch (const std::exception&) {
        }
    }
}

bool WindowLanguageSync::receive(const Json& args, int senderWindowId) {
    if (senderWindowId != 0 || currentWindowId() < 1) return false;
    if (!args.is_object() || !args.contains("code") || !args["code"].is_string() || !args.contains("revision") ||
        !args["revision"].is_number_integer() || args["revision"].get<long long>() < 0)
        return false;
    const QString code = QString::fromStdString(args["code"].get<std::string>());
    if (!isSupported(code)) return false;
    const qint64 revision = args["revision"].get<long long>();
    if (revision > _receivedRevision) {
        _receivedRevision = revision;
        korv_localization::applyForcedLanguage(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
        updateLanguage(code);
    }
    return true;
}

std::optional<Json> WindowLanguageSync::currentFor(int senderWindowId) const {
    if (currentWindowId() != 0 || senderWindowId < 1) return std::nullopt;
    return Json{{"code", _language.toStdString()}, {"revision", _broadcastRevision}};
}

QCoro::Task<void> WindowLanguageSync::restoreFromMain() {
    if (currentWindowId() == 0) co_return;
    auto channel = MultiWindowChannel::instance();
    if (!channel) co_return;
    try {
        const Json answer = co_await channel->invokeMethod(0, QStringLiteral("appLanguageCurrent"), Json());
        receive(answer, 0);
    } catch (const std::exception&) {
        // The window keeps the language it started with.
    }
}

void WindowLanguageSync::syncFromStore() {
    if (_receivedRevision >= 0) return;
    updateLanguage(korv_localization::forcedLanguageCode().value_or(QString()));
}

void WindowLanguageSync::resetForTesting() {
    _language.clear();
    _receivedRevision = -1;
    _broadcastRevision = 0;
}
