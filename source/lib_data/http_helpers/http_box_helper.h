#pragma once
// The box REST client: the cursor reads of the box pool sync (one post road
// with a total cap during the login sync and a stall policy otherwise), box
// lookups, sending and saving boxes, field and response updates, response
// saves with a classified result, deliveries, cancellations, deadlines and
// approval decisions.
//
// Callers make one per use; the instance holds its route names and a request
// client over the general lane. A sync run's task context (total cap, fetch
// activity and tally, sync scope, automatic-read gate, background work) is
// passed down explicitly. The reads carry a korv::rest::Status beside their
// rows: only an ok read may confirm a cursor or stand for "nothing changed".
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/rest_result.h"
#include "platform/task_context.h"
#include "services/room_analytics/box_response_results.h"
#include "views/desktop_main/box/models/box_decisions.h"
#include "views/desktop_main/box/models/box_main.h"

template <class Row>
struct BoxFetchResult {
    korv::rest::Status status;
    QList<Row> rows;
    std::optional<korv::TimePoint> serverDate;

    bool ok() const { return status.isOk(); }
    // The transport found the device without a network.
    bool noNetwork() const { return status.offline(); }
};

using BoxResponsesResult = korv::rest::Result<QList<BoxUserResponse>>;
using BoxLookupResult = korv::rest::Result<QList<BoxMain>>;

class ResponseContentSaveResult {
public:
    std::optional<korv::Json> savedRecord;  // only with confirmed
    ResponseStatusWriteResult writeResult = ResponseStatusWriteResult::unconfirmed;

    static ResponseContentSaveResult fromHttp(int status, const std::optional<korv::Json>& decoded);
};

struct SetBoxMessageOptions {
    std::optional<QStringList> attachedHashes;
    std::optional<korv::Json> boxFormData;
    std::optional<QString> chatMessage;
    std::optional<QString> senderName;
    std::optional<QStringList> targetUserCodes;
};

class HttpBoxHelper {
public:
    HttpBoxHelper();

    QString domain() const { return korv::rest::domain(); }
    static const QStringList& routeNames();

    // ---- the box sync post
    // Runs the post through the task's automatic-read gate ("boxSignal/<kind>").
    QCoro::Task<korv::rest::Answer> _postBoxSync(QUrl url, korv::Json body, korv::box_sync::BoxFetchRequestKind kind,
                                                 bool perBoxResponses = false, korv::TaskContext context = {});
    QCoro::Task<korv::rest::Answer> _postBoxSyncNow(QUrl url, korv::Json body, korv::box_sync::BoxFetchRequestKind kind,
                                                    bool perBoxResponses, korv::TaskContext context);
    static bool boxSyncTotalCapActive(const korv::TaskContext& context);
    static korv::TaskContext withTotalCap(const korv::TaskContext& context, bool capped);
    template <class T>
    static QCoro::Task<T> runBoxSyncWithTotalCap(korv::TaskContext context,
                                                 std::function<QCoro::Task<T>(korv::TaskContext)> action) {
        co_return co_await action(withTotalCap(context, true));
    }
    template <class T>
    static QCoro::Task<T> runBoxSyncWithoutTotalCap(korv::TaskContext context,
                                                    std::function<QCoro::Task<T>(korv::TaskContext)> action) {
        co_return co_await action(withTotalCap(context, false));
    }

    // ---- cursor reads
    QCoro::Task<BoxFetchResult<BoxMain>> getBoxResult(QString groupCode, QString userCode,
                                                      std::optional<korv::TimePoint> cursor,
                                                      korv::TaskContext context = {});
    QCoro::Task<BoxFetchResult<BoxMain>> getPublicBoxOfGroupResult(QString groupCode, QString userCode,
                                                                   std::optional<korv::TimePoint> cursor,
                                                                   korv::TaskContext context = {});
    QCoro::Task<BoxFetchResult<BoxMain>> getPublicBoxOfGroupBulkResult(QStringList groupCodes, QString userCode,
                                                                       std::optional<korv::TimePoint> modifyDate,
                                                                       korv::TaskContext context = {});
    QCoro::Task<BoxFetchResult<BoxUserResponse>> getReceivedBoxesResult(QString groupCode, QString userCode,
                                                                        std::optional<korv::TimePoint> cursor,
                                                                        korv::TaskContext context = {});
    QCoro::Task<BoxFetchResult<BoxUserResponse>> getMyBoxAllResponsesResult(QString groupCode, QString userCode,
                                                                            std::optional<korv::TimePoint> cursor,
                                                                            korv::TaskContext context = {});
    QCoro::Task<QList<BoxMain>> getBox(QString groupCode, QString userCode, std::optional<korv::TimePoint> cursor);
    QCoro::Task<QList<BoxMain>> getPublicBoxOfGroup(QString groupCode, QString userCode,
                                                    std::optional<korv::TimePoint> cursor);
    QCoro::Task<QList<BoxMain>> getPublicBoxOfGroupBulk(QStringList groupCodes, QString userCode);
    QCoro::Task<QList<BoxUserResponse>> getReceivedBoxes(QString groupCode, QString userCode,
                                                         std::optional<korv::TimePoint> cursor);

    // ---- responses of one box and lookups
    QCoro::Task<BoxResponsesResult> getBoxResponsesResult(QString boxCode, QString groupCode, QString userCode,
                                                          std::optional<korv::TimePoint> cursor, QString description,
                                                          korv::TaskContext context = {});
    QCoro::Task<BoxLookupResult> _getBoxByCodeAnswered(QString boxCode, QString groupCode, QString userCode,
                                                       korv::TaskContext context = {});
    QCoro::Task<QList<BoxMain>> getBoxByCode(QString boxCode, QString groupCode, QString userCode,
                                             korv::TaskContext context = {});
    // The boxes when the server answered; none when it is unknown (never "gone").
    QCoro::Task<std::optional<QList<BoxMain>>> getBoxByCodeOrUnknown(QString boxCode, QString groupCode,
                                                                     QString userCode, korv::TaskContext context = {});
    static bool boxGoneFromLookup(const std::optional<QList<BoxMain>>& result);
    // Shared per (user, epoch, room group/box code) with concurrent lookups.
    QCoro::Task<std::optional<QList<BoxMain>>> getBoxByCodeInBackground(QString boxCode, QString roomGroupCode,
                                                                        QString userCode, bool background = true,
                                                                        korv::TaskContext context = {});

    // ---- sending and saving boxes
    QCoro::Task<std::optional<korv::Json>> setBoxMessage(BoxMain box, bool sendChat,
                                                         std::optional<QStringList> targetRoomCodes,
                                                         SetBoxMessageOptions options = {});
    QCoro::Task<std::optional<korv::Json>> saveBox(BoxMain box, std::optional<QStringList> attachedHashes = std::nullopt);

    // ---- changes of boxes and responses
    QCoro::Task<std::optional<korv::Json>> updateBox(QList<BoxMain> boxes, QString key, QString value);
    QCoro::Task<std::optional<korv::Json>> updateUserBoxResponses(QList<BoxUserResponse> responses, QString key,
                                                                  QString value);
    QCoro::Task<ResponseContentSaveResult> saveBoxResponseResult(BoxUserResponse response,
                                                                 std::optional<QStringList> attachedHashes,
                                                                 bool forceAdd = false);
    QCoro::Task<std::optional<korv::Json>> saveBoxResponse(BoxUserResponse response, bool forceAdd);
    QCoro::Task<std::optional<korv::Json>> deliverBoxMessage(QString boxCode, QString title, QString groupCode,
                                                             QString senderName, QStringList targetRoomCodes,
                                                             QStringList targetUserCodes, QString userCode);
    QCoro::Task<ResponseCancellationResult> cancelResponseRequest(QString boxCode, QString groupCode,
                                                                  QString responseCode, QString userCode);
    QCoro::Task<std::optional<korv::Json>> setBoxNotify(QString boxCode, QString userCode, bool notify);
    QCoro::Task<std::optional<korv::Json>> unshareBox(QString boxCode, QString userCode);
    QCoro::Task<BoxDeadlineResult> setBoxDeadline(QString boxCode, QString groupCode,
                                                  std::optional<korv::TimePoint> deadline);

    // ---- approval decisions (a success is applied to the box and responses)
    QCoro::Task<ApprovalDecisionResult> commitApprovalDecision(std::shared_ptr<BoxUserResponse> actor, bool approve,
                                                               std::shared_ptr<BoxMain> box, int expectedOrder,
                                                               std::optional<QString> nextUserCode,
                                                               std::shared_ptr<BoxUserResponse> owner,
                                                               std::optional<QString> signature);
    QCoro::Task<ApprovalDecisionResult> recoverApprovalDecision(std::shared_ptr<BoxMain> box,
                                                                std::shared_ptr<BoxUserResponse> owner);
    QCoro::Task<std::optional<qint64>> resumeApprovalDelivery(BoxMain box);

private:
    korv::rest::ClientPtr _client;
};
