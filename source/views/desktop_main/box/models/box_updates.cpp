#include "views/desktop_main/box/models/box_updates.h"

#include "common/debug_log.h"
#include "lib_data/box_sync/response_cancellation_ledger.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/transfer_helper_box.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "models/user.h"
#include "views/desktop_main/box/models/box_pool_sync.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "views/desktop_main/box/models/box_response_writes.h"

namespace jr = korv::json;
using korv::Json;

namespace box_updates {

SignalSender& signalSender() {
    static SignalSender sender = [](QStringList recipients, Json data) -> QCoro::Task<void> {
        const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        const QString task = QStringLiteral("BOXMESSAGE");
        co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal(me, recipients, data, task);
    };
    return sender;
}

QStringList receiversPlusOwner(const BoxMain& box) {
    QStringList out = box.receivers.userCodeList;
    if (!out.contains(box.usercode)) out << box.usercode;
    return out;
}

Json signalData(const BoxMain& box, const char* method) {
    Json data = Json::object();
    data["method"] = method;
    data["boxcode"] = jr::utf8(box.boxcode);
    data["groupcode"] = jr::utf8(box.groupcode);
    return data;
}

namespace {

QCoro::Task<void> send(QStringList recipients, Json data) {
    try {
        co_await signalSender()(recipients, data);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("박스 변경 신호 전송 실패: ") + QString::fromUtf8(e.what()));
    }
}

// One field through updateBox; the answer decides whether anything changes.
QCoro::Task<bool> serverTook(BoxPtr box, QString field, QString value) {
    QList<BoxMain> boxes{*box};
    const std::optional<Json> answer = co_await updateBox(boxes, field, value);
    co_return answer.has_value();
}

QString canvasHash(const BoxMain& box) { return box.canvas ? jr::stringMember(*box.canvas, "hashcode") : QString(); }

// The cached background file goes with the last live box that shows it.
void evictUnsharedCanvas(const BoxMain& box) {
    const QString hash = canvasHash(box);
    if (hash.isEmpty()) return;
    for (const BoxPtr& other : BoxPools::instance().userBoxPool()) {
        if (other->boxcode != box.boxcode && other->del_yn != QLatin1String("Y") && canvasHash(*other) == hash) return;
    }
    korv::runDetached(transfer_helper::evictBoxCanvasCache(hash), "evict box canvas");
}

}  // namespace

QCoro::Task<std::optional<Json>> updateBox(QList<BoxMain> boxes, QString field, QString value) {
    HttpBoxHelper helper;
    std::optional<Json> answer;
    try {
        answer = co_await helper.updateBox(boxes, field, value);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("updateBox 실패(") + field + QStringLiteral("): ") + QString::fromUtf8(e.what()));
    }
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const BoxPoolSyncOptions options;
    co_await BoxPoolSync::instance().updateBoxPool(me.groupCode, me.userCode, options);
    co_return answer;
}

QCoro::Task<bool> updateStatusCode(BoxPtr box, QString status) {
    if (status == QLatin1String("LOCKED") && box->type.contains(QLatin1String("FORM_BOXMESSAGE"))) co_return false;
    if (box->isSubmissionDeadlineElapsed()) co_return false;
    const QString field = QStringLiteral("status");
    if (!co_await serverTook(box, field, status)) co_return false;
    box->status = status;
    box->clearApprovalInfo();
    Json data = signalData(*box, "STATUS");
    data["status"] = jr::utf8(status);
    co_await send(receiversPlusOwner(*box), data);
    co_return true;
}

QCoro::Task<bool> updateProperties(BoxPtr box, QString properties) {
    if (box->isSubmissionDeadlineElapsed()) co_return false;
    const QString field = QStringLiteral("properties");
    if (!co_await serverTook(box, field, properties)) co_return false;
    Json data = signalData(*box, "PROPERTIES");
    data["options"] = Json(jr::utf8(properties)).dump();
    co_await send(receiversPlusOwner(*box), data);
    co_return true;
}

QCoro::Task<bool> updateApprovalProperties(BoxPtr box, QString properties) {
    if (box->isSubmissionDeadlineElapsed()) co_return false;
    const QString field = QStringLiteral("properties");
    if (!co_await serverTook(box, field, properties)) co_return false;
    QStringList recipients = receiversPlusOwner(*box);
    for (const QStringList* line : {&box->approvalSequence, &box->forwardSequence}) {
        for (const QString& code : *line) {
            if (code != QLatin1String("UNDEFINED") && !recipients.contains(code)) recipients << code;
        }
    }
    Json data = signalData(*box, "PROPERTIES");
    data["options"] = Json(jr::utf8(properties)).dump();
    co_await send(recipients, data);
    co_return true;
}

QCoro::Task<bool> updateDel_yn(BoxPtr box) {
    const QString field = QStringLiteral("del_yn");
    const QString deleted = QStringLiteral("Y");
    if (!co_await serverTook(box, field, deleted)) co_return false;
    box->del_yn = deleted;
    evictUnsharedCanvas(*box);
    Json data = signalData(*box, "DEL_YN");
    data["del_yn"] = "Y";
    co_await send(receiversPlusOwner(*box), data);
    co_return true;
}

QCoro::Task<bool> updateType(BoxPtr box, QString type) {
    if (box->isSubmissionDeadlineElapsed()) co_return false;
    const QString field = QStringLiteral("type");
    if (!co_await serverTook(box, field, type)) co_return false;
    box->type = type;
    Json data = signalData(*box, "TYPE");
    data["type"] = jr::utf8(type);
    co_await send(receiversPlusOwner(*box), data);
    co_return true;
}

QCoro::Task<bool> updateTags(BoxPtr box, QStringList tags) {
    Json list = Json::array();
    for (const QString& t : tags) list.push_back(jr::utf8(t));
    const QString text = jr::qstr(list.dump());
    const QString field = QStringLiteral("tags");
    if (!co_await serverTook(box, field, text)) co_return false;
    box->tags = tags;
    box->moditydate = korv::nowMicros();
    Json data = signalData(*box, "TAGS");
    data["tags"] = jr::utf8(text);
    co_await send(receiversPlusOwner(*box), data);
    co_return true;
}

QCoro::Task<bool> updateDescription(BoxPtr box, QString description) {
    const QString field = QStringLiteral("description");
    if (!co_await serverTook(box, field, description)) co_return false;
    box->desc = description;
    box->moditydate = korv::nowMicros();
    Json data = signalData(*box, "DESCRIPTION");
    data["description"] = jr::utf8(description);
    co_await send(receiversPlusOwner(*box), data);
    co_return true;
}

QCoro::Task<bool> updateTitle(BoxPtr box, QString title) {
    const QString field = QStringLiteral("title");
    if (!co_await serverTook(box, field, title)) co_return false;
    box->title = title;
    box->moditydate = korv::nowMicros();
    Json data = signalData(*box, "TITLE");
    data["title"] = jr::utf8(title);
    co_await send(receiversPlusOwner(*box), data);
    co_return true;
}

QCoro::Task<bool> updateNotifyOnResponse(BoxPtr box, bool notify) {
    if (box->isSubmissionDeadlineElapsed()) co_return false;
    HttpBoxHelper helper;
    const std::optional<Json> answer = co_await helper.setBoxNotify(box->boxcode, box->usercode, notify);
    if (!answer) co_return false;
    box->notifyOnResponse = notify;
    Json data = signalData(*box, "NOTIFY");
    data["notify"] = notify ? "Y" : "N";
    const QStringList owner{box->usercode};
    co_await send(owner, data);
    co_return true;
}

QCoro::Task<BoxDeadlineResult> updateSubmissionDeadline(BoxPtr box, std::optional<korv::TimePoint> deadline) {
    if (box->isFormBox()) {
        BoxDeadlineResult refused;
        refused.reason = QStringLiteral("invalid_request");
        co_return refused;
    }
    HttpBoxHelper helper;
    const BoxDeadlineResult result = co_await helper.setBoxDeadline(box->boxcode, box->groupcode, deadline);
    if (result.success) box->storedScheduledCloseDate = result.deadline;
    co_return result;
}

QCoro::Task<std::optional<Json>> saveBoxDocument(BoxPtr box, std::optional<QStringList> attachedHashes) {
    HttpBoxHelper helper;
    const std::optional<Json> saved = co_await helper.saveBox(*box, attachedHashes);
    if (!saved) co_return std::nullopt;
    Json data = signalData(*box, "STATUS");
    data["status"] = box->status ? Json(jr::utf8(*box->status)) : Json();
    co_await send(receiversPlusOwner(*box), data);
    co_return saved;
}

QCoro::Task<bool> unshareToPrivate(BoxPtr box) {
    HttpBoxHelper helper;
    const std::optional<Json> answer = co_await helper.unshareBox(box->boxcode, box->usercode);
    if (!answer) co_return false;
    BoxPools::instance().removeBox(box->boxcode);
    Json data = signalData(*box, "DEL_YN");
    data["del_yn"] = "Y";
    data["broadcastGroup"] = true;
    try {
        const QStringList nobody;
        co_await signalSender()(nobody, data);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("unshareToPrivate 브로드캐스트 실패(무시): ") + QString::fromUtf8(e.what()));
    }
    BoxPoolSyncOptions options;
    options.description = QStringLiteral("unshareToPrivate");
    co_await BoxPoolSync::instance().updateBoxPool(box->groupcode, box->usercode, options);
    co_return true;
}

QCoro::Task<std::optional<Json>> sendBoxMessage(BoxPtr box, bool sendChat, std::optional<QStringList> targetRoomCodes,
                                                SetBoxMessageOptions options) {
    HttpBoxHelper helper;
    const bool withForm = options.boxFormData.has_value();
    const std::optional<Json> sent = co_await helper.setBoxMessage(*box, sendChat, targetRoomCodes, options);
    if (!sent || sendChat) co_return sent;
    Json data = signalData(*box, "NEW_BOXMESSAGE");
    const Json* code = jr::member(*sent, "code");
    if (code) data["boxcode"] = jr::utf8(jr::textForm(*code));
    data["status"] = box->status ? Json(jr::utf8(*box->status)) : Json();
    try {
        co_await signalSender()(receiversPlusOwner(*box), data);
    } catch (const std::exception& e) {
        if (!withForm) throw;
        qaivDebugBOX(QStringLiteral("[박스폼] 저장 완료 후 변경 신호 전송 실패"));
    }
    co_return sent;
}

void duplicate(const BoxMain& box) {
    try {
        auto copy = std::make_shared<BoxMain>(BoxMain::fromJson(box.duplicateJson()));
        const std::optional<QStringList> noHashes;
        korv::runDetached(
            [](BoxPtr b, std::optional<QStringList> hashes) -> QCoro::Task<void> {
                co_await saveBoxDocument(b, hashes);
            }(copy, noHashes),
            "duplicate box");
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("박스 사본 만들기 실패: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> updateTComment(BoxResponsePtr response, QString text) {
    const BoxPtr parent = response->getParent();
    if (parent && parent->isSubmissionDeadlineElapsed()) co_return false;
    if (korv::box_sync::ResponseCancellationLedger::instance().contains(response->boxcode, response->groupcode, response->rescode)) {
        co_return false;
    }
    qaivDebugBOX(QStringLiteral("updateTComment()"));
    HttpBoxHelper helper;
    const QList<BoxUserResponse> rows{*response};
    const QString field = QStringLiteral("tcomment");
    std::optional<Json> answer;
    try {
        answer = co_await helper.updateUserBoxResponses(rows, field, text);
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("updateTComment 실패: ") + QString::fromUtf8(e.what()));
    }
    // A comment the server refused or never answered is not shown as set.
    if (!answer || box_response_writes::blockedReason(answer)) co_return false;
    box_response_writes::promoteStatusAfterContentSave(response, !text.trimmed().isEmpty());
    response->tcomment = text;
    qaivDebugBOX(QStringLiteral("updateTComment 끝!"));
    co_return true;
}

}  // namespace box_updates
