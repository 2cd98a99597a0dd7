#include "lib_data/http_helpers/shared_http_transport.h"

#include <set>
#include <unordered_map>

#include <QCoreApplication>
#include <QRegularExpression>

#include "common/debug_log.h"
#include "lib_data/http_helpers/shared_http_transport_detail.h"
#include "platform/content_decoder.h"

namespace korv {

namespace {

constexpr Micros kDefaultQueueWait{25'000'000};
constexpr Micros kQueueGrace{50'000};
constexpr Micros kMinLeftToSend{1'000'000};
constexpr Micros kLookupGrace{30'000'000};

struct TransportState {
    std::unique_ptr<detail::Pool> pool;
    std::unordered_map<QString, SteadyPoint> lastAnswer;
    std::set<QString> keepAliveChecked;
};

TransportState& state() {
    static TransportState s;
    return s;
}

const char* const kConnectionMarkTable = "connectionMark";
const char* const kQueueCancelTable = "queueCancel";
const char* const kProgressReadTable = "progressRead";

}  // namespace

namespace detail {

// ---------------------------------------------------------------------------
// Helpers

std::optional<SteadyPoint> takeCallerDeadlineOfZone(const TaskContext& context) {
    auto cd = context.get<std::shared_ptr<CallerDeadline>>(kCallerDeadlineKey).value_or(nullptr);
    if (!cd || cd->taken) return std::nullopt;
    cd->taken = true;
    if (cd->deadline > steadyNow()) return cd->deadline;
    return std::nullopt;
}

std::optional<SteadyPoint> earliest(std::optional<SteadyPoint> a, std::optional<SteadyPoint> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

QString routeOf(const QUrl& url) {
    const QString path = url.path();
    if (path.isEmpty() || path == QLatin1String("/")) return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.mid(slash + 1);
}

// ---------------------------------------------------------------------------
// Pool

Pool::Pool() {
    wire = std::make_shared<WireCountingClient>(newIoClient(this));
    for (PoolLane lane : {PoolLane::general, PoolLane::chat, PoolLane::long_}) {
        auto c = std::make_shared<PoolClient>();
        c->wire = wire;
        c->pool = this;
        c->lane = lane;
        clients[lane] = c;
    }
}

std::shared_ptr<HostGate> Pool::gateFor(const QUrl& url) {
    const QString key = http::connectionKey(url);
    auto it = gates.find(key);
    if (it != gates.end()) return it->second;
    auto gate = HostGate::create();
    gates.emplace(key, gate);
    return gate;
}

bool Pool::owns(const http::HttpClientBase* client) const {
    for (const auto& [lane, c] : clients) {
        if (c.get() == client) return true;
    }
    return false;
}

Kind Pool::kindOf(PoolLane lane, const http::HttpRequest& request) {
    if (request.type() == http::HttpRequest::Type::Multipart) return Kind::upload;
    const QString route = routeOf(request.url);
    if (lane == PoolLane::chat) {
        if (route == QLatin1String("setchatonly") || route == QLatin1String("setchatonly_multi")) return Kind::send;
        static const QStringList chatSync{QStringLiteral("init-messages-by-room2"), QStringLiteral("sync-messages"),
                                          QStringLiteral("fetch-older"), QStringLiteral("check-missing-messages"),
                                          QStringLiteral("check-missing-events")};
        if (chatSync.contains(route)) return Kind::chatSync;
    }
    if (lane == PoolLane::long_ && route != QLatin1String("bulk-lookup")) return Kind::long_;
    if (request.side.get<bool>(kProgressReadTable)) return Kind::progressRead;
    return Kind::normal;
}

// ---------------------------------------------------------------------------
// Connection opening

http::ConnectionTask startTls(const QString& host, int port) {
    auto underlying = http::connectTls(host, port);
    auto out = Completer<http::SocketPtr>::create();
    auto cancelled = std::make_shared<bool>(false);
    underlying.socket->onComplete([out, cancelled](const Completer<http::SocketPtr>::Result& r) {
        if (r.index() == 1) {
            if (*cancelled) {
                // Handshake finished after the set-up gave up: close it.
                out->fail(std::make_exception_ptr(SocketException(QStringLiteral("연결 시도 취소(연결 수립 상한)"))));
                return;
            }
            out->complete(std::get<1>(r));
        } else {
            out->fail(std::get<2>(r));
        }
    });
    http::ConnectionTask task;
    task.socket = out;
    task.cancel = [cancelled, underlying] {
        *cancelled = true;
        underlying.cancel();
    };
    return task;
}

http::ConnectionTask openConnection(const QUrl& url, const std::optional<http::ProxyTarget>& proxy, Pool* pool,
                                    const TaskContext& context) {
    auto mark = markOf(context);
    if (mark) mark->openedConnection = true;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    const int port = http::effectivePort(url);
    std::function<http::ConnectionTask()> connect = [proxy, scheme, host, port, url]() -> http::ConnectionTask {
        if (proxy) return http::connectTcp(proxy->host, proxy->port);
        if (scheme == QLatin1String("https")) return startTls(host, port);
        if (scheme == QLatin1String("http")) return http::connectTcp(host, port);
        return http::ConnectionTask::failed(std::make_exception_ptr(
            ArgumentError(QStringLiteral("Unsupported scheme '%1' in URI %2").arg(scheme, url.toString()))));
    };
    http::ConnectionTask task;
    if (!pool) {
        task = connect();
    } else {
        auto gate = pool->gateFor(url);
        auto exchange = context.get<ExchangePtr>(kExchangeKey).value_or(nullptr);
        task = gate->openSetup(exchange, mark, std::move(connect));
    }
    if (mark) {
        task.socket->onComplete([mark](const Completer<http::SocketPtr>::Result& r) {
            if (r.index() == 1) mark->connectionReady = true;
        });
    }
    return task;
}

http::HttpClientPtr newIoClient(Pool* pool) {
    http::HttpClientSettings settings;
    settings.idleTimeout = SharedHttpTransport::kClientIdleTimeout;
    settings.connectionTimeout = SharedHttpTransport::kConnectionTimeout;
    settings.autoUncompress = false;
    settings.opener = [pool](const QUrl& url, const std::optional<http::ProxyTarget>& proxy,
                             const TaskContext& context) { return openConnection(url, proxy, pool, context); };
    return http::HttpClient::create(std::move(settings));
}

// ---------------------------------------------------------------------------
// Wire client

QCoro::Task<http::ResponsePtr> WireCountingClient::send(http::RequestPtr request, TaskContext context) {
    auto mark = markOf(context);
    const DecodeLimit limit = request->decodeLimit;
    auto response = co_await inner->send(std::move(request), context);
    const bool gzip = response->headers.value("content-encoding") == QByteArray("gzip");
    if (!mark && !gzip) co_return response;

    auto source = response->stream;
    auto out = ByteStream::create();
    std::shared_ptr<ContentDecoder> decoder = gzip ? std::make_shared<ContentDecoder>("gzip", limit) : nullptr;
    ByteStream* outRaw = out.get();
    out->onListen = [source, outRaw, mark, decoder] {
        source->listen(
            [source, outRaw, mark, decoder](const QByteArray& chunk) {
                if (mark) mark->wireBytes += chunk.size();
                if (!decoder) {
                    outRaw->add(chunk);
                    return;
                }
                try {
                    const QByteArray decoded = decoder->feed(chunk);
                    if (!decoded.isEmpty()) outRaw->add(decoded);
                } catch (const http::DecodedSizeLimitException&) {
                    source->cancel();
                    outRaw->addError(std::current_exception());
                } catch (const std::exception& e) {
                    source->cancel();
                    outRaw->addError(std::make_exception_ptr(http::ClientException(QString::fromUtf8(e.what()))));
                }
            },
            [outRaw](std::exception_ptr e) { outRaw->addError(e); },
            [outRaw, decoder] {
                if (decoder) {
                    try {
                        decoder->finish();
                    } catch (const std::exception& e) {
                        outRaw->addError(std::make_exception_ptr(http::ClientException(QString::fromUtf8(e.what()))));
                        return;
                    }
                }
                outRaw->close();
            });
    };
    out->onPause = [source] { source->pause(); };
    out->onResume = [source] { source->resume(); };
    out->onCancel = [source] { source->cancel(); };
    co_return http::withStream(*response, out);
}

// ---------------------------------------------------------------------------
// Pool client send path

QCoro::Task<http::ResponsePtr> PoolClient::send(http::RequestPtr request, TaskContext context) {
    auto mark = markOf(context);
    const auto callerDeadline = takeCallerDeadlineOfZone(context);
    const auto queueDeadline = earliest(mark ? mark->deadline : std::nullopt, callerDeadline);

    if (!pool || !lane) {
        if (mark) mark->_noteDispatch();
        auto sending = wire->send(request, context);
        if (mark) mark->_decide();
        co_return co_await std::move(sending);
    }

    auto gate = pool->gateFor(request->url);
    const Kind kind = Pool::kindOf(*lane, *request);
    std::optional<Admission> admission = gate->tryAdmit(kind);
    if (!admission) {
        const SteadyPoint started = steadyNow();
        const Micros longest = queueDeadline ? (*queueDeadline - started) + kQueueGrace : kDefaultQueueWait;
        SignalPtr abortTrigger =
            request->type() == http::HttpRequest::Type::Abortable ? request->abortTrigger : nullptr;
        const bool background = isBackgroundWork(context);
        SignalPtr queueCancel;
        if (auto* s = request->side.get<SignalPtr>(kQueueCancelTable)) queueCancel = *s;
        if (mark) mark->queued = true;
        auto elapsedMs = [started] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - started).count();
        };
        try {
            admission = co_await gate->waitForTurn(abortTrigger, background, queueCancel, kind, longest, request->url);
        } catch (...) {
            if (mark) {
                mark->gaveUp = true;
                mark->queued = false;
                mark->storedQueueWaitMs = elapsedMs();
            }
            throw;
        }
        if (mark) {
            mark->queued = false;
            mark->storedQueueWaitMs = elapsedMs();
            if (admission->setup) mark->storedSetupWaitMs = elapsedMs();
        }
        if (queueDeadline && *queueDeadline - steadyNow() < kMinLeftToSend) {
            gate->cancelAdmission(*admission);
            if (mark) mark->gaveUp = true;
            throw TimeoutException(QStringLiteral("연결을 늦게 얻음 — 남은 시간이 1000ms 미만이라 보내지 않음"));
        }
    }

    if (mark) mark->_noteDispatch();
    const auto deadline = earliest(mark ? mark->deadline : std::nullopt, callerDeadline);
    const auto hardDeadline = mark ? mark->deadline : callerDeadline;
    const bool background = isBackgroundWork(context);

    for (;;) {
        auto exchange = gate->dispatch(*admission, background, deadline, hardDeadline);
        if (mark) mark->exchange = exchange;
        auto toSend = exchange->withOurAbort(request);
        // Starting the send runs the connection opener (when one is needed) before
        // the first suspension, so the exchange knows whether it opened a set-up.
        auto head = startDetached(wire->send(toSend, context.with(kExchangeKey, exchange)));
        if (head->hasError()) {
            exchange->fail();
            std::rethrow_exception(std::get<2>(head->result()));
        }
        if (!exchange->ended && !exchange->openedSetup && !exchange->holdsConnection) {
            exchange->holdsConnection = true;
            ++gate->busyConnections;
        }
        if (mark) mark->handedOver = true;

        std::exception_ptr failure;
        http::ResponsePtr response;
        try {
            response = co_await head->wait();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            SharedHttpTransport::noteHostAnswered(request->url);
            if (exchange->migration) {
                const Admission m = *exchange->migration;
                exchange->migration.reset();
                gate->cancelAdmission(m);
            }
            co_return exchange->attach(response);
        }

        const auto migration = exchange->migration;
        exchange->migration.reset();
        const bool resend = migration && !exchange->expired && !exchange->socketDelivered;
        const bool expired = exchange->expired;
        exchange->_end(false);
        if (!resend) {
            if (migration) gate->cancelAdmission(*migration);
            if (expired) throw TimeoutException(QStringLiteral("요청 기한 지남 — 응답 전 정리"));
            std::rethrow_exception(failure);
        }
        if (exchange->deadline && *exchange->deadline - steadyNow() < kMinLeftToSend) {
            gate->cancelAdmission(*migration);
            if (mark) mark->gaveUp = true;
            throw TimeoutException(QStringLiteral("쉬는 연결로 옮길 시간이 1000ms 미만이라 보내지 않음"));
        }
        if (mark) {
            mark->openedConnection = false;
            mark->connectionReady = false;
            mark->handedOver = false;
            mark->parked = false;
            mark->parkedSince.reset();
            mark->migrated = true;
        }
        admission = *migration;
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// SharedHttpTransport

namespace {
// Pooled sockets are Qt objects: they must go while the application object
// still lives, not with the static state after it (a crash at exit).
void dropPoolAtAppExit() {
    auto& s = state();
    if (s.pool) s.pool->wire->close();
    s.pool.reset();
}
}  // namespace

detail::Pool& SharedHttpTransport::sharedPool() {
    auto& s = state();
    if (!s.pool) {
        s.pool = std::make_unique<detail::Pool>();
        static bool hooked = false;
        if (!hooked && QCoreApplication::instance()) {
            qAddPostRoutine(dropPoolAtAppExit);
            hooked = true;
        }
    }
    return *s.pool;
}

void SharedHttpTransport::resetForTesting() {
    auto& s = state();
    if (s.pool) s.pool->wire->close();
    s.pool.reset();
    s.lastAnswer.clear();
    s.keepAliveChecked.clear();
}

std::shared_ptr<http::HttpClientBase> SharedHttpTransport::clientForWrapper(PoolLane lane) {
    return sharedPool().clientFor(lane);
}

std::shared_ptr<http::HttpClientBase> SharedHttpTransport::oneOffFreshClient() {
    auto c = std::make_shared<detail::PoolClient>();
    c->wire = std::make_shared<detail::WireCountingClient>(detail::newIoClient(nullptr));
    c->ownsConnection = true;
    return c;
}

bool SharedHttpTransport::isShared(const http::HttpClientBase* client) {
    const auto& s = state();
    return s.pool && s.pool->owns(client);
}

bool SharedHttpTransport::isInstrumented(const http::HttpClientBase* client) {
    // Lane clients and one-off clients are the instrumented ones.
    return dynamic_cast<const detail::PoolClient*>(client) != nullptr;
}

ConnectionMarkPtr SharedHttpTransport::newMarkFor(const http::HttpClientBase* client) {
    return isInstrumented(client) ? std::make_shared<ConnectionMark>() : nullptr;
}

void SharedHttpTransport::attachMark(http::HttpRequest& request, ConnectionMarkPtr mark) {
    request.side.set(kConnectionMarkTable, std::move(mark));
}

ConnectionMarkPtr SharedHttpTransport::markOfRequest(const http::HttpRequest& request) {
    const auto* m = request.side.get<ConnectionMarkPtr>(kConnectionMarkTable);
    return m ? *m : nullptr;
}

SignalPtr SharedHttpTransport::cancelWhileQueued(http::HttpRequest& request, SignalPtr signal) {
    request.side.set(kQueueCancelTable, signal);
    return signal;
}

bool SharedHttpTransport::markProgressRead(http::HttpRequest& request) {
    request.side.set(kProgressReadTable, true);
    return true;
}

void SharedHttpTransport::noteHostAnswered(const QUrl& url) { state().lastAnswer[url.host()] = steadyNow(); }

bool isHostLookupFailure(const std::exception_ptr& error) {
    const auto* e = errorAs<SocketException>(error);
    return e && e->message().startsWith(QLatin1String("Failed host lookup"));
}

bool isOsNoNetworkError(const std::exception_ptr& error) {
    const auto* e = errorAs<SocketException>(error);
    if (!e) return false;
    if (e->message().startsWith(QLatin1String("Failed host lookup"))) {
        if (!e->osError) return true;
        const int code = e->osError->code;
        return code != 2 && code != -3 && code != 11002;
    }
    if (!e->osError) return false;
    static const QStringList messages{QStringLiteral("Software caused connection abort"),
                                      QStringLiteral("Network is down"), QStringLiteral("Network is unreachable"),
                                      QStringLiteral("No route to host")};
    if (messages.contains(e->osError->message)) return true;
#if defined(Q_OS_WIN)
    static const int codes[] = {10053, 10050, 10051, 10065};
#elif defined(Q_OS_MACOS)
    static const int codes[] = {53, 50, 51, 65};
#else
    static const int codes[] = {103, 100, 101, 113};
#endif
    for (int c : codes) {
        if (c == e->osError->code) return true;
    }
    return false;
}

bool SharedHttpTransport::isNoNetworkFailure(const std::exception_ptr& error, const QUrl& url) {
    if (!isOsNoNetworkError(error)) return false;
    if (!isHostLookupFailure(error)) return true;
    const auto& answers = state().lastAnswer;
    auto it = answers.find(url.host());
    if (it != answers.end() && steadyNow() - it->second < kLookupGrace) return false;
    return true;
}

void SharedHttpTransport::noteServerKeepAlive(const QUrl& url, const std::optional<QByteArray>& header) {
    const int port = http::effectivePort(url);
    const QString key = url.host() + QLatin1Char(':') + QString::number(port);
    auto& checked = state().keepAliveChecked;
    if (checked.count(key)) return;
    checked.insert(key);
    std::optional<int> idle;
    if (header) {
        static const QRegularExpression re(QStringLiteral("timeout=(\\d+)"));
        const auto m = re.match(QString::fromLatin1(*header));
        bool ok = false;
        const int v = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
        if (ok) idle = v;
    }
    const qint64 clientMs = std::chrono::duration_cast<std::chrono::milliseconds>(kClientIdleTimeout).count();
    if (!idle) {
        qaivDebugBUDGET(QStringLiteral("keep-alive 유휴 시간 미공지 — 서버 응답에 Keep-Alive 헤더 없음(port=%1). "
                                       "서버 유휴 65초는 소스 추정일 뿐 · 클라 %2ms")
                            .arg(port)
                            .arg(clientMs));
        return;
    }
    if (*idle < 63) {
        qaivDebugBUDGET(QStringLiteral("\u26A0\uFE0Fkeep-alive 계약 위반 — 서버 유휴 %1초(port=%2) · 클라 %3ms + 여유 3초. "
                                       "재사용 직전 끊김 위험 — shared_http_transport 의 clientIdleTimeout 을 다시 정할 것")
                            .arg(*idle)
                            .arg(port)
                            .arg(clientMs));
        return;
    }
    if (debugAreaFlag(DebugArea::BUDGET)) {
        qaivDebugBUDGET(QStringLiteral("keep-alive 계약 확인 — 서버 유휴 %1초(port=%2) · 클라 %3ms")
                            .arg(*idle)
                            .arg(port)
                            .arg(clientMs));
    }
}

namespace transport_detail {
TaskContext callerDeadlineContext(const TaskContext& context, Micros duration) {
    SteadyPoint deadline = steadyNow() + duration;
    auto outer = context.get<std::shared_ptr<CallerDeadline>>(kCallerDeadlineKey).value_or(nullptr);
    if (outer && !outer->taken && outer->deadline < deadline) deadline = outer->deadline;
    auto cd = std::make_shared<CallerDeadline>();
    cd->deadline = deadline;
    return context.with(kCallerDeadlineKey, cd);
}
}  // namespace transport_detail

}  // namespace korv
