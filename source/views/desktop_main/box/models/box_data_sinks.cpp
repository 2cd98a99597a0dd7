#include "views/desktop_main/box/models/box_data_sinks.h"

#include "common/debug_log.h"
#include "lib_data/box_sync/box_sync_session.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "library_statusManager/korv_interface_provider.h"
#include "views/desktop_main/box/models/box_pool_sync.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "views/desktop_main/box/models/box_response_drafts.h"

namespace bs = korv::box_sync;
using bubbles::box::BoxLookupAnswer;

namespace box_data_sinks_detail {

QString signedInUser() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

bool nobodySignedIn(const QString& user) { return user.isEmpty() || user == QLatin1String("0"); }

QCoro::Task<void> allGroupsPass(QString description, bool isLoginTime) {
    const QString user = signedInUser();
    if (nobodySignedIn(user)) co_return;
    BoxPoolSyncOptions options;
    options.description = description;
    options.isLoginTime = isLoginTime;
    options.showProgressLabels = false;
    options.backgroundAllScope = true;
    const auto started = korv::steadyNow();
    const QList<BoxMain> boxes = co_await BoxPoolSync::instance().updateBoxPool(QString(), user, options);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(korv::steadyNow() - started).count();
    qaivDebugPrint(QStringLiteral("박스풀 서버 동기화 완료 %1ms (%2, %3건)").arg(ms).arg(description).arg(boxes.size()));
    if (signedInUser() == user) KORV_INTERFACE_PROVIDER::instance().notifyListeners();
}

// Boxes a lookup brought, kept until the bubble adds them to the pool;
// process-wide, so that no lookup resumes into a sink that is gone.
QHash<QString, BoxMain>& lookedBoxes() {
    static QHash<QString, BoxMain> looked;
    return looked;
}

BoxLookupAnswer answerOf(const std::optional<QList<BoxMain>>& found, QHash<QString, BoxMain>* looked) {
    BoxLookupAnswer answer;
    if (!found) return answer;
    if (HttpBoxHelper::boxGoneFromLookup(found)) {
        answer.outcome = BoxLookupAnswer::Outcome::gone;
        return answer;
    }
    const BoxMain& box = found->first();
    if (looked) looked->insert(box.boxcode, box);
    answer.outcome = BoxLookupAnswer::Outcome::live;
    answer.box = box.toFacts();
    return answer;
}

QList<BoxResponseFacts> factsOf(const QList<BoxResponsePtr>& responses) {
    QList<BoxResponseFacts> out;
    for (const BoxResponsePtr& r : responses) out << r->toFacts();
    return out;
}

}  // namespace box_data_sinks_detail

using namespace box_data_sinks_detail;

// ---- box signals

QCoro::Task<void> BoxPoolSignalSink::refreshBoxGroupAfterSignal(QString groupCode, BoxSignalScope scope) {
    BoxPoolSyncOptions options;
    options.description = QStringLiteral("BOXMESSAGE refetch");
    options.afterCurrentRun = true;
    const bs::BoxSyncSession session{scope.userCode, scope.epoch};
    co_await BoxPoolSync::instance().updateBoxPoolWithResult(groupCode, scope.userCode, session, options);
}

QCoro::Task<void> BoxPoolSignalSink::updateBoxPoolAllGroups(QString userCode, QString reason, BoxSignalScope scope) {
    BoxPoolSyncOptions options;
    options.description = reason;
    options.afterCurrentRun = true;
    const bs::BoxSyncSession session{scope.userCode, scope.epoch};
    co_await BoxPoolSync::instance().updateBoxPoolWithResult(QString(), userCode, session, options);
}

// ---- reconnect

QCoro::Task<void> BoxSessionSink::syncBoxesAfterReconnect() {
    if (KORV_INTERFACE_PROVIDER::instance().isFlushingLocalData()) co_return;
    // One run per user and epoch at a time (a run in flight is joined by the
    // pass itself), and at least 10 s between the starts of two.
    static QHash<QString, korv::SteadyPoint> lastRun;
    const QString key = signedInUser() + u'@' + QString::number(bs::localDataEpoch());
    const auto last = lastRun.constFind(key);
    const korv::SteadyPoint now = korv::steadyNow();
    if (last != lastRun.constEnd() && now - *last < std::chrono::seconds(10)) {
        if (BoxPoolSync::instance().boxPoolRunsInFlight(signedInUser(), bs::localDataEpoch()) == nullptr) co_return;
    }
    lastRun.insert(key, now);
    co_await allGroupsPass(QStringLiteral("boxPool/reconnect"), false);
}

// ---- the box bubble

QList<BoxFacts> BoxBubblePoolSink::pooledBoxes(const QString& boxcode) {
    QList<BoxFacts> out;
    if (const BoxPtr box = BoxPools::instance().box(boxcode)) out << box->toFacts();
    return out;
}

QList<BoxResponseFacts> BoxBubblePoolSink::pooledResponses(const QString& boxcode, const QString& usercode) {
    QList<BoxResponseFacts> out;
    for (const BoxResponsePtr& r : BoxPools::instance().responsesOfBox(boxcode)) {
        if (usercode.isEmpty() || r->usercode == usercode) out << r->toFacts();
    }
    return out;
}

std::optional<BoxFacts> BoxBubblePoolSink::copiedParent(const BoxResponseFacts& response) {
    const BoxResponsePtr pooled = BoxPools::instance().response(response.boxcode, response.rescode);
    if (!pooled) return std::nullopt;
    const BoxPtr copy = pooled->getCopiedParent();
    if (!copy) return std::nullopt;
    return copy->toFacts();
}

void BoxBubblePoolSink::addToPool(const BoxFacts& box) {
    QHash<QString, BoxMain>& looked = lookedBoxes();
    const auto it = looked.constFind(box.boxcode);
    if (it == looked.constEnd()) return;
    BoxPools::instance().addUserBoxPool(*it);
    looked.erase(it);
}

void BoxBubblePoolSink::addResponsesToPool(const QList<BoxResponseFacts>& responses) {
    // The facts come from the pool or from fetchResponses, which pooled them already.
    Q_UNUSED(responses);
}

std::optional<BoxApprovalFacts> BoxBubblePoolSink::approvalInfo(const BoxFacts& box) {
    const BoxPtr pooled = BoxPools::instance().box(box.boxcode);
    if (!pooled) return box.approvalInfo;
    pooled->approval_info();
    return pooled->toFacts().approvalInfo;
}

QCoro::Task<BoxLookupAnswer> BoxBubblePoolSink::fetchBox(QString boxcode, QString groupcode, QString senderUsercode,
                                                         bool background) {
    HttpBoxHelper helper;
    const korv::TaskContext context;
    std::optional<QList<BoxMain>> found;
    try {
        found = co_await helper.getBoxByCodeInBackground(boxcode, groupcode, senderUsercode, background, context);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("말풍선 박스 조회 실패(아직 모름) box=") + boxcode + QStringLiteral(": ") +
                     QString::fromUtf8(e.what()));
    }
    co_return answerOf(found, &lookedBoxes());
}

QCoro::Task<BoxLookupAnswer> BoxBubblePoolSink::lookupBeforeOpen(QString boxcode, QString groupcode,
                                                                 QString senderUsercode) {
    HttpBoxHelper helper;
    const korv::TaskContext context;
    const BoxLookupResult r = co_await helper._getBoxByCodeAnswered(boxcode, groupcode, senderUsercode, context);
    if (!r.ok()) co_return BoxLookupAnswer{};
    const std::optional<QList<BoxMain>> found = r.value;
    co_return answerOf(found, &lookedBoxes());
}

QCoro::Task<QList<BoxResponseFacts>> BoxBubblePoolSink::refreshResponses(BoxFacts box, QString label,
                                                                         std::chrono::seconds maxAge, bool replaceAll) {
    const BoxPtr pooled = BoxPools::instance().box(box.boxcode);
    const bool fresh = BoxPoolSync::instance().isResponseFresh(box.boxcode, maxAge);
    if (!pooled || fresh) co_return factsOf(BoxPools::instance().responsesOfBox(box.boxcode));
    BoxPoolSync::ResponseSyncRequest request{pooled, replaceAll, label};
    QList<BoxPoolSync::ResponseSyncRequest> requests{request};
    const korv::TaskContext context;
    co_await BoxPoolSync::instance().dispatchBoxResponseSyncs(requests, context);
    co_return factsOf(pooled->responseList());
}

QCoro::Task<QList<BoxResponseFacts>> BoxBubblePoolSink::fetchResponses(BoxFacts box, QString label) {
    HttpBoxHelper helper;
    const korv::TaskContext context;
    const std::optional<korv::TimePoint> everything;
    const BoxResponsesResult r =
        co_await helper.getBoxResponsesResult(box.boxcode, box.groupcode, box.usercode, everything, label, context);
    if (!r.ok()) co_return QList<BoxResponseFacts>{};
    BoxPools::instance().mergeResponses(r.value);
    QList<BoxResponseFacts> out;
    for (const BoxUserResponse& row : r.value) out << row.toFacts();
    co_return out;
}

QCoro::Task<QList<BoxFacts>> BoxBubblePoolSink::updateBoxPool(QString groupcode, QString usercode) {
    const BoxPoolSyncOptions options;
    const QList<BoxMain> boxes = co_await BoxPoolSync::instance().updateBoxPool(groupcode, usercode, options);
    QList<BoxFacts> out;
    for (const BoxMain& b : boxes) out << b.toFacts();
    co_return out;
}

// ---- session steps

void installBoxSessionSteps(KORV_INTERFACE_PROVIDER& session) {
    if (!session.isSubWindow()) BoxPoolSync::instance().watchLineRecovery();
    session.coldStartHooks.restoreBoxPoolFromLocal = []() -> QCoro::Task<std::pair<int, int>> {
        co_await model_box_main::initBoxPoolFromLocalDB();
        const BoxPools& pools = BoxPools::instance();
        co_return std::make_pair(static_cast<int>(pools.userBoxPool().size()),
                                 static_cast<int>(pools.userRCVBoxPool().size()));
    };
    session.coldStartHooks.startLoginBoxPass = [](bool isLoginTime) {
        return allGroupsPass(QStringLiteral("boxPool/login"), isLoginTime);
    };
    session.coldStartHooks.startPhaseBBoxPass = []() { return allGroupsPass(QStringLiteral("boxPool/phaseB"), false); };
    session.coldStartHooks.markFullBoxSyncOwed = []() {
        return BoxPoolSync::instance().markFullBoxSyncOwed(signedInUser());
    };
    session.addFlushStep(KORV_INTERFACE_PROVIDER::FlushStage::featureStores, QStringLiteral("box pools"),
                         []() -> QCoro::Task<void> {
                             BoxPoolSync::instance().resetForLogout();
                             PendingAttachments::clear();
                             co_await BoxResponseDraftStore::clearAll();
                         });
}

void uninstallBoxSessionSteps(KORV_INTERFACE_PROVIDER& session) {
    session.coldStartHooks.restoreBoxPoolFromLocal = {};
    session.coldStartHooks.startLoginBoxPass = {};
    session.coldStartHooks.startPhaseBBoxPass = {};
    session.coldStartHooks.markFullBoxSyncOwed = {};
}
