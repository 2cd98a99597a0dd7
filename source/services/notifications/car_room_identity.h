#pragma once
// The opaque identity under which a room is known outside the program
// ("korvani.room." and 16 hex characters of an HMAC keyed per installation),
// resolved back to a room code by the share-target handling; and the stored
// choice of how person names are written there.
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace korv {
class PreferenceStore;
}

class CarRoomIdentity {
public:
    static constexpr const char* kPrefix = "korvani.room.";
    // The room code of an outside id, only ever one of the candidates (the
    // user's rooms): an id or a mapped code that is not among them answers
    // nothing.
    static std::optional<QString> resolveRoomCode(const QString& id, const QStringList& candidateRoomCodes);
    // The installation's 32-byte key, made and stored once; nothing when the
    // store is unavailable.
    static std::optional<QByteArray> ensureKey();
    // The outside id of a room; nothing without a key.
    static std::optional<QString> roomIdOf(const QString& roomCode);
    static QHash<QString, QString> _decodeMap(const QString& text);
    // The store used (the session's when none is set) and the cached key.
    static void setStoreForTests(korv::PreferenceStore* store);
    static void forgetCachedKey();
};

// The lower-case hex HMAC-SHA-256 of the text under the key.
QString carIdentityToken(const QByteArray& key, const QString& text);
// 64 hex characters as 32 bytes; anything else gives nothing.
std::optional<QByteArray> carIdentityKeyFromHex(const QString& text);

QString loadCarPersonNameVariant();
QString normalizeCarPersonNameVariant(const std::optional<QString>& text);
