#pragma once
// A box and a recipient's response as the REST client reads and writes them.
// Only the fields and operations the box client uses are here so far; the
// box record grows here with the box data model.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/box_sync/box_fetch.h"
#include "platform/task_context.h"

// One recipient's answer to a box.
class BoxUserResponse {
public:
    QString rescode;
    QString boxcode;
    QString groupcode;
    QString sendercode;
    QString usercode;
    korv::Json response = korv::Json::array();  // the answered item values
    QString tcomment;
    QString status;
    QString del_yn = QStringLiteral("N");
    std::optional<korv::TimePoint> modifydate;

    // Throws korv::RecordParseError for a value that is not an object.
    static BoxUserResponse fromJson(const korv::Json& map);
    korv::Json toJson() const;

private:
    korv::Json _map = korv::Json::object();
};

class BoxMain {
public:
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
    std::optional<korv::TimePoint> storedScheduledCloseDate;
    QString del_yn = QStringLiteral("N");
    // The properties text as received (receivers and approval line).
    QString properties;
    QStringList receiverUserCodes;
    bool hasApproval = false;
    QStringList approvalSequence;
    std::optional<korv::Json> approval_info;
    QList<std::shared_ptr<BoxUserResponse>> responseList;

    // Throws korv::RecordParseError when "title" or "type" is missing or not
    // text, or a date is missing or unreadable.
    static BoxMain fromJson(const korv::Json& map);
    korv::Json toJson() const;

    bool isFormBox() const { return type.contains(QLatin1String("FORM")); }
    // The deadline; none for form types.
    std::optional<korv::TimePoint> scheduledCloseDate() const;

    // The box's responses: empty for a box whose type has no "MESSAGE"; from
    // the local response pool, or from the server when not useOnlyPool.
    QCoro::Task<QList<std::shared_ptr<BoxUserResponse>>> getResponses(QString desc, bool replaceAll = false,
                                                                      bool useOnlyPool = true);
};

// The box pools in the local database.
namespace model_box_main {
// Upserts the boxes into korv_boxpool (keyed by box code) unless a logout
// flush runs; answers whether the write went through.
QCoro::Task<bool> recordBox(QList<BoxMain> boxes);
// The same for responses into korv_boxresponsepool (keyed by response code).
QCoro::Task<bool> recordBoxResponse(QList<BoxUserResponse> responses);

// A session for the signed-in user and the current epoch (or the task's own
// scope while it still matches); none, noted as skipped under the label, when
// nobody is signed in, a logout flush runs or the task's scope is stale.
std::optional<korv::box_sync::BoxSyncSession> boxFetchStartScopeNow(const korv::TaskContext& context,
                                                                    const QString& label);
// Whether an answer fetched under the scope may still be applied.
bool boxFetchResultMayApplyNow(const korv::box_sync::BoxSyncSession& scope, const QString& label);
void noteBoxFetchSkipped(const QString& label);
}  // namespace model_box_main
