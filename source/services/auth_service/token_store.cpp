#include "services/auth_service/token_store.h"

#include <algorithm>
#include <cmath>

#include <QCryptographicHash>
#include <QDateTime>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "library_statusManager/korv_device_provider.h"
#include "platform/app_settings.h"
#include "platform/http_client.h"
#include "platform/net_errors.h"
#include "platform/secret_store.h"

using namespace korv;

namespace {

constexpr Micros kExpirySlack = std::chrono::seconds(60);
constexpr Micros kPeekReloadEvery = std::chrono::seconds(30);
constexpr Micros kReuseWindow = std::chrono::seconds(30);
constexpr Micros kUnconfirmedBackoff = std::chrono::seconds(5);
constexpr Micros kHardLimit = std::chrono::seconds(60);
constexpr Micros kExchangeLimit = std::chrono::seconds(25);
constexpr Micros kLazyWaitLimit = std::chrono::seconds(20);
constexpr Micros kAutoRenewPeriod = std::chrono::seconds(240);
constexpr Micros kAutoRenewAhead = std::chrono::seconds(300);
constexpr Micros kInvalidRowSpan = std::chrono::seconds(20);
constexpr qint64 kDefaultLifetime = 900;
constexpr int kMaxHeld = 32;

const QString kDescSave = QStringLiteral("토큰 저장");
const QString kDescRefresh = QStringLiteral("토큰 갱신");
const QString kDescGate = QStringLiteral("갱신 게이트");
const QString kDescNoToken = QStringLiteral("토큰없음 원인");
const QString kDescAutoRenew = QStringLiteral("토큰 자동갱신");

std::unique_ptr<TokenStore>& storeSlot() {
    static std::unique_ptr<TokenStore> store;
    return store;
}

qint64 msSinceEpoch(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QString timeText(const std::optional<TimePoint>& t) {
    if (!t) return QStringLiteral("null");
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch(*t)).toString(Qt::ISODateWithMs);
}

// QCoro's co_return moves from an lvalue: members are returned as copies.
std::optional<QString> copyOf(const std::optional<QString>& v) { return v; }

qint64 secondsBetween(TimePoint from, TimePoint to) {
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

QString errorMessage(const std::exception_ptr& e) {
    const QString t = errorText(e);
    return t.isEmpty() ? QStringLiteral("Exception") : t;
}

// The text form of a member: a string as it is, another value as JSON text.
std::optional<QString> memberText(const Json& map, const char* name) {
    if (!map.is_object()) return std::nullopt;
    auto it = map.find(name);
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

}  // namespace

bool TokenStore::_refreshAllowed = false;

QString tokenRefreshOutcomeName(TokenRefreshOutcome outcome) {
    switch (outcome) {
        case TokenRefreshOutcome::fresh: return QStringLiteral("fresh");
        case TokenRefreshOutcome::reused: return QStringLiteral("reused");
        case TokenRefreshOutcome::unconfirmed: return QStringLiteral("unconfirmed");
        case TokenRefreshOutcome::invalid: return QStringLiteral("invalid");
        case TokenRefreshOutcome::noSeed: return QStringLiteral("noSeed");
        case TokenRefreshOutcome::blocked: return QStringLiteral("blocked");
    }
    return QString();
}

TokenStore& TokenStore::instance() {
    auto& s = storeSlot();
    if (!s) s.reset(new TokenStore(SecretStore::instance()));
    return *s;
}

void TokenStore::resetForTesting(std::shared_ptr<SecretStore> storage) {
    // The old store may still have work in flight that refers to it: keep it alive.
    static std::vector<std::unique_ptr<TokenStore>> retired;
    auto& s = storeSlot();
    if (s) {
        s->stopAutoRenew();
        retired.push_back(std::move(s));
    }
    s.reset(new TokenStore(std::move(storage)));
    _refreshAllowed = false;
}

TokenStore::TokenStore(std::shared_ptr<SecretStore> storage) : _storage(std::move(storage)), _ioTail(Signal::create()) {
    _ioTail->complete(Unit{});
}

// ---------------------------------------------------------------------------
// Helpers

QString TokenStore::_fingerprint(const std::optional<QString>& token) {
    if (!token || token->isEmpty()) return QString();
    return QString::fromLatin1(QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString TokenStore::_mask(const std::optional<QString>& token) {
    if (!token || token->isEmpty()) return QStringLiteral("<없음>");
    return QStringLiteral("<설정됨 len ") + QString::number(token->size()) + QLatin1Char('>');
}

qint64 TokenStore::lifetimeSecondsOf(const Json& map) {
    if (!map.is_object()) return kDefaultLifetime;
    auto it = map.find("expires_in");
    if (it == map.end()) return kDefaultLifetime;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number()) return static_cast<qint64>(it->get<double>());
    if (it->is_string()) {
        const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok) return whole;
        const double real = text.toDouble(&ok);
        if (ok && std::isfinite(real)) return static_cast<qint64>(real);
    }
    return kDefaultLifetime;
}

bool TokenStore::_isAccessExpired() const {
    if (!_accessExpiresAt) return true;
    return nowMicros() > *_accessExpiresAt - kExpirySlack;
}

void TokenStore::_noteHeld(const std::optional<QString>& refresh) {
    const QString fp = _fingerprint(refresh);
    if (fp.isEmpty() || _heldFingerprints.contains(fp)) return;
    _heldFingerprints.append(fp);
    while (_heldFingerprints.size() > kMaxHeld) _heldFingerprints.removeFirst();
}

// ---------------------------------------------------------------------------
// Serial storage access: every read, write and delete waits for the one before.

namespace {
// Hands the chain on from a later turn of the loop when the operation ends, so
// that a long queue of operations never nests one inside the other. Built from
// a named turn, never inside the co_await expression: GCC 12 destroys
// temporaries of such expressions twice.
struct ChainRelease {
    SignalPtr signal;
    ~ChainRelease() {
        auto s = signal;
        postMicrotask([s] { s->complete(Unit{}); });
    }
};
}  // namespace

QCoro::Task<SignalPtr> TokenStore::_takeTurn() {
    auto previous = _ioTail;
    auto mine = Signal::create();
    _ioTail = mine;
    co_await previous->wait();
    co_return mine;
}

QCoro::Task<std::optional<QString>> TokenStore::_sRead(QString key) {
    const SignalPtr turn = co_await _takeTurn();
    ChainRelease release{turn};
    co_return co_await _storage->read(key);
}

QCoro::Task<void> TokenStore::_sWrite(QString key, QString value) {
    const SignalPtr turn = co_await _takeTurn();
    ChainRelease release{turn};
    co_await _storage->write(key, value);
}

QCoro::Task<void> TokenStore::_sDelete(QString key) {
    const SignalPtr turn = co_await _takeTurn();
    ChainRelease release{turn};
    co_await _storage->remove(key);
}

// ---------------------------------------------------------------------------
// Load

QCoro::Task<void> TokenStore::loadFromStorage() {
    // Concurrent plain loads share one read of storage.
    if (_plainLoadInFlight) {
        auto running = _plainLoadInFlight;
        co_await running->wait();
        co_return;
    }
    auto mine = Completer<bool>::create();
    _plainLoadInFlight = mine;
    bool ok = false;
    try {
        ok = co_await _loadFromStorage();
    } catch (...) {
        qaivDebugAUTH(QStringLiteral("저장소에서 토큰 읽기 실패: ") + errorText(std::current_exception()), kDescSave);
    }
    if (_plainLoadInFlight == mine) _plainLoadInFlight.reset();
    mine->complete(ok);
}

QCoro::Task<bool> TokenStore::_loadFromStorage(std::optional<QString> expectRefresh) {
    if (_persistDirty) {
        qaivDebugAUTH(QStringLiteral("저장 밀림 중 — 저장소 재적재 생략(메모리 유지)"), kDescSave);
        co_return false;
    }
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const int generation = _generation;
        std::optional<QString> access, refresh, expires;
        std::exception_ptr failure;
        try {
            access = co_await _sRead(kAccessKey);
            refresh = co_await _sRead(kRefreshKey);
            expires = co_await _sRead(kExpiresKey);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            loadFailed = true;
            qaivDebugAUTH(QStringLiteral("load 실패(시도 ") + QString::number(attempt) + QStringLiteral("/2): ") +
                          errorMessage(failure));
            if (attempt == 1) {
                co_await sleepFor(processContext(), std::chrono::milliseconds(400));
                continue;
            }
            co_return false;
        }
        if (_generation != generation || _persistDirty) {
            qaivDebugAUTH(QStringLiteral("읽는 동안 새 토큰이 저장됨 — 읽은 값 버림(메모리 유지)"), kDescSave);
            co_return false;
        }
        if (expectRefresh && refresh != expectRefresh) {
            qaivDebugAUTH(QStringLiteral("입양 확인 중 저장소 토큰이 바뀜 — 반영 안 함"), kDescRefresh);
            co_return false;
        }
        accessToken = access;
        refreshToken = refresh;
        _noteHeld(refreshToken);
        if (!expires || expires->isEmpty()) {
            _accessExpiresAt.reset();
        } else {
            bool ok = false;
            qint64 ms = expires->trimmed().toLongLong(&ok);
            if (!ok) ms = 0;  // unreadable: the epoch, hence expired
            _accessExpiresAt = TimePoint(std::chrono::milliseconds(ms));
        }
        _loaded = true;
        loadFailed = false;
        qaivDebugAUTH(QStringLiteral("hasToken=") + (hasToken() ? QStringLiteral("true") : QStringLiteral("false")) +
                          QStringLiteral(" access=") + _mask(accessToken) + QStringLiteral(" 만료=") +
                          timeText(_accessExpiresAt),
                      QStringLiteral("부팅 토큰 복원"));
        _migrateKeychainOnce();
        co_return true;
    }
    co_return false;
}

// ---------------------------------------------------------------------------
// Persist

QCoro::Task<void> TokenStore::_persist(QString access, std::optional<QString> refresh, qint64 lifetimeSeconds) {
    ++_generation;
    accessToken = access;
    _accessExpiresAt = nowMicros() + std::chrono::seconds(lifetimeSeconds);
    if (refresh && !refresh->isEmpty()) refreshToken = refresh;
    _noteHeld(refreshToken);
    _loaded = true;
    const bool written = co_await _writeAllVerified();
    if (written) {
        qaivDebugAUTH(QStringLiteral("access=") + _mask(accessToken) + QStringLiteral(" refresh=") + _mask(refreshToken) +
                          QStringLiteral(" 만료=") + QString::number(lifetimeSeconds) + QStringLiteral("s(") +
                          timeText(_accessExpiresAt) + QLatin1Char(')'),
                      QStringLiteral("토큰 저장됨"));
    }
}

QCoro::Task<bool> TokenStore::_writeAllVerified() {
    const std::optional<QString> a = accessToken;
    const std::optional<QString> r = refreshToken;
    const std::optional<TimePoint> e = _accessExpiresAt;
    auto superseded = [this, a, r] { return accessToken != a || refreshToken != r; };
    if (!a || a->isEmpty()) co_return true;
    const bool hasRefresh = r && !r->isEmpty();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (superseded()) co_return true;
        std::exception_ptr failure;
        bool matched = false;
        try {
            if (hasRefresh) {
                if (superseded()) co_return true;
                co_await _sWrite(kRefreshKey, *r);
            }
            if (superseded()) co_return true;
            co_await _sWrite(kAccessKey, *a);
            if (e) {
                if (superseded()) co_return true;
                co_await _sWrite(kExpiresKey, QString::number(msSinceEpoch(*e)));
            }
            std::optional<QString> readRefresh = r;
            if (hasRefresh) readRefresh = co_await _sRead(kRefreshKey);
            const std::optional<QString> readAccess = co_await _sRead(kAccessKey);
            const bool refreshOk = readRefresh == r;
            const bool accessOk = readAccess == a;
            matched = refreshOk && accessOk;
            if (!matched) {
                qaivDebugAUTH(QStringLiteral("되읽기 불일치(시도 ") + QString::number(attempt) + QStringLiteral("/3 refresh=") +
                                  (refreshOk ? QStringLiteral("true") : QStringLiteral("false")) +
                                  QStringLiteral(" access=") + (accessOk ? QStringLiteral("true") : QStringLiteral("false")) +
                                  QLatin1Char(')'),
                              kDescSave);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (matched) {
            if (superseded()) co_return true;
            if (_persistDirty) {
                qaivDebugAUTH(QStringLiteral("저장 밀림 해소(시도 ") + QString::number(attempt) + QLatin1Char(')'), kDescSave);
            }
            _persistDirty = false;
            co_return true;
        }
        if (failure) {
            qaivDebugAUTH(QStringLiteral("persist 실패(시도 ") + QString::number(attempt) + QStringLiteral("/3): ") +
                              errorMessage(failure),
                          kDescSave);
        }
        if (attempt == 1) co_await sleepFor(processContext(), std::chrono::milliseconds(200));
        if (attempt == 2) co_await sleepFor(processContext(), std::chrono::milliseconds(800));
    }
    _persistDirty = true;
    qaivDebugAUTH(QStringLiteral("3회 모두 실패 — 저장 밀림으로 두고 다음 기회에 다시 저장(메모리 토큰 유지)"), kDescSave);
    co_return false;
}

QCoro::Task<void> TokenStore::_repersistIfDirty() {
    if (!_persistDirty) co_return;
    if (!_repersistInFlight) {
        auto mine = Signal::create();
        _repersistInFlight = mine;
        auto write = startDetached(_writeAllVerified());
        write->onComplete([this, mine](const Completer<bool>::Result&) {
            if (_repersistInFlight == mine) _repersistInFlight.reset();
            mine->complete(Unit{});
        });
    }
    auto running = _repersistInFlight;
    if (running) co_await running->wait();
}

// ---------------------------------------------------------------------------
// Peek, login answer, clear

QCoro::Task<std::optional<QString>> TokenStore::peekAccessToken() {
    if (!_loaded) co_await loadFromStorage();
    if (validAccess()) co_return copyOf(accessToken);
    const TimePoint now = nowMicros();
    if (_lastPeekReloadAt && now - *_lastPeekReloadAt < kPeekReloadEvery) co_return std::nullopt;
    _lastPeekReloadAt = now;
    co_await loadFromStorage();
    if (validAccess()) {
        qaivDebugAUTH(QStringLiteral("만료 → storage 재적재로 신선한 access 확보(메인 갱신분)"), QStringLiteral("서브 peek"));
        co_return copyOf(accessToken);
    }
    co_return std::nullopt;
}

QCoro::Task<void> TokenStore::saveFromLoginMap(const Json& map) {
    const std::optional<QString> access = memberText(map, "access_token");
    const std::optional<QString> refresh = memberText(map, "refresh_token");
    if (!access || access->isEmpty()) {
        qaivDebugAUTH(QStringLiteral("응답에 access_token 없음 → 저장 안 함(레거시 폴백)"), QStringLiteral("로그인 토큰"));
        co_return;
    }
    co_await _persist(*access, refresh, lifetimeSecondsOf(map));
}

QCoro::Task<void> TokenStore::clear() {
    stopAutoRenew();
    _resetGateState();
    ++_generation;
    accessToken.reset();
    refreshToken.reset();
    _accessExpiresAt.reset();
    _persistDirty = false;
    // Every key is tried even when one delete fails, so that as little as
    // possible of the old session stays behind.
    bool failed = false;
    for (const QString& key : {kAccessKey, kRefreshKey, kExpiresKey, kMigratingKey}) {
        try {
            co_await _sDelete(key);
        } catch (...) {
            failed = true;
            qaivDebugAUTH(QStringLiteral("clear 실패: ") + errorMessage(std::current_exception()));
        }
    }
    if (!failed) qaivDebugAUTH(QStringLiteral("access/refresh/만료 모두 삭제"), QStringLiteral("토큰 삭제(로그아웃)"));
}

// ---------------------------------------------------------------------------
// Refresh gate

void TokenStore::enableRefreshForPrimaryEngine() {
    _refreshAllowed = true;
    qaivDebugAUTH(QStringLiteral("이 엔진을 갱신 주체로 지정(메인 윈도우)"), kDescGate);
}

QString TokenStore::refreshVersionHeader() {
    const auto info = KORV_DEVICE_PROVIDER::instance().packageInfo();
    if (!info || info->buildNumber.isEmpty()) return QString();
    return info->version + QStringLiteral(".+") + info->buildNumber;
}

QString TokenStore::authDeviceId() {
    try {
        return KORV_DEVICE_PROVIDER::instance().deviceId().value_or(QString());
    } catch (...) {
        qaivDebugAUTH(QStringLiteral("기기 id 읽기 실패(빈 값으로 보냄): ") + errorText(std::current_exception()),
                      kDescRefresh);
        return QString();
    }
}

TokenRefreshOutcome TokenStore::_markUnconfirmed(const QString& why) {
    _backoffUntil = nowMicros() + kUnconfirmedBackoff;
    _lastOutcome = TokenRefreshOutcome::unconfirmed;
    qaivDebugAUTH(QStringLiteral("미확정 — ") + why, kDescRefresh);
    return TokenRefreshOutcome::unconfirmed;
}

void TokenStore::_onRefreshSuccess() {
    _lastSuccessAt = nowMicros();
    _backoffUntil.reset();
    _firstInvalidAt.reset();
    _consecutiveInvalid = 0;
    sessionConfirmedInvalid = false;
    _lastOutcome = TokenRefreshOutcome::fresh;
}

void TokenStore::_resetGateState() {
    _lastSuccessAt.reset();
    _backoffUntil.reset();
    _lastOutcome.reset();
    _firstInvalidAt.reset();
    _consecutiveInvalid = 0;
    sessionConfirmedInvalid = false;
}

QCoro::Task<TokenRefreshOutcome> TokenStore::ensureFreshAccess(QString reason, bool force,
                                                               std::optional<Micros> waitLimit) {
    if (!_loaded) co_await loadFromStorage();
    if (!_refreshAllowed) {
        qaivDebugAUTH(QStringLiteral("회전 금지 엔진의 갱신 요청 무시(사유=") + reason + QLatin1Char(')'), kDescGate);
        co_return TokenRefreshOutcome::blocked;
    }
    runDetached(_repersistIfDirty(), "repersistIfDirty");
    const bool valid = validAccess();
    if (!force && valid) co_return TokenRefreshOutcome::reused;
    if (!refreshToken || refreshToken->isEmpty()) co_return TokenRefreshOutcome::noSeed;
    const TimePoint now = nowMicros();
    if (valid && _lastSuccessAt && now - *_lastSuccessAt < kReuseWindow) {
        qaivDebugAUTH(QStringLiteral("직전 성공 ") + QString::number(secondsBetween(*_lastSuccessAt, now)) +
                          QStringLiteral("s 전 — 재발화 금지, 결과 재사용(사유=") + reason + QLatin1Char(')'),
                      kDescGate);
        co_return TokenRefreshOutcome::reused;
    }
    std::shared_ptr<Completer<TokenRefreshOutcome>> flight = _flight;
    if (flight) {
        qaivDebugAUTH(QStringLiteral("진행 중 비행에 합류(패싱, 사유=") + reason + QLatin1Char(')'), kDescGate);
    } else {
        if (_backoffUntil && *_backoffUntil > now) {
            const TokenRefreshOutcome last = _lastOutcome.value_or(TokenRefreshOutcome::unconfirmed);
            qaivDebugAUTH(QStringLiteral("백오프 중(") + QString::number(secondsBetween(now, *_backoffUntil)) +
                              QStringLiteral("s 남음, 직전=") + tokenRefreshOutcomeName(last) +
                              QStringLiteral(") — 발화 생략(사유=") + reason + QLatin1Char(')'),
                          kDescGate);
            co_return last;
        }
        flight = Completer<TokenRefreshOutcome>::create();
        _flight = flight;
        flight->onComplete([this, flight](const auto&) {
            if (_flight == flight) _flight.reset();
        });
        const TimerId hard = Clock::instance().schedule(kHardLimit, this, [this, flight] {
            if (!flight->isCompleted()) flight->complete(_markUnconfirmed(QStringLiteral("게이트 하드 타임아웃(60s)")));
        });
        auto run = startDetached(_runRefresh(reason, 0));
        run->onComplete([this, flight, hard](const Completer<TokenRefreshOutcome>::Result& r) {
            Clock::instance().cancel(hard);
            if (flight->isCompleted()) return;
            if (r.index() == 1) {
                flight->complete(std::get<1>(r));
            } else {
                flight->complete(_markUnconfirmed(QStringLiteral("게이트 예외: ") + errorMessage(std::get<2>(r))));
            }
        });
    }
    co_return co_await _awaitFlight(flight, waitLimit);
}

QCoro::Task<TokenRefreshOutcome> TokenStore::_awaitFlight(std::shared_ptr<Completer<TokenRefreshOutcome>> flight,
                                                          std::optional<Micros> waitLimit) {
    if (!waitLimit || flight->isCompleted()) co_return co_await flight->wait();
    auto out = Completer<TokenRefreshOutcome>::create();
    const Micros limit = *waitLimit;
    const TimerId timer = Clock::instance().schedule(limit, this, [out, limit] {
        if (out->isCompleted()) return;
        qaivDebugAUTH(QStringLiteral("대기 상한 ") +
                          QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                          QStringLiteral("s 초과 — 이번 호출은 먼저 반환(비행은 계속)"),
                      kDescGate);
        out->complete(TokenRefreshOutcome::unconfirmed);
    });
    flight->onComplete([out, timer](const Completer<TokenRefreshOutcome>::Result& r) {
        Clock::instance().cancel(timer);
        if (r.index() == 1) out->complete(std::get<1>(r));
    });
    co_return co_await out->wait();
}

QCoro::Task<TokenRefreshOutcome> TokenStore::_runRefresh(QString reason, int adoptionRetry) {
    if (adoptionRetry == 0) {
        co_await _repersistIfDirty();
        if (refreshToken && !refreshToken->isEmpty()) {
            const bool adopted = co_await _adoptNewerFromStorage(*refreshToken);
            if (adopted) {
                if (validAccess()) {
                    qaivDebugAUTH(QStringLiteral("교체 전 입양 — 다른 앱이 갱신한 유효 토큰 사용(사유=") + reason + QLatin1Char(')'),
                                  kDescRefresh);
                    co_return TokenRefreshOutcome::reused;
                }
                qaivDebugAUTH(QStringLiteral("교체 전 입양 — 입양한 갱신 토큰으로 교체(사유=") + reason + QLatin1Char(')'),
                              kDescRefresh);
                co_return co_await _runRefresh(reason, 1);
            }
        }
    }
    if (!refreshToken || refreshToken->isEmpty()) co_return TokenRefreshOutcome::noSeed;
    qaivDebugAUTH(QStringLiteral("발화(사유=") + reason +
                      (adoptionRetry >= 1 ? QStringLiteral(", 입양 재시도 ") + QString::number(adoptionRetry) : QString()) +
                      QLatin1Char(')'),
                  kDescRefresh);
    const QString sent = *refreshToken;
    RefreshAnswer answer;
    try {
        answer = co_await _postRefresh(sent);
    } catch (...) {
        const auto error = std::current_exception();
        if (errorAs<TimeoutException>(error)) {
            co_return _markUnconfirmed(QStringLiteral("타임아웃(25s) — 서버 회전 가능성, 토큰 보존"));
        }
        co_return _markUnconfirmed(QStringLiteral("네트워크 예외: ") + errorMessage(error) + QStringLiteral(" — 토큰 보존"));
    }
    if (answer.status == 401) co_return co_await _handleConfirmedInvalid(sent, reason, adoptionRetry);
    if (answer.status != 200) {
        co_return _markUnconfirmed(QStringLiteral("status=") + QString::number(answer.status) +
                                   QStringLiteral(" — 판정 아님, 보존·재시도"));
    }
    Json map;
    try {
        map = Json::parse(answer.body.toStdString());
    } catch (const std::exception& e) {
        co_return _markUnconfirmed(QStringLiteral("200 응답 파싱 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!map.is_object()) co_return _markUnconfirmed(QStringLiteral("200 응답 파싱 실패: not a JSON object"));
    const std::optional<QString> access = memberText(map, "access_token");
    if (!access || access->isEmpty()) co_return _markUnconfirmed(QStringLiteral("200 인데 access_token 없음"));
    std::optional<QString> rotated = memberText(map, "refresh_token");
    if (!rotated || rotated->isEmpty()) {
        qaivDebugAUTH(QStringLiteral("회전 성공했으나 새 refresh 미발급 → 로컬 refresh 소각"), kDescRefresh);
        refreshToken.reset();
        rotated.reset();
        try {
            co_await _sDelete(kRefreshKey);
        } catch (...) {
            qaivDebugAUTH(QStringLiteral("옛 refresh 소각 실패: ") + errorText(std::current_exception()), kDescRefresh);
        }
    }
    co_await _persist(*access, rotated, lifetimeSecondsOf(map));
    _onRefreshSuccess();
    qaivDebugAUTH(QStringLiteral("성공 → 새 access 발급(사유=") + reason + QLatin1Char(')'), kDescRefresh);
    co_return TokenRefreshOutcome::fresh;
}

QCoro::Task<TokenStore::RefreshAnswer> TokenStore::_postRefresh(QString refresh) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(AppSettings::instance().text(AppSettings::kServerHost));
    url.setPort(AppSettings::instance().integer(AppSettings::kRestPort));
    url.setPath(QStringLiteral("/api/auth/refresh"));

    const QString deviceId = authDeviceId();
    Json body = Json::object();
    body["refresh_token"] = refresh.toStdString();
    if (!deviceId.isEmpty()) body["deviceid"] = deviceId.toStdString();

    auto request = http::makeRequest("POST", url, QByteArray::fromStdString(body.dump()));
    request->headers.set("Content-Type", "application/json");
    if (!deviceId.isEmpty()) request->headers.set("x-device-id", deviceId.toUtf8());
    const QString version = refreshVersionHeader();
    if (!version.isEmpty()) request->headers.set("X-Korvani-Version", version.toUtf8());
    // The refresh token goes to this one address only.
    request->followRedirects = false;

    // A client of its own: no bearer header, and a 401 here never reaches the guard.
    auto client = http::HttpClient::create();
    auto exchange = [](std::shared_ptr<http::HttpClient> c, http::RequestPtr r) -> QCoro::Task<RefreshAnswer> {
        auto response = co_await c->send(r);
        RefreshAnswer a;
        a.status = response->statusCode;
        a.body = co_await readAllBytes(response->stream);
        co_return a;
    };
    auto result = startDetached(exchange(client, request));
    auto out = Completer<RefreshAnswer>::create();
    const TimerId timer = Clock::instance().schedule(kExchangeLimit, nullptr, [out] {
        out->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("token refresh"), kExchangeLimit)));
    });
    result->onComplete([out, timer](const Completer<RefreshAnswer>::Result& r) {
        Clock::instance().cancel(timer);
        if (r.index() == 1) {
            out->complete(std::get<1>(r));
        } else {
            out->fail(std::get<2>(r));
        }
    });
    std::exception_ptr failure;
    RefreshAnswer answer;
    try {
        answer = co_await out->wait();
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<bool> TokenStore::_adoptNewerFromStorage(QString inUse) {
    try {
        if (_persistDirty) co_return false;
        const std::optional<QString> stored = co_await _sRead(kRefreshKey);
        if (!stored || stored->isEmpty() || *stored == inUse) co_return false;
        if (_heldFingerprints.contains(_fingerprint(stored))) {
            qaivDebugAUTH(QStringLiteral("저장소 토큰은 내가 쥐었던 옛 토큰 — 입양 안 함"), kDescRefresh);
            co_return false;
        }
        const bool loaded = co_await _loadFromStorage(stored);
        if (!loaded) co_return false;
        co_return refreshToken && !refreshToken->isEmpty() && *refreshToken != inUse;
    } catch (...) {
        qaivDebugAUTH(QStringLiteral("저장소의 새 토큰 입양 실패: ") + errorText(std::current_exception()), kDescRefresh);
        co_return false;
    }
}

QCoro::Task<TokenRefreshOutcome> TokenStore::_handleConfirmedInvalid(QString rejected, QString reason,
                                                                     int adoptionRetry) {
    const bool adopted = co_await _adoptNewerFromStorage(rejected);
    if (adopted) {
        qaivDebugAUTH(QStringLiteral("401 — storage 에 더 새 세션 존재(타 인스턴스 회전) → 입양"), kDescRefresh);
        if (adoptionRetry == 0) co_return co_await _runRefresh(reason, 1);
        co_return _markUnconfirmed(QStringLiteral("입양 완료 — 다음 기회에 재시도"));
    }
    const TimePoint now = nowMicros();
    if (!_firstInvalidAt) _firstInvalidAt = now;
    ++_consecutiveInvalid;
    if (_consecutiveInvalid >= 2 && now - *_firstInvalidAt >= kInvalidRowSpan) sessionConfirmedInvalid = true;
    static const qint64 backoffs[] = {30, 120, 600};
    const qint64 backoff = backoffs[std::clamp(_consecutiveInvalid - 1, 0, 2)];
    _backoffUntil = now + std::chrono::seconds(backoff);
    _lastOutcome = TokenRefreshOutcome::invalid;
    qaivDebugAUTH(QStringLiteral("401 확정무효(연속 ") + QString::number(_consecutiveInvalid) + QStringLiteral("회, 세션확정=") +
                      (sessionConfirmedInvalid ? QStringLiteral("true") : QStringLiteral("false")) +
                      QStringLiteral(") — 토큰 보존, ") + QString::number(backoff) + QStringLiteral("s 후 재시도"),
                  kDescRefresh);
    co_return TokenRefreshOutcome::invalid;
}

QCoro::Task<std::optional<QString>> TokenStore::getValidAccessToken() {
    if (!_loaded) co_await loadFromStorage();
    if (validAccess()) co_return copyOf(accessToken);
    const TokenRefreshOutcome outcome =
        co_await ensureFreshAccess(QStringLiteral("lazy(요청 주도)"), false, kLazyWaitLimit);
    switch (outcome) {
        case TokenRefreshOutcome::fresh:
        case TokenRefreshOutcome::reused:
            co_return copyOf(accessToken);
        case TokenRefreshOutcome::blocked:
            co_return co_await peekAccessToken();
        case TokenRefreshOutcome::noSeed:
            if (!hasToken()) {
                qaivDebugAUTH(QStringLiteral("null 반환 — ① 토큰 자체 없음(loaded=") +
                                  (_loaded ? QStringLiteral("true") : QStringLiteral("false")) +
                                  QStringLiteral("). 로그인이 저장 안 했거나 clear()됨 → 재로그인 전까지 레거시"),
                              kDescNoToken);
            } else {
                qaivDebugAUTH(QStringLiteral("null 반환 — ② access 만료+refresh 없음(만료=") + timeText(_accessExpiresAt) +
                                  QStringLiteral(") → 재로그인 필요"),
                              kDescNoToken);
            }
            co_return std::nullopt;
        case TokenRefreshOutcome::unconfirmed:
        case TokenRefreshOutcome::invalid:
            qaivDebugAUTH(QStringLiteral("null 반환 — ③ 이번 갱신 실패(결과=") + tokenRefreshOutcomeName(outcome) +
                              QStringLiteral(", 확정무효세션=") +
                              (sessionConfirmedInvalid ? QStringLiteral("true") : QStringLiteral("false")) +
                              QStringLiteral(") → 이번 요청만 레거시"),
                          kDescNoToken);
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------
// Auto-renew

void TokenStore::startAutoRenew() {
    if (_autoRenewTimer) return;
    if (!_refreshAllowed) {
        qaivDebugAUTH(QStringLiteral("회전 금지 엔진 — 선제 갱신 타이머 미시작"), kDescAutoRenew);
        return;
    }
    scheduleAutoRenewTick();
    qaivDebugAUTH(QStringLiteral("활성 세션 선제 갱신 타이머 시작(240s 주기·만료 300s 전 교환)"), kDescAutoRenew);
}

void TokenStore::stopAutoRenew() {
    if (!_autoRenewTimer) return;
    Clock::instance().cancel(_autoRenewTimer);
    _autoRenewTimer = 0;
}

void TokenStore::scheduleAutoRenewTick() {
    _autoRenewTimer = Clock::instance().schedule(kAutoRenewPeriod, this, [this] {
        scheduleAutoRenewTick();
        runDetached(autoRenewTick(), "autoRenewTick");
    });
}

QCoro::Task<void> TokenStore::autoRenewTick() {
    try {
        if (!refreshToken || refreshToken->isEmpty()) co_return;
        co_await _repersistIfDirty();
        if (hasToken() && _accessExpiresAt && !(nowMicros() > *_accessExpiresAt - kAutoRenewAhead)) co_return;
        qaivDebugAUTH(QStringLiteral("만료 임박(만료=") + timeText(_accessExpiresAt) + QStringLiteral(") → 선제 갱신"),
                      kDescAutoRenew);
        co_await ensureFreshAccess(QStringLiteral("선제갱신 타이머"), true);
    } catch (...) {
        qaivDebugAUTH(QStringLiteral("선제 갱신 실패(다음 주기에 다시): ") + errorText(std::current_exception()),
                      kDescAutoRenew);
    }
}
