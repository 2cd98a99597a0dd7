#pragma once
// Which cards of a pick list are selected, by a key the screen chooses (a
// user code, a room code, "group_user", ...). A key without an entry is not
// selected. One app-wide instance lives with the other state providers;
// screens that need their own selection make their own.
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>


class KorvListCardModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The app-wide selection that the pickers share.
    static KorvListCardModel& shared();

    // Deselects without notifying.
    void initCheckState(const QString& key);
    void updateCheckState(const QString& key, bool state);
    bool getCheckState(const QString& key) const { return _states.value(key, false); }
    // Sets every key whose value is present; notifies once, also for an empty batch.
    void updateCheckStateBatch(const QList<std::pair<QString, std::optional<bool>>>& states);
    // Throws std::invalid_argument when the lists differ in length.
    void updateCheckStatesByKeysAndValues(const QStringList& keys, const QList<bool>& values);

Q_SIGNALS:
    void changed();

private:
    QHash<QString, bool> _states;
};
