#pragma once
// Changes of one member's answer on the server, field by field: its status
// (queued per answer so that "READ", "WORKING", "DONE" reach the server in
// call order), its sketches, the checker's comment, a whole answer-set save
// and a further answer request. A change is applied to the local record only
// after the server's answer proves it, and only then announced with a box
// task signal. Withdrawn answers are refused before and after the request.
#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "platform/async.h"
#include "services/room_analytics/box_response_results.h"
#include "views/desktop_main/box/models/box_main.h"

namespace box_response_writes {

// Runs writes under one key one at a time in call order; a failing write
// does not stop the next; other keys run independently. Process-wide.
class ResponseStatusWriteQueue {
public:
    using Write = std::function<QCoro::Task<ResponseStatusWriteResult>()>;

    static ResponseStatusWriteQueue& instance();
    // The write's own result (or error), once every earlier write under the
    // key has finished.
    QCoro::Task<ResponseStatusWriteResult> run(QString key, Write write);
    // Whether writes are in flight under the key.
    bool busy(const QString& key) const { return _tails.contains(key); }

private:
    QHash<QString, korv::SignalPtr> _tails;
};

// group:box:response
QString queueKey(const BoxUserResponse& response);

// True only for an object (or the first of a two-element list) that is not
// refused and whose "result"."affectedRows" is a number above 0.
bool responseWriteConfirmed(const std::optional<korv::Json>& answer);
ResponseStatusWriteResult responseStatusWriteResult(const std::optional<korv::Json>& answer);
// The refusal's "reason" (or "UNKNOWN"); none for an answer that is no refusal.
std::optional<QString> blockedReason(const std::optional<korv::Json>& answer);

// One field of the responses on the server; the decoded answer, or none
// when the server did not answer 200 or the request failed.
QCoro::Task<std::optional<korv::Json>> updateUserBoxResponses(QList<BoxUserResponse> responses, QString field,
                                                              QString value);

// Queued per response; see ResponseStatusWriteResult for what each outcome
// did locally.
QCoro::Task<ResponseStatusWriteResult> updateStatusCode(BoxResponsePtr response, QString status);

// After a submission the server's date is the truth: the old one becomes a
// floor and the local date is cleared until a confirmed row brings it back.
void markSubmissionDatePending(BoxUserResponse& response);
bool applySubmissionDateFrom(BoxUserResponse& response, const BoxUserResponse& row, bool fromConfirmedRefresh = false);
// Fetches the member's rows changed since `since` and takes the first
// acceptable submission date, unless a later status write started meanwhile.
// Never fails.
QCoro::Task<void> refreshSubmissionDate(BoxResponsePtr response, int generation, korv::TimePoint since);

// Content of the login user's own answer saved: it is being written now.
void promoteStatusAfterContentSave(BoxResponsePtr response, bool hasContent);

// None on success; "CANCELLED", "UNCONFIRMED" or the server's refusal reason.
// The record's sketch list is the caller's: it is not changed here.
QCoro::Task<std::optional<QString>> updateSketch(BoxResponsePtr response, korv::Json entries);
// Also "CLOSED" past the deadline; a failed save puts the entries back.
QCoro::Task<std::optional<QString>> deleteSketchByFilename(BoxResponsePtr response, QString fileName,
                                                           QString userCode);

// A further answer request for a member; the server's answer object or none.
QCoro::Task<std::optional<korv::Json>> addBoxResponse(QString groupCode, QString boxCode, QString userCode,
                                                      bool forceAdd = false);
// The answer entries saved as the response's answer set.
QCoro::Task<ResponseContentSaveResult> saveBoxResponseResult(BoxResponsePtr response, korv::Json entries);

}  // namespace box_response_writes
