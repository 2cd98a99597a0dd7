#include "lib_data/http_helpers/http_client_with_timeout.h"

#include "common/debug_log.h"
#include "lib_data/http_helpers/host_gate.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "services/board/board_debug_overlay.h"

namespace korv {

namespace {

constexpr Micros kFarLimit{300'000'000};
constexpr Micros kStallLimit{20'000'000};
constexpr Micros kPartialStall{8'000'000};
constexpr Micros kQueueCeiling{300'000'000};
constexpr Micros kMinReplayLeft{1'000'000};

const char* const kStallTable = "stallTimeout";
const char* const kPartialTable = "keepPartialBody";
const char* const kKeyedTable = "idempotencyKeyed";
const char* const kAbortFiredTable = "abortFired";
const char* const kObservationTable = "transportObservation";

const QByteArray kSkipGuardHeader = "x-korvani-skip-auth-guard";
const char* const kBareTable = "withoutApiHeaders";
const QByteArray kFailureHeader = "x-korvani-transport-failure";
const QByteArray kNoNetworkHeader = "x-korvani-no-network";
const QByteArray kPartialHeader = "x-korvani-partial-body";

qint64 msBetween(SteadyPoint from, SteadyPoint to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

QString apiHost() { return AppSettings::instance().text(AppSettings::kServerHost); }
QString restPortText() { return QString::number(AppSettings::instance().integer(AppSettings::kRestPort)); }

// Drops a head that arrived after its wait ended, freeing its connection.
void discardLate(const Completer<http::ResponsePtr>::Result& r) {
    if (r.index() != 1) return;
    const auto& response = std::get<1>(r);
    if (!response->stream->isListenedTo()) response->stream->listen(nullptr, nullptr, nullptr);
    response->stream->cancel();
}

// Passes the head on unless the wait already ended; a late head is discarded.
void forwardHead(const std::shared_ptr<Completer<http::ResponsePtr>>& head,
                 const std::shared_ptr<Completer<http::ResponsePtr>>& out) {
    head->onComplete([out](const Completer<http::ResponsePtr>::Result& r) {
        if (out->isCompleted()) {
            discardLate(r);
        } else if (r.index() == 1) {
            out->complete(std::get<1>(r));
        } else {
            out->fail(std::get<2>(r));
        }
    });
}

// Waits for the head, at most limit; a late head is discarded.
QCoro::Task<http::ResponsePtr> boundedHead(std::shared_ptr<Completer<http::ResponsePtr>> head, Micros limit) {
    auto out = Completer<http::ResponsePtr>::create();
    forwardHead(head, out);
    const TimerId timer = Clock::instance().schedule(limit, nullptr, [out, limit] {
        out->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("Future not completed"), limit)));
    });
    out->onComplete([timer](const auto&) { Clock::instance().cancel(timer); });
    co_return co_await out->wait();
}

QCoro::Task<QByteArray> boundedBody(ByteStreamPtr stream, Micros limit) {
    auto read = startDetached(readAllBytes(stream));
    auto out = Completer<QByteArray>::create();
    read->onComplete([out](const Completer<QByteArray>::Result& r) {
        if (r.index() == 1) {
            out->complete(std::get<1>(r));
        } else {
            out->fail(std::get<2>(r));
        }
    });
    const TimerId timer = Clock::instance().schedule(limit, nullptr, [out, stream, limit] {
        if (out->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("Future not completed"), limit)))) {
            stream->cancel();
        }
    });
    out->onComplete([timer](const auto&) { Clock::instance().cancel(timer); });
    co_return co_await out->wait();
}

TransportConnection classifySuccess(const ConnectionMarkPtr& mark) {
    if (!mark) return TransportConnection::unknown;
    if (mark->gaveUp) return TransportConnection::queued;
    if (mark->openedConnection) return mark->connectionReady ? TransportConnection::fresh : TransportConnection::connecting;
    if (mark->handedOver) return TransportConnection::reused;
    return TransportConnection::unknown;
}

TransportConnection classifyFailure(const ConnectionMarkPtr& mark, const std::exception_ptr& error) {
    if (!mark) return TransportConnection::unknown;
    if (mark->gaveUp || mark->queued || mark->parked) return TransportConnection::queued;
    if (mark->openedConnection) return mark->connectionReady ? TransportConnection::fresh : TransportConnection::connecting;
    if (!mark->handedOver) return TransportConnection::unknown;
    if (errorAs<TimeoutException>(error) || errorAs<SocketException>(error) ||
        errorAs<http::HttpProtocolException>(error) || errorAs<http::ClientException>(error)) {
        return TransportConnection::reused;
    }
    return TransportConnection::unknown;
}

struct ExchangeFacts {
    TransportConnection connection = TransportConnection::unknown;
    SteadyPoint started;
    qint64 sentBytes = 0;
    qint64 queueWaitMs = 0;
    qint64 setupWaitMs = 0;
    bool migrated = false;
    bool replayed = false;
};

void readMarkWaits(ExchangeFacts& f, const ConnectionMarkPtr& mark) {
    f.queueWaitMs = mark ? mark->queueWaitMs() : 0;
    f.setupWaitMs = mark ? mark->setupWaitMs() : 0;
    f.migrated = mark ? mark->migrated : false;
}

// The synthetic answer for a failure that ends the exchange.
http::ResponsePtr generateFakeResponse(const http::RequestPtr& request, const std::exception_ptr& error,
                                       const ExchangeFacts& facts) {
    int status = 500;
    QByteArray kind = "unknown_error";
    bool noNetwork = false;
    const QString desc = HttpClientWithTimeout::describeRequestForLog(*request);
    if (errorAs<TimeoutException>(error)) {
        status = 408;
        kind = "timeout";
        qaivDebugPrint(QStringLiteral("서버 응답 없음 (Timeout): ") + desc);
        BoardDebugOverlay::logServerInteraction(QStringLiteral("타임아웃"), DataCategory::other, 0, 0);
    } else if (errorAs<SocketException>(error)) {
        status = 503;
        kind = "network_error";
        noNetwork = SharedHttpTransport::isNoNetworkFailure(error, request->url);
        qaivDebugPrint(QStringLiteral("네트워크 오류: ") + desc + QStringLiteral(" | 내용: ") +
                       HttpClientWithTimeout::describeErrorForLog(error));
        BoardDebugOverlay::logServerInteraction(QStringLiteral("네트워크 오류"), DataCategory::other, 0, 0);
    } else if (errorAs<QueueCancelledException>(error)) {
        status = 408;
        kind = "cancelled_queued";
        qaivDebugPrint(QStringLiteral("줄에서 취소(보내지 않음): ") + desc);
    } else if (errorAs<http::RequestAbortedException>(error)) {
        status = 408;
        kind = "aborted_deadline";
        qaivDebugPrint(QStringLiteral("요청 중단(기한): ") + desc + QStringLiteral(" — 호출부가 대기 상한에서 업로드를 끊음"));
    } else {
        qaivDebugPrint(QStringLiteral("기타 오류: ") + desc + QStringLiteral(" | 내용: ") +
                       HttpClientWithTimeout::describeErrorForLog(error));
        BoardDebugOverlay::logServerInteraction(QStringLiteral("기타 오류"), DataCategory::other, 0, 0);
    }
    const QByteArray body = "{\"error\": \"" + kind + "\"}";
    auto r = std::make_shared<http::StreamedResponse>();
    r->statusCode = status;
    r->headers.set("Content-Type", "application/json");
    r->headers.set(kFailureHeader, kind);
    if (noNetwork) r->headers.set(kNoNetworkHeader, "1");
    r->request = request;
    r->stream = ByteStream::fromBytes(body);

    TransportObservation o;
    o.route = HttpClientWithTimeout::routeLabelOf(*request);
    o.sentBytes = facts.sentBytes;
    o.receivedBytes = 0;
    o.elapsedMs = msBetween(facts.started, steadyNow());
    o.connection = facts.connection;
    o.statusCode = status;
    o.staleReplayed = facts.replayed;
    o.queueWaitMs = facts.queueWaitMs;
    o.setupWaitMs = facts.setupWaitMs;
    o.noNetwork = noNetwork;
    o.migrated = facts.migrated;
    if (const auto* stall = errorAs<BodyStallTimeoutException>(error)) {
        o.progressReadBytes = stall->bytesReceived;
        o.progressReadStop = stall->reachedDeadline ? ProgressReadStop::deadline : ProgressReadStop::stall;
    }
    HttpClientWithTimeout::_logExchange(o, QString::fromLatin1(kind));
    r->side.set(kObservationTable, o);
    return r;
}

}  // namespace

HttpClientWithTimeout::HttpClientWithTimeout(std::shared_ptr<http::HttpClientBase> innerClient, Micros defaultTimeout,
                                             bool replay)
    : inner(std::move(innerClient)), timeout(defaultTimeout), replayStaleConnections(replay) {}

void HttpClientWithTimeout::close() {
    if (!SharedHttpTransport::isShared(inner.get())) inner->close();
}

bool HttpClientWithTimeout::isApiEndpoint(const QUrl& url) {
    return url.scheme().toLower() == QLatin1String("https") && url.host() == apiHost() &&
           QString::number(http::effectivePort(url)) == restPortText();
}

// ---------------------------------------------------------------------------
// Tokens

QCoro::Task<std::optional<QString>> HttpClientWithTimeout::_acquireAccessToken() {
    auto& hooks = AuthSessionHooks::instance();
    if (!KORV_INTERFACE_PROVIDER::instance().isSubWindow()) {
        if (!hooks.getValidAccessToken) co_return std::nullopt;
        co_return co_await hooks.getValidAccessToken();
    }
    std::optional<QString> token;
    if (hooks.mainWindowToken) token = co_await hooks.mainWindowToken();
    if ((!token || token->isEmpty()) && hooks.peekAccessToken) token = co_await hooks.peekAccessToken();
    co_return token;
}

QCoro::Task<void> HttpClientWithTimeout::prewarmAccessToken() {
    try {
        co_await _acquireAccessToken();
    } catch (...) {
        // The request goes out without the warmed token; it asks again when it is sent.
        qaivDebugAUTH(QStringLiteral("토큰 미리 받기 실패: ") + errorText(std::current_exception()));
    }
}

void HttpClientWithTimeout::markIdempotencyKeyed(http::HttpRequest& request) {
    request.side.set(kKeyedTable, true);
    if (request.abortTrigger) {
        // The request object outlives the trigger's callbacks only through this weak link.
        auto* raw = &request;
        auto alive = std::make_shared<bool>(true);
        request.side.set("abortFiredAlive", std::shared_ptr<bool>(alive));
        std::weak_ptr<bool> weak = alive;
        request.abortTrigger->onComplete([raw, weak](const Signal::Result&) {
            if (weak.lock()) raw->side.set(kAbortFiredTable, true);
        });
    }
}

void HttpClientWithTimeout::markWithoutApiHeaders(http::HttpRequest& request) { request.side.set(kBareTable, true); }

bool HttpClientWithTimeout::isIdempotencyKeyed(const http::HttpRequest& request) {
    const bool* v = request.side.get<bool>(kKeyedTable);
    return v && *v;
}

// ---------------------------------------------------------------------------
// Markers and replay

std::optional<QByteArray> HttpClientWithTimeout::syntheticFailureKind(const http::StreamedResponse& response) {
    return response.headers.value(kFailureHeader);
}

bool HttpClientWithTimeout::isNoNetworkResponse(const http::StreamedResponse& response) {
    return response.headers.value(kNoNetworkHeader) == QByteArray("1");
}

bool HttpClientWithTimeout::isPartialBody(const http::StreamedResponse& response) {
    return response.headers.value(kPartialHeader) == QByteArray("1");
}

std::optional<StaleKind> HttpClientWithTimeout::_staleKindOf(const std::exception_ptr& error) {
    QString message;
    if (const auto* e = errorAs<http::ClientException>(error)) message = e->message();
    if (const auto* e = errorAs<http::HttpProtocolException>(error)) message = e->message();
    if (message.contains(QLatin1String("Socket closed before request was sent"))) return StaleKind::notSent;
    if (message.contains(QLatin1String("Connection closed before full header was received")) ||
        message.contains(QLatin1String("Connection closed before response was received"))) {
        return StaleKind::closedBeforeHeader;
    }
    if (const auto* s = errorAs<SocketException>(error)) {
        if (s->osError && (s->osError->code == 104 || s->osError->code == 54 || s->osError->code == 32)) {
            return StaleKind::reset;
        }
    }
    if (message.contains(QLatin1String("Connection reset by peer")) || message.contains(QLatin1String("Broken pipe"))) {
        return StaleKind::reset;
    }
    return std::nullopt;
}

bool HttpClientWithTimeout::isReplaySafe(const http::HttpRequest& request) {
    const QByteArray method = request.method.toUpper();
    if (method == "GET" || method == "HEAD" || method == "OPTIONS") return true;
    static const QStringList readOnlyPosts{QStringLiteral("getemotion"), QStringLiteral("getallchatevents"),
                                           QStringLiteral("getgroup3Gzip"), QStringLiteral("getroom3Gzip"),
                                           QStringLiteral("getgroupuserbulkGzip")};
    return request.url.host() == apiHost() && QString::number(http::effectivePort(request.url)) == restPortText() &&
           readOnlyPosts.contains(routeLabelOf(request));
}

http::RequestPtr HttpClientWithTimeout::staleRetryRequestFor(const http::RequestPtr& request,
                                                             TransportConnection connection,
                                                             const std::exception_ptr& error) {
    if (connection != TransportConnection::reused) return nullptr;
    const auto stale = _staleKindOf(error);
    if (!stale) return nullptr;
    const auto type = request->type();
    auto copy = [&] {
        auto c = http::copyRequest(*request);
        c->maxRedirects = 5;
        c->abortTrigger = request->abortTrigger;
        return c;
    };
    if (isIdempotencyKeyed(*request) &&
        (type == http::HttpRequest::Type::Plain || type == http::HttpRequest::Type::Abortable)) {
        auto c = copy();
        c->side.set(kKeyedTable, true);
        return c;
    }
    if (type == http::HttpRequest::Type::Plain && (stale == StaleKind::notSent || isReplaySafe(*request))) {
        return copy();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Policies and body reads

void HttpClientWithTimeout::markStallTimeout(http::HttpRequest& request, StallPolicy policy) {
    request.side.set(kStallTable, std::move(policy));
    SharedHttpTransport::markProgressRead(request);
}

void HttpClientWithTimeout::markKeepPartialBody(http::HttpRequest& request, PartialBodyPolicy policy) {
    request.side.set(kPartialTable, policy);
}

QCoro::Task<http::ResponsePtr> HttpClientWithTimeout::postWithStallTimeout(HttpClientWithTimeout& client,
                                                                           const QUrl& url,
                                                                           const QByteArray& gzippedJson,
                                                                           SignalPtr cancel, StallPolicy policy,
                                                                           TaskContext context) {
    auto request = http::makeRequest("POST", url, gzippedJson);
    request->headers.set("Content-Encoding", "gzip");
    request->headers.set("Content-Type", "application/json");
    request->headers.set("Accept-Encoding", "gzip");
    markStallTimeout(*request, std::move(policy));
    if (cancel) SharedHttpTransport::cancelWhileQueued(*request, cancel);
    co_return co_await client.send(request, std::nullopt, std::move(context));
}

QCoro::Task<http::ResponsePtr> HttpClientWithTimeout::headerWaitFromDispatch(
    std::shared_ptr<Completer<http::ResponsePtr>> head, SignalPtr dispatched, Micros limit) {
    auto out = Completer<http::ResponsePtr>::create();
    auto headTimer = std::make_shared<TimerId>(0);
    const TimerId guard = Clock::instance().schedule(kQueueCeiling, nullptr, [out, headTimer] {
        if (*headTimer == 0) {
            out->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("호스트 문 줄 대기 상한"), kQueueCeiling)));
        }
    });
    dispatched->onComplete([out, headTimer, guard, limit](const Signal::Result&) {
        if (out->isCompleted()) return;
        Clock::instance().cancel(guard);
        *headTimer = Clock::instance().schedule(limit, nullptr, [out, limit] {
            out->fail(std::make_exception_ptr(
                TimeoutException(QStringLiteral("응답 헤더 대기 상한(보낸 때부터)"), limit)));
        });
    });
    forwardHead(head, out);
    out->onComplete([guard, headTimer](const auto&) {
        Clock::instance().cancel(guard);
        if (*headTimer) Clock::instance().cancel(*headTimer);
    });
    co_return co_await out->wait();
}

namespace {
struct BodyRead {
    QByteArray buffer;
    bool over = false;
    TimerId stallTimer = 0;
    TimerId deadlineTimer = 0;
    void stopTimers() {
        if (stallTimer) Clock::instance().cancel(stallTimer);
        if (deadlineTimer) Clock::instance().cancel(deadlineTimer);
        stallTimer = deadlineTimer = 0;
    }
};
}  // namespace

QCoro::Task<QByteArray> HttpClientWithTimeout::readCompleteBodyWithStall(ByteStreamPtr body, SteadyPoint deadline,
                                                                         std::function<void(qint64)> onBytes) {
    auto out = Completer<QByteArray>::create();
    auto st = std::make_shared<BodyRead>();
    auto giveUp = [st, out, body](bool reachedDeadline) {
        if (st->over) return;
        st->over = true;
        st->stopTimers();
        const qint64 n = st->buffer.size();
        st->buffer.clear();
        out->fail(std::make_exception_ptr(BodyStallTimeoutException(reachedDeadline, n)));
        body->cancel();
    };
    auto armStall = [st, giveUp] {
        if (st->stallTimer) Clock::instance().cancel(st->stallTimer);
        st->stallTimer = Clock::instance().schedule(kStallLimit, nullptr, [st, giveUp] {
            st->stallTimer = 0;
            giveUp(false);
        });
    };
    body->listen(
        [st, armStall, onBytes](const QByteArray& chunk) {
            if (st->over) return;
            st->buffer.append(chunk);
            armStall();
            if (onBytes) onBytes(st->buffer.size());
        },
        [st, out](std::exception_ptr e) {
            if (st->over) return;
            st->over = true;
            st->stopTimers();
            out->fail(e);
        },
        [st, out] {
            if (st->over) return;
            st->over = true;
            st->stopTimers();
            out->complete(std::move(st->buffer));
        });
    armStall();
    st->deadlineTimer = Clock::instance().schedule(std::max(deadline - steadyNow(), Micros(0)), nullptr, [st, giveUp] {
        st->deadlineTimer = 0;
        giveUp(true);
    });
    co_return co_await out->wait();
}

QCoro::Task<std::pair<QByteArray, bool>> HttpClientWithTimeout::readBodyKeepingPartial(
    ByteStreamPtr body, std::optional<qint64> expectedLength, SteadyPoint deadline) {
    using Result = std::pair<QByteArray, bool>;
    auto out = Completer<Result>::create();
    auto st = std::make_shared<BodyRead>();
    auto finish = [st, out, expectedLength](bool interrupted) {
        if (out->isCompleted()) return;
        st->stopTimers();
        QByteArray bytes = std::move(st->buffer);
        const bool partial = interrupted || (expectedLength && bytes.size() < *expectedLength);
        out->complete(Result{std::move(bytes), partial});
    };
    auto stopEarly = [st, finish, body] {
        if (st->over) return;
        st->over = true;
        finish(true);
        body->cancel();
    };
    auto armStall = [st, stopEarly] {
        if (st->stallTimer) Clock::instance().cancel(st->stallTimer);
        st->stallTimer = Clock::instance().schedule(kPartialStall, nullptr, [st, stopEarly] {
            st->stallTimer = 0;
            stopEarly();
        });
    };
    body->listen(
        [st, armStall](const QByteArray& chunk) {
            if (st->over) return;
            st->buffer.append(chunk);
            armStall();
        },
        [st, finish](std::exception_ptr) {
            if (st->over) return;
            st->over = true;
            finish(true);
        },
        [st, finish] {
            if (st->over) return;
            st->over = true;
            finish(false);
        });
    armStall();
    st->deadlineTimer = Clock::instance().schedule(std::max(deadline - steadyNow(), Micros(0)), nullptr,
                                                   [st, stopEarly] {
                                                       st->deadlineTimer = 0;
                                                       stopEarly();
                                                   });
    co_return co_await out->wait();
}

std::optional<qint64> HttpClientWithTimeout::progressTotalOf(const http::Headers& headers) {
    const QByteArray encoding = headers.valueOr("content-encoding").trimmed().toLower();
    const QByteArray raw = encoding.isEmpty() || encoding == "identity" ? headers.valueOr("content-length")
                                                                         : headers.valueOr("x-uncompressed-length");
    bool ok = false;
    const qint64 v = raw.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------
// Observations

const TransportObservation* HttpClientWithTimeout::observationOf(const http::StreamedResponse& response) {
    return response.side.get<TransportObservation>(kObservationTable);
}

QString HttpClientWithTimeout::routeLabelOf(const http::HttpRequest& request) {
    const QString path = request.url.path();
    if (path.isEmpty() || path == QLatin1String("/")) return request.url.host();
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString HttpClientWithTimeout::describeRequestForLog(const http::HttpRequest& request) {
    return QString::fromLatin1(request.method) + QLatin1Char(' ') + request.url.path();
}

QString HttpClientWithTimeout::describeErrorForLog(const std::exception_ptr& error) {
    if (const auto* s = errorAs<SocketException>(error)) {
        QString out = s->typeName() + QStringLiteral(": ") + s->message();
        if (s->osError) {
            out += QStringLiteral(" (") + s->osError->message + QStringLiteral(", errno=") +
                   QString::number(s->osError->code) + QLatin1Char(')');
        }
        return out;
    }
    if (const auto* e = errorAs<NetError>(error)) {
        if (errorAs<http::ClientException>(error) || errorAs<http::HttpProtocolException>(error) ||
            errorAs<http::DecodedSizeLimitException>(error)) {
            return e->typeName() + QStringLiteral(": ") + e->message();
        }
        return e->typeName();
    }
    return QStringLiteral("Exception");
}

std::optional<qint64> HttpClientWithTimeout::_wireBodyBytes(const http::Headers& headers, qint64 decodedLength) {
    const auto encoding = headers.value("content-encoding");
    const QByteArray e = encoding ? encoding->trimmed() : QByteArray();
    if (!e.isEmpty() && e != "identity") {
        bool ok = false;
        const qint64 v = headers.valueOr("content-length").trimmed().toLongLong(&ok);
        if (!ok) return std::nullopt;
        return v;
    }
    return decodedLength;
}

void HttpClientWithTimeout::_logExchange(const TransportObservation& observation,
                                         const std::optional<QString>& failureKind) {
    if (!debugAreaFlag(DebugArea::BUDGET)) return;
    qaivDebugBUDGET(exchangeLogLine(observation, failureKind));
}

QCoro::Task<QByteArray> bodyOf(http::ResponsePtr response) { co_return co_await readAllBytes(response->stream); }

// ---------------------------------------------------------------------------
// Send

QCoro::Task<http::ResponsePtr> HttpClientWithTimeout::send(http::RequestPtr request, TaskContext context) {
    co_return co_await send(std::move(request), std::nullopt, std::move(context));
}

QCoro::Task<http::ResponsePtr> HttpClientWithTimeout::send(http::RequestPtr request, std::optional<Micros> timeoutArg,
                                                           TaskContext context) {
    const Micros t = timeoutArg.value_or(timeout);
    const bool skipGuard = request->headers.remove(kSkipGuardHeader);

    bool attempted = false;
    bool injected = false;
    const bool* bare = request->side.get<bool>(kBareTable);
    if (request->url.host() == apiHost() && !(bare && *bare)) {
        if (auto info = KORV_DEVICE_PROVIDER::instance().packageInfo();
            info && !info->buildNumber.isEmpty() && !request->headers.contains("X-Korvani-Version")) {
            request->headers.set("X-Korvani-Version", (info->version + QStringLiteral(".+") + info->buildNumber).toUtf8());
        }
        // The token travels only over TLS to our REST endpoint, never elsewhere.
        if (isApiEndpoint(request->url) && !request->headers.contains("authorization")) {
            attempted = true;
            try {
                const auto token = co_await _acquireAccessToken();
                if (token && !token->isEmpty()) {
                    request->headers.set("Authorization", "Bearer " + token->toUtf8());
                    injected = true;
                } else {
                    const QString prefix =
                        KORV_INTERFACE_PROVIDER::instance().isSubWindow() ? QStringLiteral("[서브윈도우] ") : QString();
                    qaivDebugAUTH(prefix + QString::fromLatin1(request->method) + QLatin1Char(' ') + request->url.path() +
                                      QStringLiteral(" (토큰없음=레거시)"),
                                  QStringLiteral("Bearer 미주입"));
                }
            } catch (...) {
                qaivDebugAUTH(QString::fromLatin1(request->method) + QLatin1Char(' ') + request->url.path() +
                                  QStringLiteral(" 토큰 받기 실패: ") + errorText(std::current_exception()),
                              QStringLiteral("Bearer 미주입"));
            }
        }
    }

    ExchangeFacts facts;
    facts.started = steadyNow();
    facts.sentBytes = request->contentLength().value_or(0);

    const auto* partialPtr = request->side.get<PartialBodyPolicy>(kPartialTable);
    const std::optional<PartialBodyPolicy> partial = partialPtr ? std::optional(*partialPtr) : std::nullopt;
    std::optional<StallPolicy> stall;
    if (!partial) {
        if (const auto* s = request->side.get<StallPolicy>(kStallTable)) stall = *s;
    }
    const std::optional<SteadyPoint> farDeadline =
        stall ? std::optional(facts.started + kFarLimit) : std::nullopt;

    auto mark = SharedHttpTransport::newMarkFor(inner.get());
    if (mark) {
        SharedHttpTransport::attachMark(*request, mark);
        if (!stall) {
            mark->deadline = steadyNow() + t;
        } else {
            mark->deadline = farDeadline;
            mark->timeout = t;
        }
    }

    ConnectionMarkPtr answeringMark = mark;
    std::shared_ptr<http::HttpClientBase> oneOff;
    struct CloseOneOff {
        std::shared_ptr<http::HttpClientBase>* client;
        ~CloseOneOff() {
            if (*client) (*client)->close();
        }
    } closeOneOff{&oneOff};

    http::ResponsePtr head;
    std::exception_ptr failure;
    try {
        auto sending = startDetached(SharedHttpTransport::runMarked(
            mark, context, [&](TaskContext marked) { return inner->send(request, std::move(marked)); }));
        if (stall && mark) {
            head = co_await headerWaitFromDispatch(sending, mark->dispatched, t);
        } else {
            head = co_await boundedHead(sending, t);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        facts.connection = classifyFailure(mark, failure);
        readMarkWaits(facts, mark);
        http::RequestPtr copy = replayStaleConnections ? staleRetryRequestFor(request, facts.connection, failure) : nullptr;
        const SteadyPoint from = stall && mark && mark->dispatchedAt ? *mark->dispatchedAt : facts.started;
        const Micros remaining = t - (steadyNow() - from);
        if (!copy || remaining <= Micros(0)) co_return generateFakeResponse(request, failure, facts);
        const bool keyed = isIdempotencyKeyed(*request);
        const bool* fired = request->side.get<bool>(kAbortFiredTable);
        const bool abortFired = fired && *fired;
        const QString reqDesc = describeRequestForLog(*request);
        const QString errDesc = describeErrorForLog(failure);
        if (keyed && (remaining < kMinReplayLeft || abortFired)) {
            qaivDebugBUDGET(QStringLiteral("묵은 연결 — ") + reqDesc + QStringLiteral(" 재사용 연결이 응답 전에 끊김(") +
                            errDesc + QStringLiteral(") · 키 있는 전송이지만 남은 시간 ") +
                            QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count()) +
                            QStringLiteral("ms") + (abortFired ? QStringLiteral("·기한 중단됨") : QString()) +
                            QStringLiteral(" → 다시 보내지 않음"));
            co_return generateFakeResponse(request, failure, facts);
        }
        qaivDebugBUDGET(QStringLiteral("묵은 연결 — ") + reqDesc + QStringLiteral(" 재사용 연결이 응답 전에 끊김(") + errDesc +
                        QStringLiteral(") → 새 연결로 1회 재전송") +
                        (keyed ? QStringLiteral(" (전송 고유키 같은 값·같은 본문 — 서버가 같은 키를 한 행으로 합친다)")
                               : QString()));
        facts.replayed = true;
        oneOff = SharedHttpTransport::oneOffFreshClient();
        auto replayMark = SharedHttpTransport::newMarkFor(oneOff.get());
        if (replayMark) SharedHttpTransport::attachMark(*copy, replayMark);
        answeringMark = replayMark;
        try {
            auto sending = startDetached(SharedHttpTransport::runMarked(
                replayMark, context, [&](TaskContext marked) { return oneOff->send(copy, std::move(marked)); }));
            head = co_await boundedHead(sending, remaining);
        } catch (...) {
            const auto replayFailure = std::current_exception();
            facts.connection = classifyFailure(replayMark, replayFailure);
            readMarkWaits(facts, replayMark);
            co_return generateFakeResponse(request, replayFailure, facts);
        }
    }

    facts.connection = classifySuccess(answeringMark);
    readMarkWaits(facts, answeringMark);
    const SteadyPoint headAt = steadyNow();
    SharedHttpTransport::noteHostAnswered(request->url);

    std::optional<SteadyPoint> bodyDeadline;
    if (stall) {
        SteadyPoint base = facts.started;
        if (answeringMark && answeringMark->dispatchedAt) {
            base = *answeringMark->dispatchedAt;
        } else if (mark && mark->dispatchedAt) {
            base = *mark->dispatchedAt;
        }
        bodyDeadline = base + kFarLimit;
    }
    std::optional<SteadyPoint> partialDeadline;
    if (partial) partialDeadline = steadyNow() + (partial->deadline - nowMicros());
    if (answeringMark) {
        answeringMark->extendDeadline(partialDeadline ? *partialDeadline
                                      : bodyDeadline  ? *bodyDeadline
                                                      : steadyNow() + t);
    }

    QByteArray body;
    bool isPartial = false;
    std::shared_ptr<BodyProgressThrottle> throttle;
    try {
        if (!partial && stall) {
            std::function<void(qint64)> onBytes;
            if (stall->onBodyProgress) {
                auto callback = stall->onBodyProgress;
                const SteadyPoint dispatchBase = answeringMark && answeringMark->dispatchedAt
                                                     ? *answeringMark->dispatchedAt
                                                     : facts.started;
                auto first = std::make_shared<bool>(true);
                throttle = BodyProgressThrottle::create(
                    [callback, answeringMark, first, headerWait = msBetween(dispatchBase, headAt)](
                        qint64 received, std::optional<qint64> total) {
                        BodyProgress p;
                        p.receivedBytes = received;
                        p.totalBytes = total;
                        p.wireBytes = received;
                        if (answeringMark && !(answeringMark->wireBytes == 0 && received > 0)) {
                            p.wireBytes = answeringMark->wireBytes;
                        }
                        if (*first) p.headerWaitMs = headerWait;
                        *first = false;
                        callback(p);
                    },
                    progressTotalOf(head->headers));
                throttle->bytes(0);
                onBytes = [throttle](qint64 n) { throttle->bytes(n); };
            }
            body = co_await readCompleteBodyWithStall(head->stream, *bodyDeadline, onBytes);
            if (throttle) throttle->finish(body.size());
        } else if (!partial) {
            body = co_await boundedBody(head->stream, t);
        } else {
            auto [bytes, cut] = co_await readBodyKeepingPartial(head->stream, head->contentLength, *partialDeadline);
            body = std::move(bytes);
            isPartial = cut;
        }
    } catch (...) {
        if (throttle) throttle->cancel();
        co_return generateFakeResponse(request, std::current_exception(), facts);
    }

    if (!skipGuard && attempted && head->statusCode == 401 &&
        QString::number(http::effectivePort(request->url)) == restPortText()) {
        if (auto& handle401 = AuthSessionHooks::instance().handle401) {
            const QString path = request->url.path();
            postMicrotask([handle401, injected, path] { runDetached(handle401(injected, path), "handle401"); });
        }
    }

    if (BoardDebugOverlay::isShown()) {  // the label is worked out only for a shown overlay
        const auto report = overlayReportFor(request->url.toString(), request->method);
        BoardDebugOverlay::logServerInteraction(report.label, report.category, body.size(), 1);
    }
    TransportObservation o;
    o.route = routeLabelOf(*request);
    o.sentBytes = facts.sentBytes;
    o.receivedBytes = _wireBodyBytes(head->headers, body.size());
    o.elapsedMs = msBetween(facts.started, steadyNow());
    o.connection = facts.connection;
    o.statusCode = head->statusCode;
    o.staleReplayed = facts.replayed;
    o.queueWaitMs = facts.queueWaitMs;
    o.setupWaitMs = facts.setupWaitMs;
    o.migrated = facts.migrated;
    o.partialBody = isPartial;
    if (stall) o.progressReadBytes = body.size();
    _logExchange(o, std::nullopt);
    SharedHttpTransport::noteServerKeepAlive(request->url, head->headers.value("keep-alive"));

    auto answer = std::make_shared<http::StreamedResponse>();
    answer->statusCode = head->statusCode;
    answer->reasonPhrase = head->reasonPhrase;
    answer->isRedirect = head->isRedirect;
    answer->persistentConnection = head->persistentConnection;
    answer->request = request;
    answer->contentLength = body.size();
    answer->headers = head->headers;
    if (isPartial) answer->headers.set(kPartialHeader, "1");
    answer->stream = ByteStream::fromBytes(body);
    answer->side.set(kObservationTable, o);
    co_return answer;
}

}  // namespace korv
