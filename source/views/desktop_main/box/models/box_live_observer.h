#pragma once
// Keeps one screen's view of a box (or of one owner's boxes) current: a pool
// change that touches the watched boxes or their responses, a reconnect, or
// the app coming back to the foreground asks the screen to refresh, debounced
// and only while the session the screen was opened in is still current.
#include <functional>
#include <optional>
#include <set>
#include <tuple>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/box_sync/box_live_refresh.h"

class BoxLiveObserver : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> boxCode;
        std::optional<QString> ownerCode;
        bool watchPool = true;
    };
    BoxLiveObserver(QString groupCode, std::function<void(std::exception_ptr)> onError,
                    std::function<QCoro::Task<void>()> onRefresh, Options options, QObject* parent = nullptr);
    ~BoxLiveObserver() override;

    bool isCurrent() const;
    void dispose();
    // The app came back to the foreground (or went away).
    void appActivated(bool active);

private:
    using Entry = std::tuple<QString, QString, qint64, QString, qint64, QString, QString>;
    std::set<Entry> snapshot() const;
    void onPoolChanged();
    void onSocketChanged();

    QString _groupCode;
    Options _options;
    korv::box_sync::BoxSyncSession _session;
    std::unique_ptr<korv::box_sync::BoxLiveRefresh> _refresh;
    std::set<Entry> _fingerprint;
    bool _connected = false;
    bool _disposed = false;
    QList<QMetaObject::Connection> _connections;
};
