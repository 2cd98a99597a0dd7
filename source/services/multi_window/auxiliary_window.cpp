#include "services/multi_window/auxiliary_window.h"

#include <cmath>

#include <QRegularExpression>
#include <QTimer>

#include "lib_data/http_helpers/keyed_single_flight.h"
#include "platform/async.h"
#include "services/multi_window/multi_window_channel.h"

using korv::Json;

std::function<void(const QString&)> AuxiliaryWindowService::log;

namespace auxiliary_detail {

std::map<QString, AuxiliaryWindowService::Handler>& handlers() {
    static std::map<QString, AuxiliaryWindowService::Handler> h;
    return h;
}

qsizetype utf8Size(const Json& value) { return static_cast<qsizetype>(value.dump().size()); }

qsizetype utf16Length(const std::string& text) { return QString::fromStdString(text).size(); }

// Tool windows by kind + ":" + identity, and the opens in flight.
std::map<QString, int>& toolWindows() {
    static std::map<QString, int> w;
    return w;
}
std::unique_ptr<korv::KeyedSingleFlight<int>>& toolOpening() {
    static auto o = std::make_unique<korv::KeyedSingleFlight<int>>();
    return o;
}

void auxLog(const QString& line) {
    if (AuxiliaryWindowService::log) AuxiliaryWindowService::log(line);
}

QString errorTypeName(const std::exception& e) {
    if (dynamic_cast<const AuxiliaryFormatError*>(&e)) return QStringLiteral("FormatException");
    if (dynamic_cast<const WindowCallError*>(&e)) return QStringLiteral("PlatformException");
    return QStringLiteral("Exception");
}

bool isFinitePositive(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() > 0; }

}  // namespace auxiliary_detail

using namespace auxiliary_detail;

QString AuxiliaryWindowSpec::encode(const AuxiliaryWindowSpec& spec, int ownerWindowId) {
    Json out = Json::object();
    out["korvaniAuxiliaryWindow"] = 1;
    out["kind"] = spec.kind.toStdString();
    out["identity"] = spec.identity.toStdString();
    out["title"] = spec.title.toStdString();
    out["payload"] = spec.payload.is_object() ? spec.payload : Json::object();
    out["language"] = spec.language.toStdString();
    out["dark"] = spec.dark;
    if (spec.aspectRatio) out["aspectRatio"] = *spec.aspectRatio;
    if (spec.initialContentAspectRatio) out["initialContentAspectRatio"] = *spec.initialContentAspectRatio;
    out["ownerWindowId"] = ownerWindowId;
    return QString::fromStdString(out.dump());
}

bool AuxiliaryWindowSpec::isAuxiliary(const Json& value) {
    return value.is_object() && value.contains("korvaniAuxiliaryWindow");
}

AuxiliaryWindowSpec AuxiliaryWindowSpec::decode(const Json& v) {
    const auto str = [&](const char* k) { return v.contains(k) && v[k].is_string(); };
    if (!v.is_object() || !v.contains("korvaniAuxiliaryWindow") || v["korvaniAuxiliaryWindow"] != Json(1) ||
        !str("kind") || !str("identity") || !str("title") || !str("language") || !v.contains("payload") ||
        !v["payload"].is_object() || !v.contains("dark") || !v["dark"].is_boolean() || !v.contains("ownerWindowId") ||
        !v["ownerWindowId"].is_number_integer() || v["ownerWindowId"].get<long long>() < 0)
        throw AuxiliaryFormatError("invalid_auxiliary_window");
    if (v.contains("initialContentAspectRatio") && !v["initialContentAspectRatio"].is_null() &&
        !isFinitePositive(v["initialContentAspectRatio"]))
        throw AuxiliaryFormatError("invalid_auxiliary_initial_content_ratio");
    if (v.contains("aspectRatio") && !v["aspectRatio"].is_null() && !isFinitePositive(v["aspectRatio"]))
        throw AuxiliaryFormatError("invalid_auxiliary_aspect_ratio");
    static const QRegularExpression kindPattern(QStringLiteral("^[a-z][a-z0-9_]{0,63}$"));
    const QString kind = QString::fromStdString(v["kind"].get<std::string>());
    if (!kindPattern.match(kind).hasMatch() || utf16Length(v["title"].get<std::string>()) > 512 ||
        utf16Length(v["identity"].get<std::string>()) > 8192 || utf16Length(v["language"].get<std::string>()) > 32 ||
        utf8Size(v) > AuxiliaryWindowService::kMaxMessageBytes)
        throw AuxiliaryFormatError("invalid_auxiliary_kind");
    AuxiliaryWindowSpec spec;
    spec.kind = kind;
    spec.identity = QString::fromStdString(v["identity"].get<std::string>());
    spec.title = QString::fromStdString(v["title"].get<std::string>());
    spec.payload = v["payload"];
    spec.language = QString::fromStdString(v["language"].get<std::string>());
    spec.dark = v["dark"].get<bool>();
    if (v.contains("aspectRatio") && !v["aspectRatio"].is_null()) spec.aspectRatio = v["aspectRatio"].get<double>();
    if (v.contains("initialContentAspectRatio") && !v["initialContentAspectRatio"].is_null())
        spec.initialContentAspectRatio = v["initialContentAspectRatio"].get<double>();
    spec.ownerWindowId = static_cast<int>(v["ownerWindowId"].get<long long>());
    return spec;
}

AuxiliaryInitialGeometry AuxiliaryInitialGeometry::fit(QSizeF decoration, QRectF area, double a) {
    const double dw = decoration.width(), dh = decoration.height();
    const double L = area.left(), T = area.top(), W = area.width(), H = area.height();
    for (double x : {a, L, T, W, H, dw, dh}) {
        if (!std::isfinite(x)) throw AuxiliaryFormatError("invalid_initial_window_geometry");
    }
    if (a <= 0 || W <= 0 || H <= 0 || dw < 0 || dh < 0) throw AuxiliaryFormatError("invalid_initial_window_geometry");
    const double maxW = 0.85 * W, maxH = 0.85 * H;
    if (dw >= maxW || dh >= maxH) throw AuxiliaryFormatError("initial_window_work_area_too_small");
    const double minW = std::min(maxW, 320.0), minH = std::min(maxH, 240.0);
    const double bw = a >= 1 ? 1000.0 : 1000.0 * a;
    const double bh = a >= 1 ? 1000.0 / a : 1000.0;
    const double maxScale = std::min((maxW - dw) / bw, (maxH - dh) / bh);
    const double minScale = std::max(std::max(minW - dw, 0.0) / bw, std::max(minH - dh, 0.0) / bh);
    const double scale = std::min(maxScale, std::max(minScale, 1.0));
    const double width = std::max(minW, bw * scale + dw);
    const double height = std::max(minH, bh * scale + dh);
    return {QRectF(L + (W - width) / 2, T + (H - height) / 2, width, height), QSizeF(minW, minH)};
}

QSizeF AuxiliaryWindowService::initialSize(std::optional<double> aspectRatio) {
    const double r = aspectRatio.value_or(4.0 / 3.0);
    const double width = std::min(800.0 * r, 1000.0);
    return {width, width / r};
}

QCoro::Task<Json> AuxiliaryWindowService::request(int targetWindowId, QString action, Json payload) {
    if (targetWindowId < 0 || utf8Size(payload) > kMaxMessageBytes)
        throw AuxiliaryFormatError("invalid_auxiliary_request");
    auto channel = MultiWindowChannel::instance();
    if (!channel) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("no multi-window channel"));
    Json args = Json::object();
    args["version"] = 1;
    args["action"] = action.toStdString();
    args["payload"] = std::move(payload);
    // At most 3 s for an answer: a window that hangs is as good as gone.
    auto answer = korv::startDetached(
        channel->invokeMethod(targetWindowId, QStringLiteral("korvani.auxiliary.v1"), std::move(args)));
    if (!answer->isCompleted()) {
        QTimer::singleShot(kRequestLimitMs, [answer] {
            answer->fail(std::make_exception_ptr(WindowCallError(QStringLiteral("timeout"), QStringLiteral("no answer"))));
        });
    }
    co_return co_await answer->wait();
}

QCoro::Task<Json> AuxiliaryWindowService::handle(Json args, int senderWindowId) {
    if (!args.is_object() || !args.contains("version") || args["version"] != Json(1) || !args.contains("action") ||
        !args["action"].is_string() || !args.contains("payload") || !args["payload"].is_object() ||
        utf8Size(args) > kMaxMessageBytes)
        throw WindowCallError(QStringLiteral("invalid_auxiliary_message"), QStringLiteral("invalid auxiliary message"));
    const QString action = QString::fromStdString(args["action"].get<std::string>());
    if (action == QLatin1String("ping")) co_return Json(true);
    auto it = handlers().find(action);
    if (it == handlers().end())
        throw WindowCallError(QStringLiteral("unsupported_auxiliary_action"), QStringLiteral("no handler for ") + action);
    const Handler handler = it->second;
    co_return co_await (*handler)(senderWindowId, args["payload"]);
}

void AuxiliaryWindowService::registerAction(const QString& action, Handler handler) {
    if (action == QLatin1String("ping") || handlers().contains(action))
        throw std::logic_error("auxiliary_action_already_registered");
    handlers()[action] = std::move(handler);
}

void AuxiliaryWindowService::unregisterAction(const QString& action, const Handler& handler) {
    auto it = handlers().find(action);
    if (it != handlers().end() && it->second == handler) handlers().erase(it);
}

QCoro::Task<void> AuxiliaryWindowService::close(int windowId) {
    if (windowId <= 0) throw std::invalid_argument("windowId");
    auto channel = MultiWindowChannel::instance();
    if (!channel) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("no multi-window channel"));
    co_await channel->closeWindow(windowId);
    for (auto it = toolWindows().begin(); it != toolWindows().end();) {
        it = it->second == windowId ? toolWindows().erase(it) : std::next(it);
    }
}

WindowFrame AuxiliaryWindowService::initialFrame(const AuxiliaryWindowSpec& spec,
                                                 const std::optional<WindowFitMetrics>& placement) {
    if (spec.initialContentAspectRatio && placement) {
        try {
            const auto fitted =
                AuxiliaryInitialGeometry::fit(placement->decoration, placement->area, *spec.initialContentAspectRatio);
            return WindowFrame{fitted.frame.toRect(), fitted.minimumSize.toSize()};
        } catch (const std::exception& e) {
            auxLog(QStringLiteral("초기 콘텐츠 피팅 기본값 사용 ") + errorTypeName(e));
        }
    }
    const QSize size = initialSize(spec.aspectRatio).toSize();
    const QSize minimum(std::min(size.width(), 400), std::min(size.height(), 300));
    if (!placement) return WindowFrame{QRect(QPoint(0, 0), size), minimum};
    return WindowFrame{placeInWorkArea(size, minimum, placement->area.toRect()), minimum};
}

namespace auxiliary_detail {

QCoro::Task<int> openToolWindow(AuxiliaryWindowSpec spec, QString key, std::function<void(int)> onCreated) {
    // A window request that breaks a rule fails here, before the host is asked anything.
    const QString text = AuxiliaryWindowSpec::encode(spec, currentWindowId());
    AuxiliaryWindowSpec::decode(Json::parse(text.toStdString(), nullptr, false));
    auto channel = MultiWindowChannel::instance();
    if (!channel) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("no multi-window channel"));

    // Forget windows the host no longer has; entries made meanwhile stay.
    const std::map<QString, int> snapshot = toolWindows();
    const QList<int> live = co_await channel->subWindowIds();
    for (const auto& [k, id] : snapshot) {
        auto it = toolWindows().find(k);
        if (it != toolWindows().end() && it->second == id && !live.contains(id)) toolWindows().erase(it);
    }
    if (auto it = toolWindows().find(key); it != toolWindows().end()) {
        // The same tool again: its window comes forward with the new item.
        const int id = it->second;
        channel->showWindow(id);
        Json reopen = Json::object();
        reopen["title"] = spec.title.toStdString();
        reopen["payload"] = spec.payload;
        try {
            auto handed = AuxiliaryWindowService::request(
                id, QString::fromLatin1(AuxiliaryWindowService::kReopenAction), std::move(reopen));
            co_await std::move(handed);
        } catch (const std::exception& e) {
            auxLog(QStringLiteral("재사용 창 전달 실패 ") + errorTypeName(e));
        }
        co_return id;
    }

    auto created = channel->createWindow(text);
    const int id = co_await std::move(created);
    try {
        if (onCreated) onCreated(id);
        channel->setWindowTitle(id, spec.title);
        channel->setWindowFrame(id, AuxiliaryWindowService::initialFrame(spec, channel->fitMetrics(currentWindowId())));
        if (spec.initialContentAspectRatio) {
            const QList<int> stillLive = co_await channel->subWindowIds();
            if (!stillLive.contains(id))
                throw WindowCallError(QStringLiteral("initial_window_closed"), QStringLiteral("window closed before shown"));
        }
        channel->showWindow(id);
    } catch (const std::exception&) {
        auxLog(QStringLiteral("열기 실패 kind=") + spec.kind);
        korv::runDetached(channel->closeWindow(id), "close half-made tool window");
        throw;
    }
    toolWindows()[key] = id;
    auxLog(QStringLiteral("열기 완료 kind=") + spec.kind + QStringLiteral(" id=") + QString::number(id));
    co_return id;
}

}  // namespace auxiliary_detail

QCoro::Task<int> AuxiliaryWindowService::open(AuxiliaryWindowSpec spec, std::function<void(int)> onCreated) {
    // One open per kind and identity: a second caller shares the first's
    // window (its onCreated is not used).
    const QString key = spec.kind + QLatin1Char(':') + spec.identity;
    auto flight = toolOpening()->start(key, [spec, key, onCreated] {
        return auxiliary_detail::openToolWindow(spec, key, onCreated);
    });
    co_return co_await flight->wait();
}

void AuxiliaryWindowService::resetForTesting() {
    toolWindows().clear();
    toolOpening() = std::make_unique<korv::KeyedSingleFlight<int>>();
}
