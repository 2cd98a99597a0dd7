#include "views/desktop_main/box/models/box_pools.h"

#include <algorithm>

#include <QSet>

#include "common/debug_log.h"
#include "lib_data/box_sync/box_sync_session.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/box_sync/response_cancellation_ledger.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/korv_sqlite_schema.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"

using korv::Json;
namespace jr = korv::json;

namespace box_pools_detail {

// The main window's database; none in a sub-window.
KorvDatabaseHelper* database() { return KORV_INTERFACE_PROVIDER::instance().databaseHelper(); }

bool isTemporaryBox(const QString& code) { return code.startsWith(QLatin1String("temporary_boxcode_")); }

template <class P>
void sortNewestFirst(QList<P>& list) {
    std::stable_sort(list.begin(), list.end(), [](const P& a, const P& b) { return a->moditydate > b->moditydate; });
}

// Response code → moditydate of the last row written for this user's pools
// (emptied with the pools and at every local-data epoch).
QHash<QString, korv::TimePoint>& lastPersistedResponses() {
    static QHash<QString, korv::TimePoint> written;
    static qint64 epoch = -1;
    if (epoch != localDataEpoch()) {
        epoch = localDataEpoch();
        written.clear();
    }
    return written;
}

}  // namespace box_pools_detail

using namespace box_pools_detail;

QList<UserPtr> boxTargetUsers(BoxMain& box) {
    QStringList answering;
    for (const BoxResponsePtr& r : BoxPools::instance().responsesOfBox(box.boxcode)) {
        if (r->del_yn == QLatin1String("N")) answering << r->usercode;
    }
    return box.receivers.getTargetUserList(answering);
}

BoxPools& BoxPools::instance() {
    static BoxPools pools;
    return pools;
}

const QList<BoxPtr>& BoxPools::userBoxPool() const {
    if (!_boxesSorted) {
        sortNewestFirst(_boxes);
        _boxesSorted = true;
    }
    return _boxes;
}

const QList<BoxResponsePtr>& BoxPools::userRCVBoxPool() const {
    if (!_responsesSorted) {
        sortNewestFirst(_responses);
        _responsesSorted = true;
    }
    return _responses;
}

void BoxPools::reindexBoxes() {
    _boxByCode.clear();
    _boxByCode.reserve(_boxes.size());
    for (const BoxPtr& b : _boxes) _boxByCode.insert(b->boxcode, b);
}

void BoxPools::reindexResponses() {
    _responseByKey.clear();
    _responsesByBox.clear();
    for (const BoxResponsePtr& r : _responses) {
        _responseByKey.insert(responseKey(r->boxcode, r->rescode), r);
        _responsesByBox[r->boxcode] << r;
    }
}

void BoxPools::setUserBoxPool(QList<BoxPtr> boxes) {
    QList<BoxPtr> kept;
    kept.reserve(boxes.size());
    for (BoxPtr& b : boxes) {
        if (b && b->del_yn != QLatin1String("Y") && !isTemporaryBox(b->boxcode)) kept << std::move(b);
    }
    sortNewestFirst(kept);
    _boxes = std::move(kept);
    reindexBoxes();
    emit changed();
}

void BoxPools::setUserRCVBoxPool(QList<BoxResponsePtr> responses) {
    QList<BoxResponsePtr> kept;
    kept.reserve(responses.size());
    for (BoxResponsePtr& r : responses) {
        if (r && r->del_yn != QLatin1String("Y")) kept << std::move(r);
    }
    sortNewestFirst(kept);
    _responses = std::move(kept);
    reindexResponses();
    emit changed();
}

QList<BoxPtr> BoxPools::addUserBoxPool(const QList<BoxMain>& boxes) {
    QList<BoxPtr> out;
    if (boxes.isEmpty()) return out;
    QSet<QString> removed;
    for (const BoxMain& box : boxes) {
        BoxPtr pooled = _boxByCode.value(box.boxcode);
        if (box.del_yn == QLatin1String("Y")) {
            if (pooled) {
                _boxByCode.remove(box.boxcode);
                removed.insert(box.boxcode);
            }
            out << std::make_shared<BoxMain>(box);
            continue;
        }
        if (pooled) {
            pooled->setData(box);
        } else {
            pooled = std::make_shared<BoxMain>(box);
            _boxByCode.insert(box.boxcode, pooled);
            _boxes << pooled;
        }
        out << pooled;
    }
    if (!removed.isEmpty()) {
        _boxes.erase(std::remove_if(_boxes.begin(), _boxes.end(),
                                    [&](const BoxPtr& b) { return removed.contains(b->boxcode); }),
                     _boxes.end());
    }
    _boxesSorted = false;
    emit changed();
    return out;
}

BoxPtr BoxPools::addUserBoxPool(const BoxMain& box) {
    const QList<BoxPtr> added = addUserBoxPool(QList<BoxMain>{box});
    return added.isEmpty() ? nullptr : added.first();
}

void BoxPools::removeBox(const QString& boxcode) {
    if (!_boxByCode.remove(boxcode)) return;
    _boxes.erase(std::remove_if(_boxes.begin(), _boxes.end(), [&](const BoxPtr& b) { return b->boxcode == boxcode; }),
                 _boxes.end());
    emit changed();
}

void BoxPools::mergeResponses(const QList<BoxUserResponse>& responses) {
    if (responses.isEmpty()) return;
    auto& ledger = korv::box_sync::ResponseCancellationLedger::instance();
    bool dropped = false;
    bool changedAny = false;
    for (const BoxUserResponse& r : responses) {
        const bool deleted = r.del_yn == QLatin1String("Y");
        // A withdrawn answer the server still lists as live stays withdrawn.
        if (!deleted && ledger.contains(r.boxcode, r.groupcode, r.rescode)) continue;
        const QString key = responseKey(r.boxcode, r.rescode);
        BoxResponsePtr pooled = _responseByKey.value(key);
        // An older row never overwrites a newer pooled copy.
        const bool current = !pooled || r.moditydate >= pooled->moditydate;
        if (deleted && current) ledger.recordCancellation(r.boxcode, r.groupcode, r.rescode, r.usercode);
        if (!current) continue;
        const bool live = r.del_yn == QLatin1String("N");
        if (!pooled) {
            if (!live) continue;
            pooled = std::make_shared<BoxUserResponse>(r);
            _responseByKey.insert(key, pooled);
            _responses << pooled;
            _responsesByBox[r.boxcode] << pooled;
        } else if (live) {
            pooled->setData(r);
        } else {
            _responseByKey.remove(key);
            dropped = true;
        }
        changedAny = true;
    }
    if (dropped) {
        _responses.erase(std::remove_if(_responses.begin(), _responses.end(),
                                        [&](const BoxResponsePtr& p) {
                                            return _responseByKey.value(responseKey(p->boxcode, p->rescode)) != p;
                                        }),
                         _responses.end());
        reindexResponses();
    }
    if (!changedAny) return;
    _responsesSorted = false;
    emit changed();
}

void BoxPools::dropResponsesOfBoxExcept(const QString& boxcode, const QStringList& keepRescodes) {
    const QSet<QString> keep(keepRescodes.begin(), keepRescodes.end());
    const auto before = _responses.size();
    _responses.erase(std::remove_if(_responses.begin(), _responses.end(),
                                    [&](const BoxResponsePtr& p) {
                                        return p->boxcode == boxcode && !keep.contains(p->rescode) && !p->isTemporary();
                                    }),
                     _responses.end());
    if (_responses.size() == before) return;
    reindexResponses();
    emit changed();
}

QList<BoxResponsePtr> BoxPools::responsesOfBox(const QString& boxcode) const { return _responsesByBox.value(boxcode); }

void BoxPools::clear() {
    _boxes.clear();
    _boxByCode.clear();
    _responses.clear();
    _responseByKey.clear();
    _responsesByBox.clear();
    lastPersistedResponses().clear();
    emit changed();
}

// ---------------------------------------------------------------------------
// The pools in SQLite

namespace model_box_main {

namespace {

BoxFetchSkipLog& skipLog() {
    static BoxFetchSkipLog log;
    return log;
}

}  // namespace

std::optional<QString> BoxFetchSkipLog::note(const QString& path) {
    const korv::TimePoint now = korv::nowMicros();
    const auto last = _lastLogged.constFind(path);
    if (last != _lastLogged.constEnd() && now - *last < std::chrono::seconds(30)) {
        _suppressed[path] += 1;
        return std::nullopt;
    }
    _lastLogged[path] = now;
    const int n = _suppressed.take(path);
    QString line = QStringLiteral("로그아웃/계정 전환 뒤 박스 조회 생략 — 경로=") + path;
    if (n >= 1) line += QStringLiteral(" (직전 줄 뒤 같은 경로 %1건 더 생략)").arg(n);
    return line;
}

void noteBoxFetchSkipped(const QString& label) {
    if (const auto line = skipLog().note(label)) qaivDebugBOX(*line);
}

bool boxSyncStillValidQuietly(const korv::TaskContext& context) {
    try {
        korv::box_sync::ensureBoxSyncStillValid(context);
    } catch (const korv::box_sync::StaleBoxSyncError& e) {
        qaivDebugBOX(QStringLiteral("박스 응답 반영 생략 — 낡은 박스 동기화: ") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

QCoro::Task<bool> recordBox(QList<BoxMain> boxes, korv::TaskContext context) {
    KorvDatabaseHelper::Rows rows;
    rows.reserve(static_cast<std::size_t>(boxes.size()));
    for (const BoxMain& b : boxes) {
        Json row = Json::object();
        jr::ObjectWriter w(row, 5);
        w.add("boxcode", b.boxcode);
        w.add("groupcode", b.groupcode);
        w.add("usercode", b.usercode);
        w.add("type", b.type);
        w.add("data", b.toJson().dump());
        rows.push_back(std::move(row));
    }
    korv::box_sync::ensureBoxSyncStillValid(context);
    if (korv::box_sync::logoutFlushRunning()) {
        noteBoxFetchSkipped(QStringLiteral("recordBox"));
        co_return false;
    }
    KorvDatabaseHelper* db = database();
    if (rows.empty() || !db) co_return true;
    const QString label = QStringLiteral("recordBox()");
    const QString key = QStringLiteral("boxcode");
    const bool ok = co_await db->upsertBatchRawSQL(label, std::move(rows), korv_schema::kBoxPool, key);
    korv::box_sync::ensureBoxSyncStillValid(context);
    co_return ok;
}

QCoro::Task<bool> recordBoxResponse(QList<BoxUserResponse> responses, korv::TaskContext context) {
    const BoxPools& pools = BoxPools::instance();
    QHash<QString, korv::TimePoint>& persisted = lastPersistedResponses();
    // A row older than the pooled copy or than one written before would put
    // stale data back on disk. Looked up by index: a page costs the same
    // whatever the pool's size.
    QList<BoxUserResponse> chosen;
    for (const BoxUserResponse& r : responses) {
        const BoxResponsePtr pooled = pools.response(r.boxcode, r.rescode);
        if (pooled && pooled->moditydate > r.moditydate) continue;
        const auto written = persisted.constFind(r.rescode);
        if (written != persisted.constEnd() && *written > r.moditydate) continue;
        persisted.insert(r.rescode, r.moditydate);
        chosen << r;
    }
    if (chosen.size() < responses.size()) {
        qaivDebugBUDGET(QStringLiteral("박스 응답 로컬 저장 생략(더 새 행이 있음) %1/%2건")
                            .arg(responses.size() - chosen.size())
                            .arg(responses.size()));
    }
    KorvDatabaseHelper::Rows rows;
    rows.reserve(static_cast<std::size_t>(chosen.size()));
    for (const BoxUserResponse& r : chosen) {
        Json row = Json::object();
        jr::ObjectWriter w(row, 5);
        w.add("responsecode", r.rescode);
        w.add("boxcode", r.boxcode);
        w.add("groupcode", r.groupcode);
        w.add("usercode", r.usercode);
        w.add("data", r.toJson().dump());
        rows.push_back(std::move(row));
    }
    korv::box_sync::ensureBoxSyncStillValid(context);
    if (korv::box_sync::logoutFlushRunning()) {
        noteBoxFetchSkipped(QStringLiteral("recordBoxResponse"));
        co_return false;
    }
    KorvDatabaseHelper* db = database();
    if (rows.empty() || !db) co_return true;
    const QString label = QStringLiteral("recordBoxResponse()");
    const QString key = QStringLiteral("responsecode");
    const bool ok = co_await db->upsertBatchRawSQL(label, std::move(rows), korv_schema::kBoxResponsePool, key);
    korv::box_sync::ensureBoxSyncStillValid(context);
    co_return ok;
}

std::optional<korv::box_sync::BoxSyncSession> boxFetchStartScopeNow(const korv::TaskContext& context,
                                                                    const QString& label) {
    const QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const qint64 epoch = korv::box_sync::localDataEpoch();
    const auto own = context.get<korv::box_sync::BoxSyncSession>(korv::box_sync::kBoxSyncScopeKey);
    const bool stale = own && (own->userCode != user || own->epoch != epoch);
    if (user.isEmpty() || user == QLatin1String("0") || korv::box_sync::logoutFlushRunning() || stale) {
        noteBoxFetchSkipped(label);
        return std::nullopt;
    }
    if (own) return *own;
    return korv::box_sync::BoxSyncSession{user, epoch};
}

bool boxFetchResultMayApplyNow(const korv::box_sync::BoxSyncSession& scope, const QString& label) {
    const bool ok = korv::box_sync::boxFetchResultMayApply(scope, korv::box_sync::localDataEpoch(),
                                                           korv::box_sync::logoutFlushRunning(),
                                                           KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode);
    if (!ok) noteBoxFetchSkipped(label);
    return ok;
}

namespace {

template <class Record>
QList<std::shared_ptr<Record>> decodeRows(const KorvDatabaseHelper::Rows& rows, const char* what) {
    QList<std::shared_ptr<Record>> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const Json& row : rows) {
        const Json* data = jr::member(row, "data");
        if (!data || !data->is_string()) continue;
        try {
            out << std::make_shared<Record>(Record::fromJson(Json::parse(data->get_ref<const std::string&>())));
        } catch (const std::exception& e) {
            // A row this version cannot read is skipped; the next sync brings the record again.
            qaivDebugBOX(QStringLiteral("#2 initBoxPoolFromLocalDB() 읽지 못한 ") + QString::fromLatin1(what) +
                         QStringLiteral(" 행 건너뜀: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

}  // namespace

QCoro::Task<void> initBoxPoolFromLocalDB(korv::TaskContext context) {
    BoxPools& pools = BoxPools::instance();
    KorvDatabaseHelper* db = box_pools_detail::database();
    if (!db) co_return;
    if (pools.userBoxPool().isEmpty()) {
        const QString order = QStringLiteral("boxcode ASC");
        const KorvDatabaseHelper::Rows rows = co_await db->queryAllRows(korv_schema::kBoxPool, order);
        korv::box_sync::ensureBoxSyncStillValid(context);
        qaivDebugBOX(QStringLiteral("#2 initBoxPoolFromLocalDB()  로컬데이터 베이스 메시지 %1").arg(rows.size()));
        if (!rows.empty()) {
            pools.setUserBoxPool(decodeRows<BoxMain>(rows, "box"));
            qaivDebugBOX(QStringLiteral("#2  initBoxPoolFromLocalDB() userBoxPool 복원된 자료 %1개")
                             .arg(pools.userBoxPool().size()));
            if (!pools.userBoxPool().isEmpty()) {
                qaivDebugBOX(QStringLiteral("#2  initBoxPoolFromLocalDB() boxCode:") + pools.userBoxPool().last()->boxcode);
            }
        } else {
            qaivDebugBOX(QStringLiteral("#2  initBoxPoolFromLocalDB() 자료 없음."));
        }
    }
    if (pools.userRCVBoxPool().isEmpty()) {
        const QString order = QStringLiteral("responsecode ASC");
        const KorvDatabaseHelper::Rows rows = co_await db->queryAllRows(korv_schema::kBoxResponsePool, order);
        korv::box_sync::ensureBoxSyncStillValid(context);
        qaivDebugBOX(QStringLiteral("#2 initBoxPoolFromLocalDB()  로컬데이터 베이스 메시지 %1").arg(rows.size()));
        if (!rows.empty()) {
            pools.setUserRCVBoxPool(decodeRows<BoxUserResponse>(rows, "response"));
            qaivDebugBOX(QStringLiteral("#2  initBoxPoolFromLocalDB() userRCVBoxPool 복원된 자료 %1개")
                             .arg(pools.userRCVBoxPool().size()));
            if (!pools.userRCVBoxPool().isEmpty()) {
                qaivDebugBOX(QStringLiteral("#2  initBoxPoolFromLocalDB() responseCode:") +
                             pools.userRCVBoxPool().last()->rescode);
            }
        } else {
            qaivDebugBOX(QStringLiteral("#2  initBoxPoolFromLocalDB() 자료 없음."));
        }
    }
    if (!pools.userRCVBoxPool().isEmpty()) {
        for (const BoxPtr& box : pools.userBoxPool()) {
            if (box->responseList().isEmpty() && box->type.contains(QLatin1String("MESSAGE"))) {
                box->_refreshResponseListFromPool();
            }
        }
    }
}

}  // namespace model_box_main
