#include "views/desktop_main/box/models/box_response_writes.h"

#include <exception>
#include <random>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/box_sync/response_cancellation_ledger.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "models/user.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "views/desktop_main/box/models/box_updates.h"

namespace jr = korv::json;
using korv::Json;
using WriteResult = ResponseStatusWriteResult;

namespace box_response_writes {

namespace {

const QString kDone = QStringLiteral("DONE");

bool withdrawn(const BoxUserResponse& r) {
    return korv::box_sync::ResponseCancellationLedger::instance().contains(r.boxcode, r.groupcode, r.rescode);
}

User me() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo(); }

// The first element of a two-element list, else the answer itself.
const Json* answerObject(const std::optional<Json>& answer) {
    if (!answer) return nullptr;
    const Json* head = &*answer;
    if (answer->is_array() && answer->size() == 2) head = &(*answer)[0];
    return head->is_object() ? head : nullptr;
}

bool refusal(const Json* object) { return object && jr::flag(jr::member(*object, "blocked")); }

QCoro::Task<void> announce(QStringList recipients, Json data) {
    try {
        co_await box_updates::signalSender()(recipients, data);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("박스 응답 신호 전송 실패: ") + QString::fromUtf8(e.what()));
    }
}

bool settledStatus(const QString& s) {
    return s == QLatin1String("DONE") || s == QLatin1String("APPROVED") || s == QLatin1String("REJECTED");
}

QCoro::Task<WriteResult> writeStatusCode(BoxResponsePtr response, QString status) {
    if (withdrawn(*response)) co_return WriteResult::cancelled;
    const LocalDataFence fence;
    const QList<BoxUserResponse> rows{*response};
    const QString field = QStringLiteral("status");
    const std::optional<Json> answer = co_await updateUserBoxResponses(rows, field, status);
    const WriteResult result = responseStatusWriteResult(answer);
    if (result != WriteResult::confirmed) co_return result;
    // The server changed; a withdrawal that came meanwhile keeps the local record as it was.
    if (withdrawn(*response)) co_return WriteResult::cancelled;
    if (fence.stale()) {
        qaivDebugBOX(QStringLiteral("응답 상태 변경: 로그아웃 뒤 도착, 반영 안 함"));
        co_return WriteResult::unconfirmed;
    }
    try {
        response->status = status;
        response->statusWriteGeneration += 1;
        if (status == kDone) {
            markSubmissionDatePending(*response);
            korv::runDetached(refreshSubmissionDate(response, response->statusWriteGeneration, response->moditydate),
                              "submission date refresh");
        }
        const BoxPtr parent = response->getParent();
        if (!parent) co_return WriteResult::confirmed;
        parent->clearApprovalInfo();
        const User user = me();
        Json data = Json::object();
        data["method"] = "STATUS";
        data["status"] = jr::utf8(status);
        co_await announce(box_updates::receiversPlusOwner(*parent), data);
        if (status == kDone) {
            Json submitted = Json::object();
            submitted["method"] = "RESPONSE_SUBMITTED";
            submitted["status"] = jr::utf8(status);
            submitted["boxcode"] = jr::utf8(parent->boxcode);
            submitted["boxowner"] = jr::utf8(parent->usercode);
            submitted["submitter"] = jr::utf8(response->usercode);
            submitted["submittername"] = jr::utf8(user.userName);
            submitted["boxtitle"] = jr::utf8(parent->title);
            submitted["groupcode"] = jr::utf8(parent->groupcode);
            submitted["responsecode"] = jr::utf8(response->rescode);
            const QStringList owner{parent->usercode};
            co_await announce(owner, submitted);
        }
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("응답 상태 변경 뒤처리 실패(서버 반영됨): ") + QString::fromUtf8(e.what()));
    }
    co_return WriteResult::confirmed;
}

}  // namespace

ResponseStatusWriteQueue& ResponseStatusWriteQueue::instance() {
    static ResponseStatusWriteQueue queue;
    return queue;
}

QCoro::Task<WriteResult> ResponseStatusWriteQueue::run(QString key, Write write) {
    const korv::SignalPtr previous = _tails.value(key);
    const korv::SignalPtr mine = korv::Signal::create();
    _tails.insert(key, mine);
    // Tails only ever complete, never fail: waiting cannot throw.
    if (previous) co_await previous->wait();
    std::exception_ptr error;
    WriteResult result = WriteResult::unconfirmed;
    try {
        result = co_await write();
    } catch (...) {
        error = std::current_exception();
    }
    if (_tails.value(key) == mine) _tails.remove(key);
    mine->complete(korv::Unit{});
    if (error) std::rethrow_exception(error);
    co_return result;
}

QString queueKey(const BoxUserResponse& r) { return r.groupcode + QLatin1Char(':') + r.boxcode + QLatin1Char(':') + r.rescode; }

bool responseWriteConfirmed(const std::optional<Json>& answer) {
    const Json* object = answerObject(answer);
    if (!object || refusal(object)) return false;
    const Json* result = jr::member(*object, "result");
    if (!result || !result->is_object()) return false;
    const Json* rows = jr::member(*result, "affectedRows");
    return rows && rows->is_number() && rows->get<double>() > 0;
}

WriteResult responseStatusWriteResult(const std::optional<Json>& answer) {
    if (responseWriteConfirmed(answer)) return WriteResult::confirmed;
    const Json* object = answerObject(answer);
    if (!refusal(object)) return WriteResult::unconfirmed;
    return jr::stringMember(*object, "subreason") == QLatin1String("DEADLINE") ? WriteResult::deadlineElapsed
                                                                               : WriteResult::blocked;
}

std::optional<QString> blockedReason(const std::optional<Json>& answer) {
    if (!answer) return std::nullopt;
    const Json* object = nullptr;
    if (answer->is_array() && !answer->empty()) object = &(*answer)[0];
    if (answer->is_object()) object = &*answer;
    if (!object || !object->is_object() || !refusal(object)) return std::nullopt;
    const Json* reason = jr::member(*object, "reason");
    return jr::isNone(reason) ? QStringLiteral("UNKNOWN") : jr::textForm(*reason);
}

QCoro::Task<std::optional<Json>> updateUserBoxResponses(QList<BoxUserResponse> responses, QString field, QString value) {
    HttpBoxHelper helper;
    std::optional<Json> answer;
    try {
        answer = co_await helper.updateUserBoxResponses(responses, field, value);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("updateUserBoxResponses 실패(") + field + QStringLiteral("): ") +
                     QString::fromUtf8(e.what()));
    }
    co_return answer;
}

QCoro::Task<WriteResult> updateStatusCode(BoxResponsePtr response, QString status) {
    ResponseStatusWriteQueue::Write write = [response, status]() { return writeStatusCode(response, status); };
    const QString key = queueKey(*response);
    co_return co_await ResponseStatusWriteQueue::instance().run(key, write);
}

void markSubmissionDatePending(BoxUserResponse& r) {
    if (r.responsedate) {
        if (!r.submissionDateFloor || *r.responsedate > *r.submissionDateFloor) r.submissionDateFloor = r.responsedate;
    }
    r.responsedate.reset();
}

bool applySubmissionDateFrom(BoxUserResponse& r, const BoxUserResponse& row, bool fromConfirmedRefresh) {
    if (row.boxcode != r.boxcode || row.groupcode != r.groupcode || row.rescode != r.rescode || row.usercode != r.usercode) {
        return false;
    }
    if (!settledStatus(r.status) || !settledStatus(row.status)) return false;
    if (!row.responsedate || row.responsedate == r.responsedate) return false;
    const korv::TimePoint date = *row.responsedate;
    if (r.submissionDateFloor) {
        const bool later = date > *r.submissionDateFloor;
        const bool sameMoment = fromConfirmedRefresh && date == *r.submissionDateFloor;
        if (!later && !sameMoment) return false;
    }
    if (r.responsedate && date < *r.responsedate) return false;
    r.responsedate = date;
    return true;
}

QCoro::Task<void> refreshSubmissionDate(BoxResponsePtr response, int generation, korv::TimePoint since) {
    try {
        const LocalDataFence fence;
        HttpBoxHelper helper;
        const std::optional<korv::TimePoint> cursor = since;
        const QString path = QStringLiteral("submission_date_confirm");
        const korv::TaskContext context;
        const BoxResponsesResult fetched = co_await helper.getBoxResponsesResult(
            response->boxcode, response->groupcode, response->usercode, cursor, path, context);
        if (!fetched.ok() || fence.stale()) co_return;
        // A later status write owns the date now.
        if (generation != response->statusWriteGeneration || withdrawn(*response)) co_return;
        for (const BoxUserResponse& row : fetched.value) {
            if (applySubmissionDateFrom(*response, row, true)) {
                KORV_INTERFACE_PROVIDER::instance().notifyListeners();
                co_return;
            }
        }
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("제출일 확인 실패(무시): ") + QString::fromUtf8(e.what()));
    }
}

void promoteStatusAfterContentSave(BoxResponsePtr response, bool hasContent) {
    if (!hasContent || response->usercode != me().userCode) return;
    if (response->status == QLatin1String("WORKING") || response->status == kDone) return;
    auto promote = [](BoxResponsePtr r) -> QCoro::Task<void> {
        const QString working = QStringLiteral("WORKING");
        co_await updateStatusCode(r, working);
    };
    korv::runDetached(promote(response), "status after content save");
}

QCoro::Task<std::optional<QString>> updateSketch(BoxResponsePtr response, Json entries) {
    const QString cancelled = QStringLiteral("CANCELLED");
    if (withdrawn(*response)) co_return cancelled;
    const QList<BoxUserResponse> rows{*response};
    const QString field = QStringLiteral("sketch");
    const QString text = jr::qstr(entries.dump());
    const std::optional<Json> answer = co_await updateUserBoxResponses(rows, field, text);
    if (std::optional<QString> reason = blockedReason(answer)) co_return reason;
    if (withdrawn(*response)) co_return cancelled;
    if (!responseWriteConfirmed(answer)) co_return QStringLiteral("UNCONFIRMED");
    promoteStatusAfterContentSave(response, !entries.empty());
    const BoxPtr parent = response->getParent();
    if (parent) {
        qaivDebugPrint(QStringLiteral("====>>> parentBox!.receivers ") + jr::qstr(parent->receivers.toJson().dump()));
        Json data = Json::object();
        data["method"] = "UPDATE";
        data["sketch"] = jr::utf8(text);
        co_await announce(box_updates::receiversPlusOwner(*parent), data);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> deleteSketchByFilename(BoxResponsePtr response, QString fileName, QString userCode) {
    const BoxPtr parent = response->getParent();
    if (parent && parent->isSubmissionDeadlineElapsed()) co_return QStringLiteral("CLOSED");
    const Json kept = response->sketch;
    const std::string name = jr::utf8(fileName);
    Json changed = Json::array();
    for (Json entry : response->sketch) {
        const Json* user = jr::member(entry, "usercode");
        Json* data = entry.is_object() && entry.contains("content_data") ? &entry["content_data"] : nullptr;
        if (user && jr::textForm(*user) == userCode && data && data->is_array()) {
            Json left = Json::array();
            for (const Json& element : *data) {
                const Json* file = jr::member(element, "filename");
                if (!(file && file->is_string() && file->get<std::string>() == name)) left.push_back(element);
            }
            *data = std::move(left);
        }
        const Json* after = jr::member(entry, "content_data");
        if (jr::isNone(after) || after->empty()) continue;
        changed.push_back(std::move(entry));
    }
    response->sketch = changed;
    const std::optional<QString> result = co_await updateSketch(response, changed);
    if (result) response->sketch = kept;
    co_return result;
}

QCoro::Task<std::optional<Json>> addBoxResponse(QString groupCode, QString boxCode, QString userCode, bool forceAdd) {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> fiveDigits(10000, 99999);
    const User user = me();
    const QString code = QStringLiteral("temporary_boxcode_") + QString::number(fiveDigits(generator));
    const BoxUserResponse slot = BoxUserResponse::reset(code, groupCode, user.userCode, userCode, boxCode);
    HttpBoxHelper helper;
    std::optional<Json> saved;
    try {
        saved = co_await helper.saveBoxResponse(slot, forceAdd);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("응답 요청 추가 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!saved) co_return std::nullopt;
    const BoxPtr parent = BoxPools::instance().box(boxCode);
    if (parent) {
        // A list of its own: the box's receivers stay as they are.
        QStringList recipients;
        auto add = [&recipients](const QString& c) {
            if (!c.isEmpty() && !recipients.contains(c)) recipients << c;
        };
        for (const QString& c : parent->receivers.userCodeList) add(c);
        add(parent->usercode);
        add(userCode);
        add(user.userCode);
        if (parent->hasApproval) {
            for (const QStringList* line : {&parent->approvalSequence, &parent->forwardSequence}) {
                for (const QString& c : *line) {
                    if (c != QLatin1String("UNDEFINED")) add(c);
                }
            }
        }
        Json data = box_updates::signalData(*parent, "STATUS");
        data["responscode"] = jr::utf8(jr::textForm(saved->value("code", Json())));
        data["status"] = parent->status ? Json(jr::utf8(*parent->status)) : Json();
        co_await announce(recipients, data);
    }
    co_return saved;
}

QCoro::Task<ResponseContentSaveResult> saveBoxResponseResult(BoxResponsePtr response, Json entries) {
    BoxUserResponse toSave = *response;
    toSave.response = entries;
    HttpBoxHelper helper;
    const std::optional<QStringList> noHashes;
    const ResponseContentSaveResult result = co_await helper.saveBoxResponseResult(toSave, noHashes);
    if (!result.savedRecord) co_return result;
    const BoxPtr parent = response->getParent();
    if (parent) {
        Json data = box_updates::signalData(*parent, "STATUS");
        data["responscode"] = jr::utf8(jr::textForm(result.savedRecord->value("code", Json())));
        data["status"] = parent->status ? Json(jr::utf8(*parent->status)) : Json();
        co_await announce(box_updates::receiversPlusOwner(*parent), data);
    }
    co_return result;
}

}  // namespace box_response_writes
