#pragma once
// The signed-in user's access token, refresh token and access expiry, kept in
// memory and in secure storage (so they survive restarts), and the refresh
// gate that exchanges the refresh token for a new access token: one exchange
// at a time per window, back-off after failures, adoption of tokens another
// process already rotated into storage, and renewal shortly before expiry.
// Only the main window exchanges; other windows read what it stored.
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json_fwd.h"
#include "platform/async.h"

namespace korv {
class SecretStore;
}

enum class TokenRefreshOutcome { fresh, reused, unconfirmed, invalid, noSeed, blocked };
QString tokenRefreshOutcomeName(TokenRefreshOutcome outcome);

class TokenStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kAccessKey = QStringLiteral("auth_access_token");
    static inline const QString kRefreshKey = QStringLiteral("auth_refresh_token");
    static inline const QString kExpiresKey = QStringLiteral("auth_access_expires_at");
    static inline const QString kMigratingKey = QStringLiteral("auth_refresh_token_migrating");

    static TokenStore& instance();
    // Tests: a new, empty store over the given storage; refresh not allowed.
    static void resetForTesting(std::shared_ptr<korv::SecretStore> storage);

    // Readable by other modules; written only here.
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    bool loadFailed = false;
    bool sessionConfirmedInvalid = false;

    // ---- storage side
    QCoro::Task<void> loadFromStorage();
    QCoro::Task<bool> _loadFromStorage(std::optional<QString> expectRefresh = std::nullopt);
    bool hasToken() const { return accessToken && !accessToken->isEmpty(); }
    // The access token when one is valid; reloads storage at most every 30 s; never refreshes.
    QCoro::Task<std::optional<QString>> peekAccessToken();
    QCoro::Task<void> saveFromLoginMap(const korv::Json& map);
    QCoro::Task<void> clear();

    bool isLoaded() const { return _loaded; }
    bool isPersistDirty() const { return _persistDirty; }
    std::optional<korv::TimePoint> accessExpiresAt() const { return _accessExpiresAt; }
    const QStringList& heldFingerprints() const { return _heldFingerprints; }
    bool _isAccessExpired() const;

    static QString _fingerprint(const std::optional<QString>& token);
    // What a log line may show of a token: its length at most.
    static QString _mask(const std::optional<QString>& token);
    // "expires_in" of a login or refresh answer: a number or a numeric text
    // (fractions cut off); 900 s when missing or unreadable.
    static qint64 lifetimeSecondsOf(const korv::Json& map);

    QCoro::Task<void> _persist(QString access, std::optional<QString> refresh, qint64 lifetimeSeconds);
    QCoro::Task<bool> _writeAllVerified();
    QCoro::Task<void> _repersistIfDirty();
    void _noteHeld(const std::optional<QString>& refresh);

    // ---- refresh gate
    static void enableRefreshForPrimaryEngine();
    static bool isRefreshAllowed() { return _refreshAllowed; }
    QCoro::Task<TokenRefreshOutcome> ensureFreshAccess(QString reason, bool force = false,
                                                      std::optional<korv::Micros> waitLimit = std::nullopt);
    // The access token for a request; none means the request goes without one.
    QCoro::Task<std::optional<QString>> getValidAccessToken();
    void startAutoRenew();
    void stopAutoRenew();
    bool isAutoRenewing() const { return _autoRenewTimer != 0; }
    bool isRefreshInFlight() const { return static_cast<bool>(_flight); }

    static QString refreshVersionHeader();
    static QString authDeviceId();

private:
    explicit TokenStore(std::shared_ptr<korv::SecretStore> storage);

    QCoro::Task<korv::SignalPtr> _takeTurn();
    QCoro::Task<std::optional<QString>> _sRead(QString key);
    QCoro::Task<void> _sWrite(QString key, QString value);
    QCoro::Task<void> _sDelete(QString key);
    void _migrateKeychainOnce() {}
    bool validAccess() const { return hasToken() && !_isAccessExpired(); }

    struct RefreshAnswer {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<TokenRefreshOutcome> _runRefresh(QString reason, int adoptionRetry);
    QCoro::Task<RefreshAnswer> _postRefresh(QString refresh);
    QCoro::Task<bool> _adoptNewerFromStorage(QString inUse);
    QCoro::Task<TokenRefreshOutcome> _handleConfirmedInvalid(QString rejected, QString reason, int adoptionRetry);
    TokenRefreshOutcome _markUnconfirmed(const QString& why);
    void _onRefreshSuccess();
    void _resetGateState();
    QCoro::Task<TokenRefreshOutcome> _awaitFlight(std::shared_ptr<korv::Completer<TokenRefreshOutcome>> flight,
                                                  std::optional<korv::Micros> waitLimit);
    void scheduleAutoRenewTick();
    QCoro::Task<void> autoRenewTick();

    std::shared_ptr<korv::SecretStore> _storage;
    std::optional<korv::TimePoint> _accessExpiresAt;
    bool _loaded = false;
    korv::SignalPtr _ioTail;
    bool _persistDirty = false;
    int _generation = 0;
    QStringList _heldFingerprints;
    korv::SignalPtr _repersistInFlight;
    std::shared_ptr<korv::Completer<bool>> _plainLoadInFlight;
    std::optional<korv::TimePoint> _lastPeekReloadAt;

    static bool _refreshAllowed;
    std::shared_ptr<korv::Completer<TokenRefreshOutcome>> _flight;
    std::optional<korv::TimePoint> _lastSuccessAt;
    std::optional<korv::TimePoint> _backoffUntil;
    std::optional<TokenRefreshOutcome> _lastOutcome;
    int _consecutiveInvalid = 0;
    std::optional<korv::TimePoint> _firstInvalidAt;
    korv::TimerId _autoRenewTimer = 0;
};
