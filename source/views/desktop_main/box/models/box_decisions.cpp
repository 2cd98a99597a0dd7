#include "views/desktop_main/box/models/box_decisions.h"

#include <QSet>

#include "models/json_read.h"

namespace jr = korv::json;
using korv::Json;

namespace {

bool isPositiveDecimal(const QString& s) {
    if (s.isEmpty() || s[0] == QLatin1Char('0')) return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

QString textOf(const Json* v) { return jr::isNone(v) ? QString() : jr::textForm(*v); }

}  // namespace

ApprovalDecisionResult ApprovalDecisionResult::failure(const QString& reason) {
    ApprovalDecisionResult r;
    r.reason = reason;
    return r;
}

ApprovalDecisionResult ApprovalDecisionResult::parse(int status, const std::optional<Json>& decoded,
                                                     const QMap<QString, QString>& expectedResponses,
                                                     const QStringList& currentSequence) {
    if (status == 404 || status == 405 || status == 501) return failure(QStringLiteral("unsupported"));
    if (status == 401) return failure(QStringLiteral("auth_required"));
    if (!decoded || !decoded->is_object()) return failure(QStringLiteral("unconfirmed"));
    const Json& a = *decoded;
    const Json* saved = jr::member(a, "saved");
    if (status == 200 && saved && saved->is_boolean() && saved->get<bool>()) {
        const QString unconfirmed = QStringLiteral("unconfirmed");
        ApprovalDecisionResult r;
        const Json* st = jr::member(a, "status");
        if (st && !st->is_null() && !st->is_string()) return failure(unconfirmed);
        r.status = textOf(st);
        static const QStringList statuses{QStringLiteral("WORKING"), QStringLiteral("APPROVED"), QStringLiteral("REJECTED"),
                                          QStringLiteral("LOCKED"),  QStringLiteral("CLOSED"),   QStringLiteral("ACTIVE"),
                                          QString()};
        if (!statuses.contains(r.status)) return failure(unconfirmed);

        const Json* seq = jr::member(a, "sequence");
        if (!seq || !seq->is_array() || static_cast<qsizetype>(seq->size()) != currentSequence.size()) {
            return failure(unconfirmed);
        }
        for (qsizetype i = 0; i < currentSequence.size(); ++i) {
            const Json& e = (*seq)[static_cast<size_t>(i)];
            if (!e.is_string()) return failure(unconfirmed);
            const QString entry = QString::fromStdString(e.get<std::string>());
            if (entry != QLatin1String("UNDEFINED") && !isPositiveDecimal(entry)) return failure(unconfirmed);
            if (currentSequence[i] != QLatin1String("UNDEFINED") && entry != currentSequence[i]) return failure(unconfirmed);
            r.sequence << entry;
        }

        const Json* responses = jr::member(a, "responses");
        if (!responses || !responses->is_array() || static_cast<qsizetype>(responses->size()) != expectedResponses.size()) {
            return failure(unconfirmed);
        }
        static const QStringList responseStatuses{QStringLiteral("DONE"), QStringLiteral("REJECT"), QStringLiteral("READ"),
                                                  QStringLiteral("UNREAD"), QStringLiteral("WORKING")};
        QSet<QString> seen;
        for (const Json& e : *responses) {
            if (!e.is_object()) return failure(unconfirmed);
            ApprovalResponseChange c;
            c.rescode = textOf(jr::member(e, "rescode"));
            c.usercode = textOf(jr::member(e, "usercode"));
            if (!expectedResponses.contains(c.rescode) || seen.contains(c.rescode)) return failure(unconfirmed);
            if (expectedResponses.value(c.rescode) != c.usercode) return failure(unconfirmed);
            seen.insert(c.rescode);
            const Json* rs = jr::member(e, "status");
            if (!rs || !rs->is_string()) return failure(unconfirmed);
            c.status = QString::fromStdString(rs->get<std::string>());
            if (!responseStatuses.contains(c.status)) return failure(unconfirmed);
            const Json* items = jr::member(e, "response");
            if (!items || !items->is_array()) return failure(unconfirmed);
            for (const Json& item : *items) {
                if (!item.is_object()) return failure(unconfirmed);
            }
            c.response = *items;
            r.responses << c;
        }
        const Json* pending = jr::member(a, "deliveryPendingCount");
        if (pending && pending->is_number_integer() && pending->get<qint64>() >= 0) r.deliveryPendingCount = pending->get<qint64>();
        const Json* unconf = jr::member(a, "deliveryUnconfirmed");
        r.deliveryUnconfirmed = unconf && unconf->is_boolean() && unconf->get<bool>();
        r.success = true;
        return r;
    }
    const Json* reason = jr::member(a, "reason");
    return failure(reason && reason->is_string() ? QString::fromStdString(reason->get<std::string>())
                                                 : QStringLiteral("unconfirmed"));
}

bool ApprovalDecisionResult::needsReload() const {
    if (success) return false;
    const QString r = reason.value_or(QString());
    return r != QLatin1String("unconfirmed") && r != QLatin1String("retry");
}

QString ApprovalDecisionResult::failureLabelKey() const {
    const QString r = reason.value_or(QString());
    if (r == QLatin1String("unsupported")) return QStringLiteral("box_approval_server_unavailable");
    if (r == QLatin1String("unavailable") || r == QLatin1String("decision_conflict") ||
        r == QLatin1String("not_current_approver") || r == QLatin1String("next_approver_changed")) {
        return QStringLiteral("box_approval_already_processed");
    }
    if (r == QLatin1String("signature_missing")) return QStringLiteral("signature_not_confirmed");
    if (r == QLatin1String("next_approver_required")) return QStringLiteral("next_approver_not_set");
    if (r == QLatin1String("invalid_next_approver") || r == QLatin1String("next_approver_not_group_member") ||
        r == QLatin1String("approval_assignment_actor_forbidden")) {
        return QStringLiteral("box_approval_next_approver_unassignable");
    }
    if (r == QLatin1String("actor_not_group_member")) return QStringLiteral("box_approval_actor_not_allowed");
    if (r == QLatin1String("auth_required")) return QStringLiteral("box_dash_auth_required");
    if (r == QLatin1String("deadline_elapsed")) return QStringLiteral("box_deadline_action_blocked");
    return QStringLiteral("box_response_save_unconfirmed");
}
