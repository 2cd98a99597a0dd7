#include "platform/preference_store.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

namespace korv {

namespace {
// QSettings treats '/' and '\' as group separators; keep keys flat and exact.
QString encodeKey(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == QLatin1Char('%') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isUpper()) {
            const auto code = QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0'));
            out += QLatin1Char('%') + code;
        } else {
            out += c;
        }
    }
    return out;
}

QString decodeKey(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i] == QLatin1Char('%') && i + 4 < key.size()) {
            bool ok = false;
            const ushort code = key.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 4;
                continue;
            }
        }
        out += key[i];
    }
    return out;
}
}  // namespace

QString PreferenceStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.ini");
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(path));
}

// One worker thread writes the keys handed to it, in order; a key written
// again before its turn is written once, with its latest value.
struct PreferenceStore::Background {
    QThreadPool pool;
    QMutex mutex;
    QMap<QString, QString> pending;
    bool running = false;
    Background() { pool.setMaxThreadCount(1); }
};

PreferenceStore::PreferenceStore(const QString& path)
    : _settings(std::make_unique<QSettings>(path, QSettings::IniFormat)), _background(std::make_unique<Background>()) {
    reload();
}

PreferenceStore::~PreferenceStore() {
    _background->pool.waitForDone();
    if (_persistScheduled) persistNow();
}

void PreferenceStore::setStringInBackground(const QString& key, const QString& value) {
    _values.insert(key, value);
    // The UI thread's QSettings is left alone: instances on one file share a
    // cache whose lock the worker holds while it waits for the file, so a
    // setValue here would block until another window let go. A later sync
    // of other keys re-reads the file and only merges its own changes.
    Background& b = *_background;
    {
        QMutexLocker lock(&b.mutex);
        b.pending.insert(key, value);
        if (b.running) return;
        b.running = true;
    }
    const QString file = _settings->fileName();
    // The store waits for the worker before it goes, so this outlives every job.
    b.pool.start([&b, file, this] {
        for (;;) {
            QMap<QString, QString> batch;
            {
                QMutexLocker lock(&b.mutex);
                batch.swap(b.pending);
                if (batch.isEmpty()) {
                    b.running = false;
                    return;
                }
            }
            QSettings worker(file, QSettings::IniFormat);
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) worker.setValue(encodeKey(it.key()), it.value());
            worker.sync();
            const bool ok = worker.status() == QSettings::NoError;
            for (const QString& key : batch.keys()) {
                // Queued to the store's thread; dropped once the store is gone.
                QMetaObject::invokeMethod(this, [this, key, ok] { Q_EMIT backgroundWritten(key, ok); }, Qt::QueuedConnection);
            }
        }
    });
}

void PreferenceStore::waitForBackgroundWrites() { _background->pool.waitForDone(); }

QString PreferenceStore::path() const { return _settings->fileName(); }

void PreferenceStore::reload() {
    _settings->sync();
    _values.clear();
    for (const QString& raw : _settings->allKeys()) _values.insert(decodeKey(raw), _settings->value(raw));
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    return it->toString();
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    if (it->typeId() == QMetaType::Bool) return it->toBool();
    const QString text = it->toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    bool ok = false;
    const qint64 v = it->toString().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

void PreferenceStore::put(const QString& key, const QVariant& value) {
    _values.insert(key, value);
    _settings->setValue(encodeKey(key), value);
    schedulePersist();
}

void PreferenceStore::setString(const QString& key, const QString& value) { put(key, value); }
void PreferenceStore::setBool(const QString& key, bool value) { put(key, value); }
void PreferenceStore::setDouble(const QString& key, double value) { put(key, value); }

void PreferenceStore::setInt(const QString& key, qint64 value) { put(key, value); }

void PreferenceStore::remove(const QString& key) {
    _values.remove(key);
    _settings->remove(encodeKey(key));
    schedulePersist();
}

void PreferenceStore::schedulePersist() {
    if (_persistScheduled) return;
    _persistScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (_persistScheduled) persistNow();
    });
}

bool PreferenceStore::persistNow() {
    _persistScheduled = false;
    _settings->sync();
    return _settings->status() == QSettings::NoError;
}

QCoro::Task<void> PreferenceStore::persist() {
    if (!persistNow()) throw std::runtime_error("preference store could not be written");
    co_return;
}

}  // namespace korv
