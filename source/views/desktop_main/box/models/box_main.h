#pragma once
// A box (a form or document sent within a group) and a member's response to
// it, as the client holds them: read from server answers and pool rows,
// written back to the local database, compared by the box rules.
#include <memory>
#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/box_sync/box_fetch.h"
#include "library_statusManager/box_recivers_object.h"
#include "models/box_status/box_status_facts.h"
#include "platform/task_context.h"

class BoxMain;

// The approval state of a box with an approval line.
class ApprovalInfo {
public:
    QStringList approval;
    QStringList forward;
    int approval_count = 0;
    int approval_order = 0;
    QString approval_status;
    std::optional<QString> approval_order_usercode;
    int requset_user_response = -1;
    int this_user_response = -1;
    QString this_user_response_status = QStringLiteral("UNDEFINED");
    bool isapprovaltarget = false;
    bool isforwardtarget = false;

    // Strict: any member of the wrong kind throws korv::RecordParseError.
    static ApprovalInfo fromJson(const korv::Json& map);
    korv::Json toJson() const;
    bool isApprovalFinished() const;
};

// One member's answer to a box.
class BoxUserResponse {
public:
    QString rescode;
    QString groupcode;
    QString sendercode;
    QString boxcode;
    QString usercode;
    korv::Json response = korv::Json::array();  // answer entries
    QString tcomment;
    korv::Json sketch = korv::Json::array();  // sketch entries
    QString status;
    korv::TimePoint insertdate{};
    korv::TimePoint moditydate{};
    std::optional<korv::TimePoint> responsedate;
    int statusWriteGeneration = 0;
    std::optional<korv::TimePoint> submissionDateFloor;
    QString del_yn = QStringLiteral("N");

    // Throws korv::RecordParseError when "status" is not text, a date is
    // missing or unreadable, or "response" is not a list of objects.
    static BoxUserResponse fromJson(const korv::Json& map);
    korv::Json toJson() const;
    static BoxUserResponse reset(const QString& rescode, const QString& groupcode, const QString& sendercode,
                                 const QString& usercode, const QString& boxcode);
    BoxUserResponse copyWith(std::optional<korv::Json> sketch = std::nullopt,
                             std::optional<QString> tComment = std::nullopt) const;
    // Merges a newer copy; the codes stay.
    void setData(const BoxUserResponse& newer);

    bool isTemporary() const { return rescode.contains(QLatin1String("temporary")); }
    bool hasWrittenContent() const;
    korv::Json getSketchData(int page) const;
    // The pooled box of this response (cached), or a private copy of it.
    std::shared_ptr<BoxMain> getParent();
    std::shared_ptr<BoxMain> getCopiedParent();

    BoxResponseFacts toFacts() const;

private:
    std::weak_ptr<BoxMain> _pooledParent;
    std::shared_ptr<BoxMain> _copiedParent;
};

using BoxResponsePtr = std::shared_ptr<BoxUserResponse>;

std::optional<BoxResponsePtr> selectPriorityResponse(const QList<BoxResponsePtr>& responses);
std::optional<korv::Json> responseEntryForContent(const BoxUserResponse* response, const korv::Json& content);
std::optional<korv::Json> responseValueForContent(const BoxUserResponse* response, const korv::Json& content);
bool hasRecentSubmit(const QList<BoxResponsePtr>& responses);
// An item with "bnecessity", except images that take no input.
bool boxHasDeadlineResponseItems(const korv::Json& contents);

class BoxMain {
public:
    std::optional<korv::Json> contentRequirements;  // "contentcompatibility" as received
    QString boxcode;
    QString groupcode;
    QString usercode;  // the owner
    QString type;
    QString title;
    QStringList tags;
    QString desc;
    korv::Json contents = korv::Json::array();
    korv::Json options = korv::Json::array();
    std::optional<korv::Json> canvas;
    std::optional<QString> status;
    korv::TimePoint insertdate{};
    korv::TimePoint moditydate{};
    std::optional<korv::TimePoint> lastResponseAt;
    std::optional<korv::TimePoint> storedScheduledCloseDate;
    QString del_yn = QStringLiteral("N");
    bool notifyOnResponse = false;
    BoxReciversObject receivers;
    bool hasApproval = false;
    QStringList approvalSequence;
    QStringList forwardSequence;

    // Throws korv::RecordParseError (see the reader's rules).
    static BoxMain fromJson(const korv::Json& map);
    korv::Json toJson() const;
    static BoxMain reset(const QString& groupcode, const QString& usercode);
    // Takes a newer copy's content; keeps codes, owner and responses.
    void setData(const BoxMain& newer);
    // One ordered key-value map for debug lines.
    QList<QList<std::pair<QString, QVariant>>> summery() const;
    // The JSON of a private copy as saved by duplicate(): a temporary code,
    // type "PRIVATE", no deadline and the title marked as a copy.
    korv::Json duplicateJson() const;

    // The receivers and the approval line as one JSON text.
    QString propertiesText() const;

    bool isFormBox() const { return type.contains(QLatin1String("FORM")); }
    // None for form types.
    std::optional<korv::TimePoint> scheduledCloseDate() const;

    // ---- rules (now: the process clock)
    bool isSubmissionDeadlineElapsed() const;
    bool isResponseLocked() const;
    bool canModifySubmission() const;
    bool canEditInputForm() const;
    bool isInformationalMessage() const;
    bool hasResponseInputItems() const;
    bool hasInputItems() const;
    bool canManageResponseLock() const;
    bool showResponseLock() const;
    bool isReceivedBox() const;

    // ---- responses
    const QList<BoxResponsePtr>& responseList() const { return _responseList; }
    // Stores the list and drops the cached approval information.
    void setResponseList(QList<BoxResponsePtr> list) const;
    QList<BoxResponsePtr> _refreshResponseListFromPool() const;
    std::optional<BoxResponsePtr> getResponseByresCode(const std::optional<QString>& code) const;
    QList<BoxResponsePtr> getResponsesByUserCode(const QString& code) const;
    int getResponseCountByUser(const QString& code) const;
    QString getStatusByUser(const QString& code) const;
    QString getStatus() const;

    // ---- approval information (cached until the box or its responses change)
    std::optional<ApprovalInfo> approval_info() const;
    std::optional<ApprovalInfo> getApprovalInfo() const;
    void clearApprovalInfo() const { _approvalInfo.reset(); }
    bool hasCachedApprovalInfo() const { return _approvalInfo.has_value(); }

    // The responses: empty for a type without "MESSAGE"; from the response
    // pool (useOnlyPool) or fetched from the server first.
    QCoro::Task<QList<BoxResponsePtr>> getResponses(QString desc, bool replaceAll = false, bool useOnlyPool = true);

    // What the box cards and the status rules read.
    BoxFacts toFacts() const;

private:
    mutable QList<BoxResponsePtr> _responseList;
    mutable std::optional<ApprovalInfo> _approvalInfo;
};

using BoxPtr = std::shared_ptr<BoxMain>;

// The box pools in the local database.
namespace model_box_main {
// Upserts the boxes into korv_boxpool (keyed by box code) unless a logout
// flush runs; a stale sync session throws. Answers whether the write went through.
QCoro::Task<bool> recordBox(QList<BoxMain> boxes, korv::TaskContext context = {});
// The same for responses into korv_boxresponsepool (keyed by response code).
QCoro::Task<bool> recordBoxResponse(QList<BoxUserResponse> responses, korv::TaskContext context = {});

// Fills empty pools from korv_boxpool and korv_boxresponsepool and hands
// message boxes without responses their pooled ones.
QCoro::Task<void> initBoxPoolFromLocalDB(korv::TaskContext context = {});

// A session for the signed-in user and the current epoch (or the task's own
// scope while it still matches); none, noted as skipped under the label, when
// nobody is signed in, a logout flush runs or the task's scope is stale.
std::optional<korv::box_sync::BoxSyncSession> boxFetchStartScopeNow(const korv::TaskContext& context,
                                                                    const QString& label);
// Whether an answer fetched under the scope may still be applied.
bool boxFetchResultMayApplyNow(const korv::box_sync::BoxSyncSession& scope, const QString& label);
void noteBoxFetchSkipped(const QString& label);
// False (logged) when the context's session went stale.
bool boxSyncStillValidQuietly(const korv::TaskContext& context);

// One line per path per 30 seconds; the next line counts the skips between.
class BoxFetchSkipLog {
public:
    std::optional<QString> note(const QString& path);

private:
    QMap<QString, korv::TimePoint> _lastLogged;
    QMap<QString, int> _suppressed;
};
}  // namespace model_box_main
