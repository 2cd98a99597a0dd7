#pragma once
// The platform key-value preference store: an in-memory copy that serves reads,
// backed by an INI file under the application's config folder that every
// window process shares.
#include <memory>
#include <optional>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <qcoro/qcorotask.h>

class QSettings;

namespace korv {

class PreferenceStore : public QObject {
    Q_OBJECT
public:
    // Opens (and loads) the store at path; the default path lies under
    // QStandardPaths::AppConfigLocation.
    static std::unique_ptr<PreferenceStore> open(const QString& path = defaultPath());
    static QString defaultPath();
    ~PreferenceStore() override;

    QString path() const;
    bool contains(const QString& key) const { return _values.contains(key); }
    // All keys of the in-memory copy, in the store's order.
    QStringList keys() const { return _values.keys(); }

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;

    // Each write changes the in-memory copy at once and schedules a write to
    // the file; await persist() to learn whether it reached the file.
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void remove(const QString& key);
    // Changes the in-memory copy at once and writes the key to the file on a
    // worker thread, so text written per keystroke (composer drafts) never
    // costs the UI thread a file write. Writes keep their order; only the
    // latest value of a key still waiting is written. The store's destructor
    // waits for them.
    void setStringInBackground(const QString& key, const QString& value);
    // Blocks until every background write has reached the file (tests, exit).
    void waitForBackgroundWrites();

    // Writes pending changes to the file now. Throws std::runtime_error when
    // the file cannot be written.
    QCoro::Task<void> persist();
    bool persistNow();

    // Re-reads the file (changes made by other windows).
    void reload();

Q_SIGNALS:
    // A background write of the key reached the file (ok) or failed.
    void backgroundWritten(const QString& key, bool ok);

private:
    explicit PreferenceStore(const QString& path);
    void put(const QString& key, const QVariant& value);
    void schedulePersist();

    std::unique_ptr<QSettings> _settings;
    QMap<QString, QVariant> _values;
    bool _persistScheduled = false;
    struct Background;
    std::unique_ptr<Background> _background;
};

}  // namespace korv
