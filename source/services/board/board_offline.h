#pragma once
// The board's offline side: the queue of article and board changes that did
// not reach the server (rows of offline_operations, replayed oldest first when
// the device is online again), and whether the device is online.
#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "services/board/board_records.h"

class BoardDatabaseHelper;

namespace korv {
class Connectivity;
}

namespace board {

enum class OfflineOperationType { create, update, deleteOp, pin };
enum class OfflineEntityType { article, board };
QString offlineOperationName(OfflineOperationType type);
QString offlineEntityName(OfflineEntityType type);

// One queued row as the replay reads it.
struct OfflineRow {
    qint64 id = 0;
    QString operationType;
    QString entityType;
    QString entityId;
    Json data;
    qint64 createdAt = 0;
    int retryCount = 0;
    std::optional<QString> lastError;
};

// An addition to the queue (no message), or the outcome of a replayed row
// that the user should hear about (message set).
struct OfflineQueueEvent {
    std::optional<QString> message;
};

class OfflineQueueService : public QObject {
    Q_OBJECT
public:
    explicit OfflineQueueService(BoardDatabaseHelper* helper, QObject* parent = nullptr)
        : QObject(parent), _helper(helper) {}

    QCoro::Task<void> addCreateArticleOperation(Article article);
    QCoro::Task<void> addUpdateArticleOperation(Article article);
    QCoro::Task<void> addDeleteArticleOperation(QString articleId);
    QCoro::Task<void> addPinArticleOperation(QString articleId, bool pin);
    QCoro::Task<void> addCreateBoardOperation(BoardMain board);
    QCoro::Task<void> addUpdateBoardOperation(BoardMain board);
    QCoro::Task<void> addDeleteBoardOperation(qint64 boardId);

    // Rows oldest first.
    QCoro::Task<QList<OfflineRow>> pending();
    // A row that went through (or was refused for good) leaves the queue.
    QCoro::Task<void> remove(qint64 rowId);
    // A row that failed for now stays, counting the attempt.
    QCoro::Task<void> markFailed(qint64 rowId, QString error);
    void announce(const QString& message) { Q_EMIT changed(OfflineQueueEvent{message}); }

Q_SIGNALS:
    void changed(board::OfflineQueueEvent event);

private:
    QCoro::Task<void> addOperation(OfflineOperationType type, OfflineEntityType entity, QString entityId, Json data);
    BoardDatabaseHelper* _helper;
};

// Whether the device reaches the app server. The platform's report decides
// "no link"; with a link, a probe (injectable; by default a request to the
// app server's own host) decides. An answer is reused for 30 s after each change.
class NetworkInfo : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<QCoro::Task<bool>()>;
    static constexpr std::chrono::seconds kFreshFor{30};

    NetworkInfo(korv::Connectivity* monitor, Probe probe, QObject* parent = nullptr);

    QCoro::Task<bool> isConnected();
    bool status() const { return _status; }
    // The default probe: any real answer of the app server within 5 s.
    static Probe appServerProbe();

Q_SIGNALS:
    void connectionChanged(bool online);

private:
    QCoro::Task<bool> checkInternetAccess();
    void updateConnectionStatus(bool value);
    QCoro::Task<void> onMonitorChanged(bool up);

    korv::Connectivity* _monitor;
    Probe _probe;
    bool _status = false;
    std::optional<korv::SteadyPoint> _lastChange;
};

}  // namespace board
