#include "services/board/board_offline.h"

#include <QDateTime>
#include <QPointer>

#include "common/debug_log.h"
#include "lib_data/board_database_helper.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "platform/async.h"
#include "platform/connectivity.h"

using korv::sqlite::Database;

namespace board {

QString offlineOperationName(OfflineOperationType type) {
    switch (type) {
        case OfflineOperationType::create: return QStringLiteral("create");
        case OfflineOperationType::update: return QStringLiteral("update");
        case OfflineOperationType::deleteOp: return QStringLiteral("delete");
        case OfflineOperationType::pin: return QStringLiteral("pin");
    }
    return QString();
}

QString offlineEntityName(OfflineEntityType type) {
    return type == OfflineEntityType::article ? QStringLiteral("article") : QStringLiteral("board");
}

namespace offline_detail {
qint64 epochMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(korv::nowMicros().time_since_epoch()).count();
}
}  // namespace offline_detail

using namespace offline_detail;

// ---- queue

QCoro::Task<void> OfflineQueueService::addOperation(OfflineOperationType type, OfflineEntityType entity,
                                                    QString entityId, Json data) {
    Database* db = co_await _helper->database();
    const QString typeName = offlineOperationName(type);
    const QString entityName = offlineEntityName(entity);
    const std::string text = data.dump();
    auto find = db->prepare("SELECT id FROM offline_operations WHERE entityType = ? AND entityId = ? AND operationType = ?");
    find.bindAll(entityName, entityId, typeName);
    if (find.step()) {
        const qint64 id = find.int64(0);
        find = {};
        db->execute("UPDATE offline_operations SET data = ?, createdAt = ?, retryCount = 0, lastError = NULL WHERE id = ?",
                    text, epochMillis(), id);
    } else {
        find = {};
        db->execute("INSERT INTO offline_operations (operationType, entityType, entityId, data, createdAt, retryCount, "
                    "lastError) VALUES (?, ?, ?, ?, ?, 0, NULL)",
                    typeName, entityName, entityId, text, epochMillis());
    }
    Q_EMIT changed(OfflineQueueEvent{});
    qaivDebug_BOARD(QStringLiteral("오프라인 큐 추가: %1 %2 %3").arg(typeName, entityName, entityId));
}

QCoro::Task<void> OfflineQueueService::addCreateArticleOperation(Article article) {
    return addOperation(OfflineOperationType::create, OfflineEntityType::article, article.id, article.toJson());
}

QCoro::Task<void> OfflineQueueService::addUpdateArticleOperation(Article article) {
    return addOperation(OfflineOperationType::update, OfflineEntityType::article, article.id, article.toJson());
}

QCoro::Task<void> OfflineQueueService::addDeleteArticleOperation(QString articleId) {
    Json data = Json::object();
    data["articleId"] = articleId.toStdString();
    return addOperation(OfflineOperationType::deleteOp, OfflineEntityType::article, articleId, std::move(data));
}

QCoro::Task<void> OfflineQueueService::addPinArticleOperation(QString articleId, bool pin) {
    Json data = Json::object();
    data["articleId"] = articleId.toStdString();
    data["pin"] = pin;
    return addOperation(OfflineOperationType::pin, OfflineEntityType::article, articleId, std::move(data));
}

QCoro::Task<void> OfflineQueueService::addCreateBoardOperation(BoardMain board) {
    const QString id = board.boardId ? QString::number(*board.boardId)
                                     : QStringLiteral("temp_") + QString::number(epochMillis());
    return addOperation(OfflineOperationType::create, OfflineEntityType::board, id, board.toJson());
}

QCoro::Task<void> OfflineQueueService::addUpdateBoardOperation(BoardMain board) {
    const QString id = board.boardId ? QString::number(*board.boardId) : QStringLiteral("unknown");
    return addOperation(OfflineOperationType::update, OfflineEntityType::board, id, board.toJson());
}

QCoro::Task<void> OfflineQueueService::addDeleteBoardOperation(qint64 boardId) {
    Json data = Json::object();
    data["boardId"] = boardId;
    return addOperation(OfflineOperationType::deleteOp, OfflineEntityType::board, QString::number(boardId),
                        std::move(data));
}

QCoro::Task<QList<OfflineRow>> OfflineQueueService::pending() {
    Database* db = co_await _helper->database();
    QList<OfflineRow> out;
    auto stmt = db->prepare(
        "SELECT id, operationType, entityType, entityId, data, createdAt, retryCount, lastError "
        "FROM offline_operations ORDER BY createdAt ASC, id ASC");
    while (stmt.step()) {
        OfflineRow row;
        row.id = stmt.int64(0);
        row.operationType = stmt.text(1);
        row.entityType = stmt.text(2);
        row.entityId = stmt.text(3);
        try {
            row.data = Json::parse(stmt.text(4).toStdString());
        } catch (const std::exception& e) {
            qaivDebug_BOARD(QStringLiteral("오프라인 큐 행 데이터 손상: ") + QString::fromUtf8(e.what()));
            row.data = Json::object();
        }
        row.createdAt = stmt.int64(5);
        row.retryCount = stmt.int32(6);
        if (!stmt.isNull(7)) row.lastError = stmt.text(7);
        out << row;
    }
    co_return out;
}

QCoro::Task<void> OfflineQueueService::remove(qint64 rowId) {
    Database* db = co_await _helper->database();
    db->execute("DELETE FROM offline_operations WHERE id = ?", rowId);
}

QCoro::Task<void> OfflineQueueService::markFailed(qint64 rowId, QString error) {
    Database* db = co_await _helper->database();
    db->execute("UPDATE offline_operations SET retryCount = retryCount + 1, lastError = ? WHERE id = ?", error, rowId);
}

// ---- connectivity

NetworkInfo::NetworkInfo(korv::Connectivity* monitor, Probe probe, QObject* parent)
    : QObject(parent), _monitor(monitor), _probe(std::move(probe)) {
    if (_monitor) {
        connect(_monitor, &korv::Connectivity::changed, this,
                [this](bool up) { korv::runDetached(onMonitorChanged(up), "board connectivity change"); });
    }
}

QCoro::Task<void> NetworkInfo::onMonitorChanged(bool up) {
    QPointer<NetworkInfo> self(this);
    if (!up) {
        updateConnectionStatus(false);
        co_return;
    }
    const bool reachable = co_await checkInternetAccess();
    if (self) self->updateConnectionStatus(reachable);
}

QCoro::Task<bool> NetworkInfo::isConnected() {
    QPointer<NetworkInfo> self(this);
    if (_lastChange && korv::steadyNow() - *_lastChange < kFreshFor) co_return _status;
    if (_monitor && !_monitor->isUp()) {
        updateConnectionStatus(false);
        co_return false;
    }
    const bool reachable = co_await checkInternetAccess();
    if (!self) co_return reachable;
    updateConnectionStatus(reachable);
    co_return reachable;
}

QCoro::Task<bool> NetworkInfo::checkInternetAccess() {
    if (!_probe) co_return false;
    // A copy: the probe must outlive this object if the object goes mid-wait.
    const Probe probe = _probe;
    try {
        co_return co_await probe();
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("연결 확인 실패: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

void NetworkInfo::updateConnectionStatus(bool value) {
    if (value == _status) return;
    _status = value;
    _lastChange = korv::steadyNow();
    qaivDebug_BOARD(value ? QStringLiteral("네트워크 연결됨") : QStringLiteral("네트워크 끊김"));
    Q_EMIT connectionChanged(value);
}

NetworkInfo::Probe NetworkInfo::appServerProbe() {
    return []() -> QCoro::Task<bool> {
        static korv::rest::ClientPtr slot;
        auto client = korv::rest::sharedRequestClient(slot, korv::PoolLane::general, std::chrono::seconds(5));
        auto request = korv::rest::bareRequest("GET", korv::rest::routeUrl(QStringLiteral("api/board/ping")));
        const korv::rest::Answer answer = co_await korv::rest::exchange(client, request);
        // Any answer of the server itself (whatever its status) means it is reachable.
        co_return !answer.isSynthetic();
    };
}

}  // namespace board
