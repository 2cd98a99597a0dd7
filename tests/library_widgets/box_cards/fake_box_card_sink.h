#pragma once
// A box model for the box card tests: records every change it is asked for
// and answers as the test says.
#include <QStringList>

#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/box_cards/box_card_sink.h"

namespace box_card_test {

class FakeBoxCardSink : public BoxCardSink {
public:
    FakeBoxCardSink() { BoxCardSink::install(this); }
    ~FakeBoxCardSink() override { BoxCardSink::install(nullptr); }

    std::optional<BoxFacts> boxOfResponse(const BoxResponseFacts& response) override {
        if (pooledBox && pooledBox->boxcode == response.boxcode) return pooledBox;
        return std::nullopt;
    }
    QList<BoxResponseFacts> receivedResponses(const QString&, const QString&) override { return poolResponses; }
    std::optional<BoxApprovalFacts> recomputeApprovalInfo(BoxFacts& box) override {
        ++recomputes;
        return approval ? approval : box.approvalInfo;
    }
    QCoro::Task<QList<BoxResponseFacts>> getResponsesIfStale(BoxFacts box, QString reason, std::chrono::seconds) override {
        fetches << reason;
        if (failFetch) throw std::runtime_error("offline");
        co_return box.responseList;
    }
    QCoro::Task<bool> updateResponseStatus(BoxResponseFacts response, QString status) override {
        changes << QStringLiteral("response %1 %2").arg(response.rescode, status);
        co_return answer;
    }
    QCoro::Task<bool> updateStatusCode(BoxFacts box, QString status) override {
        changes << QStringLiteral("status %1").arg(status);
        co_return answer;
    }
    QCoro::Task<bool> updateType(BoxFacts box, QString type) override {
        changes << QStringLiteral("type %1").arg(type);
        co_return answer;
    }
    QCoro::Task<bool> updateDel_yn(BoxFacts box) override {
        changes << QStringLiteral("delete");
        co_return answer;
    }
    QCoro::Task<bool> unshareToPrivate(BoxFacts box) override {
        changes << QStringLiteral("unshare");
        co_return answer;
    }
    QCoro::Task<bool> duplicate(BoxFacts box) override {
        changes << QStringLiteral("duplicate");
        co_return answer;
    }
    QCoro::Task<bool> deliverBoxMessage(BoxFacts box, BoxShareTargets targets) override {
        changes << QStringLiteral("deliver %1/%2").arg(targets.roomCodes.join(','), targets.userCodes.join(','));
        co_return answer;
    }
    QCoro::Task<std::optional<BoxShareTargets>> pickShareTargets(QWidget*, BoxFacts) override { co_return shareTargets; }
    void notifyBoxListeners() override { ++notifications; }

    std::optional<BoxFacts> pooledBox;
    QList<BoxResponseFacts> poolResponses;
    std::optional<BoxApprovalFacts> approval;
    std::optional<BoxShareTargets> shareTargets;
    bool answer = true;
    bool failFetch = false;
    int recomputes = 0;
    int notifications = 0;
    QStringList fetches;
    QStringList changes;
};

inline void signInAs(const QString& code, const QString& userType = QStringLiteral("1")) {
    User me;
    me.userCode = code;
    me.groupCode = QStringLiteral("100");
    me.userType = userType;
    me.userName = QStringLiteral("Me");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
}

inline BoxResponseFacts response(const QString& user, const QString& status, const QString& rescode = QStringLiteral("r")) {
    BoxResponseFacts r;
    r.usercode = user;
    r.status = status;
    r.rescode = rescode;
    r.boxcode = QStringLiteral("b1");
    return r;
}

inline BoxFacts messageBox(const QString& owner, const QString& type = QStringLiteral("BOXMESSAGE")) {
    BoxFacts b;
    b.boxcode = QStringLiteral("b1");
    b.groupcode = QStringLiteral("100");
    b.usercode = owner;
    b.type = type;
    b.title = QStringLiteral("Field trip consent");
    b.tags = {QStringLiteral("trip")};
    b.contents = korv::Json::array({korv::Json{{"bnecessity", "Y"}, {"type", "text"}}});
    return b;
}

// An approval box of three steps, one decided, whose current approver is `current`.
inline BoxFacts approvalBox(const QString& owner, const QString& current) {
    BoxFacts b = messageBox(owner, QStringLiteral("FORM_BOXMESSAGE"));
    b.hasApproval = true;
    b.approvalSequence = {QStringLiteral("a1"), current, QStringLiteral("a3")};
    BoxApprovalFacts info;
    info.approval = b.approvalSequence;
    info.approval_count = 3;
    info.approval_order = 1;
    info.approval_status = QStringLiteral("WORKING");
    info.approval_order_usercode = current;
    info.isapprovaltarget = true;
    b.approvalInfo = info;
    return b;
}

}  // namespace box_card_test
