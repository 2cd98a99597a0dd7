#include "services/notifications/car_room_identity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/preference_store.h"

namespace car_room_identity_detail {

const QString kKeyPref = QStringLiteral("car_room_identity_key");
const QString kMapPref = QStringLiteral("car_room_identity_map");
const QString kVariantPref = QStringLiteral("car_person_name_variant");

struct CarIdentityState {
    korv::PreferenceStore* store = nullptr;
    bool override = false;
    std::optional<QByteArray> key;
};
CarIdentityState& identityState() {
    static CarIdentityState s;
    return s;
}

korv::PreferenceStore* identityStore() {
    if (identityState().override) return identityState().store;
    return KORV_INTERFACE_PROVIDER::instance().preferenceStore();
}

}  // namespace car_room_identity_detail

using namespace car_room_identity_detail;

void CarRoomIdentity::setStoreForTests(korv::PreferenceStore* s) {
    identityState().store = s;
    identityState().override = s != nullptr;
    identityState().key.reset();
}

void CarRoomIdentity::forgetCachedKey() { identityState().key.reset(); }

QString carIdentityToken(const QByteArray& key, const QString& text) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha256).toHex());
}

std::optional<QByteArray> carIdentityKeyFromHex(const QString& text) {
    if (text.size() != 64) return std::nullopt;
    static const QString hexDigits = QStringLiteral("0123456789abcdefABCDEF");
    for (const QChar c : text) {
        if (!hexDigits.contains(c)) return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

QHash<QString, QString> CarRoomIdentity::_decodeMap(const QString& text) {
    QHash<QString, QString> map;
    if (text.isEmpty()) return map;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return map;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.value().isString()) map.insert(it.key(), it.value().toString());
    }
    return map;
}

std::optional<QByteArray> CarRoomIdentity::ensureKey() {
    if (identityState().key) return identityState().key;
    korv::PreferenceStore* prefs = identityStore();
    if (!prefs) return std::nullopt;
    prefs->reload();
    std::optional<QByteArray> key = carIdentityKeyFromHex(prefs->getString(kKeyPref).value_or(QString()));
    if (!key) {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        prefs->setString(kKeyPref, QString::fromLatin1(bytes.toHex()));
        if (!prefs->persistNow()) {
            qaivDebugCAR(QStringLiteral("ensureKey: identity key not stored"));
            return std::nullopt;
        }
        prefs->reload();
        key = carIdentityKeyFromHex(prefs->getString(kKeyPref).value_or(QString()));
        if (!key) return std::nullopt;
    }
    identityState().key = key;
    return key;
}

std::optional<QString> CarRoomIdentity::roomIdOf(const QString& roomCode) {
    const std::optional<QByteArray> key = ensureKey();
    if (!key || roomCode.isEmpty()) return std::nullopt;
    return QString::fromLatin1(kPrefix) + carIdentityToken(*key, QStringLiteral("room:") + roomCode).left(16);
}

std::optional<QString> CarRoomIdentity::resolveRoomCode(const QString& id, const QStringList& candidateRoomCodes) {
    if (id.isEmpty()) return std::nullopt;
    // Only a room of the user is ever answered, whatever the id or the
    // platform's map claim.
    const auto known = [&](const QString& code) { return !code.isEmpty() && candidateRoomCodes.contains(code); };
    if (!id.startsWith(QLatin1String(kPrefix))) {
        if (known(id)) return id;
        return std::nullopt;
    }
    korv::PreferenceStore* prefs = identityStore();
    if (prefs) {
        prefs->reload();
        const QString mapped = _decodeMap(prefs->getString(kMapPref).value_or(QString())).value(id);
        if (!mapped.isEmpty()) {
            if (known(mapped)) return mapped;
            return std::nullopt;
        }
    }
    const std::optional<QByteArray> key = ensureKey();
    if (!key) return std::nullopt;
    for (const QString& candidate : candidateRoomCodes) {
        if (candidate.isEmpty()) continue;
        const QString token = carIdentityToken(*key, QStringLiteral("room:") + candidate).left(16);
        if (QString::fromLatin1(kPrefix) + token == id) return candidate;
    }
    return std::nullopt;
}

QString normalizeCarPersonNameVariant(const std::optional<QString>& text) {
    const QString v = text.value_or(QString()).trimmed().toUpper();
    static const QStringList allowed{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                     QStringLiteral("E")};
    return allowed.contains(v) ? v : QStringLiteral("A");
}

QString loadCarPersonNameVariant() {
    korv::PreferenceStore* prefs = identityStore();
    if (!prefs) return QStringLiteral("A");
    return normalizeCarPersonNameVariant(prefs->getString(kVariantPref));
}
