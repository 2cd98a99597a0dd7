// The token store's storage side: loading, the expiry rule, saving a login
// answer, the verified write and its back-off, peeking and clearing.
#include "auth_fixture.h"

using namespace korv;
using namespace std::chrono_literals;
using Op = MemorySecretStore::Op;

TEST_F(AuthTest, LoadedExpiryDecidesWhetherTheAccessTokenCounts) {
    struct Case {
        const char* name;
        std::optional<QString> expiresText;  // none: no entry; "ttl": now + ttl
        Micros ttl;
        bool expired;
    };
    const Case cases[] = {
        {"no expiry entry", std::nullopt, 0s, true},
        {"letters", QStringLiteral("soon"), 0s, true},
        {"59 s left", QStringLiteral("ttl"), 59s, true},
        {"61 s left", QStringLiteral("ttl"), 61s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage = std::make_shared<MemorySecretStore>();
        TokenStore::resetForTesting(storage);
        seedStorage(QStringLiteral("acc"), QStringLiteral("ref"), c.ttl);
        if (!c.expiresText) {
            korvtest::runTask(storage->remove(TokenStore::kExpiresKey));
        } else if (*c.expiresText != QLatin1String("ttl")) {
            storage->put(TokenStore::kExpiresKey, *c.expiresText);
        }
        ASSERT_TRUE(korvtest::runTask(store()._loadFromStorage()));
        EXPECT_TRUE(store().hasToken());
        EXPECT_EQ(store()._isAccessExpired(), c.expired);
        EXPECT_TRUE(store().isLoaded());
    }
}

TEST_F(AuthTest, LoginAnswerLifetimeAndRefreshToken) {
    struct Case {
        const char* name;
        Json expiresIn;  // null: member left out
        qint64 seconds;
    };
    const Case cases[] = {
        {"numeric text", "3600", 3600}, {"real number", 3600.7, 3600}, {"integer", 120, 120},
        {"other text", "soon", 900},     {"absent", nullptr, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json login = {{"access_token", "acc-1"}, {"refresh_token", "ref-1"}};
        if (!c.expiresIn.is_null()) login["expires_in"] = c.expiresIn;
        korvtest::runTask(store().saveFromLoginMap(login));
        EXPECT_EQ(*store().accessExpiresAt() - nowMicros(), Micros(std::chrono::seconds(c.seconds)));
    }
    EXPECT_EQ(storage->peek(TokenStore::kAccessKey), QStringLiteral("acc-1"));
    EXPECT_EQ(storage->peek(TokenStore::kRefreshKey), QStringLiteral("ref-1"));

    // A later answer without a refresh token keeps the one held before.
    korvtest::runTask(store().saveFromLoginMap(Json{{"access_token", "acc-2"}}));
    EXPECT_EQ(store().refreshToken, QStringLiteral("ref-1"));
    EXPECT_EQ(storage->peek(TokenStore::kAccessKey), QStringLiteral("acc-2"));

    // An answer without an access token stores nothing.
    korvtest::runTask(store().saveFromLoginMap(Json{{"refresh_token", "ref-9"}}));
    EXPECT_EQ(store().refreshToken, QStringLiteral("ref-1"));

    // Log lines show at most a token's length.
    for (const auto& line : logLines) {
        EXPECT_FALSE(line.contains(QLatin1String("acc-")) || line.contains(QLatin1String("ref-"))) << line.toStdString();
    }
    EXPECT_TRUE(logMentions(QStringLiteral("<설정됨 len 5>")));
}

TEST_F(AuthTest, NewerPersistSupersedesAWriteInProgress) {
    auto older = start(store()._persist(QStringLiteral("old-a"), QStringLiteral("old-r"), 600));
    ASSERT_FALSE(older->isCompleted());  // between its writes
    auto newer = start(store()._persist(QStringLiteral("new-a"), QStringLiteral("new-r"), 600));
    await(older);
    await(newer);
    EXPECT_EQ(storage->peek(TokenStore::kAccessKey), QStringLiteral("new-a"));
    EXPECT_EQ(storage->peek(TokenStore::kRefreshKey), QStringLiteral("new-r"));
    EXPECT_FALSE(store().isPersistDirty());
}

TEST_F(AuthTest, FailedWritesKeepMemoryAndAreRepeatedBeforeTheNextExchange) {
    storage->fault = [](Op op, const QString&) {
        if (op == Op::write) throw SecretStoreError(7, QStringLiteral("keyring busy"));
    };
    auto persist = start(store()._persist(QStringLiteral("acc"), QStringLiteral("ref"), 30));
    clock.advance(200ms);
    clock.advance(800ms);
    await(persist);
    EXPECT_TRUE(store().isPersistDirty());
    EXPECT_EQ(storage->operationCount(Op::write), 3);
    EXPECT_TRUE(store().hasToken());
    // Storage is behind memory: a load must not overwrite what memory holds.
    EXPECT_FALSE(korvtest::runTask(store()._loadFromStorage()));
    EXPECT_EQ(store().accessToken, QStringLiteral("acc"));

    storage->fault = nullptr;
    TokenStore::enableRefreshForPrimaryEngine();
    routeRefresh([&](const korvtest::RecordedRequest&) {
        // The repeated write happened before the exchange.
        EXPECT_EQ(storage->peek(TokenStore::kAccessKey), QStringLiteral("acc"));
        return rotated("acc-2", "ref-2");
    });
    EXPECT_EQ(korvtest::runTask(store().ensureFreshAccess(QStringLiteral("test"), true)), TokenRefreshOutcome::fresh);
    EXPECT_FALSE(store().isPersistDirty());
    EXPECT_EQ(storage->peek(TokenStore::kAccessKey), QStringLiteral("acc-2"));
}

TEST_F(AuthTest, LoadRetriesOnceAndReportsAFailure) {
    seedStorage(QStringLiteral("acc"), QStringLiteral("ref"), 1h);
    int failures = 1;
    storage->fault = [&](Op op, const QString&) {
        if (op == Op::read && failures-- > 0) throw SecretStoreError(7, QStringLiteral("locked"));
    };
    auto load = startDetached(store()._loadFromStorage());
    clock.advance(400ms);
    EXPECT_TRUE(await(load));
    EXPECT_FALSE(store().loadFailed);

    TokenStore::resetForTesting(storage);
    failures = 2;
    load = startDetached(store()._loadFromStorage());
    clock.advance(400ms);
    EXPECT_FALSE(await(load));
    EXPECT_TRUE(store().loadFailed);
    EXPECT_FALSE(store().hasToken());
}

TEST_F(AuthTest, PeekReloadsStorageAtMostEvery30Seconds) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), -1s);
    const int before = storage->operationCount(Op::read);
    EXPECT_EQ(korvtest::runTask(store().peekAccessToken()), std::nullopt);
    clock.advance(10s);
    EXPECT_EQ(korvtest::runTask(store().peekAccessToken()), std::nullopt);
    EXPECT_EQ(storage->operationCount(Op::read) - before, 3);  // one load: three keys

    // The main window stored a fresh token meanwhile.
    seedStorage(QStringLiteral("acc-main"), QStringLiteral("ref"), 1h);
    clock.advance(21s);
    EXPECT_EQ(korvtest::runTask(store().peekAccessToken()), QStringLiteral("acc-main"));
}

TEST_F(AuthTest, HeldFingerprintsKeepTheLast32) {
    for (int i = 0; i < 33; ++i) store()._noteHeld(QStringLiteral("refresh-%1").arg(i));
    store()._noteHeld(QStringLiteral("refresh-32"));  // repeats are not added
    ASSERT_EQ(store().heldFingerprints().size(), 32);
    EXPECT_FALSE(store().heldFingerprints().contains(TokenStore::_fingerprint(QStringLiteral("refresh-0"))));
    EXPECT_EQ(store().heldFingerprints().first(), TokenStore::_fingerprint(QStringLiteral("refresh-1")));
    EXPECT_EQ(TokenStore::_fingerprint(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_EQ(TokenStore::_fingerprint(QString()), QString());
}

TEST_F(AuthTest, ClearEmptiesMemoryAndEveryKeyEvenWhenOneDeleteFails) {
    loadSeeded(QStringLiteral("acc"), QStringLiteral("ref"), 1h);
    storage->put(TokenStore::kMigratingKey, QStringLiteral("x"));
    storage->fault = [](Op op, const QString& key) {
        if (op == Op::remove && key == TokenStore::kRefreshKey) throw SecretStoreError(7, QStringLiteral("busy"));
    };
    korvtest::runTask(store().clear());
    EXPECT_FALSE(store().hasToken());
    EXPECT_EQ(store().refreshToken, std::nullopt);
    EXPECT_FALSE(storage->contains(TokenStore::kAccessKey));
    EXPECT_FALSE(storage->contains(TokenStore::kExpiresKey));
    EXPECT_FALSE(storage->contains(TokenStore::kMigratingKey));
    EXPECT_TRUE(logMentions(QStringLiteral("clear 실패: ")));
    // Nothing is reloaded after a logout: the store stays loaded and empty.
    EXPECT_TRUE(store().isLoaded());
}
