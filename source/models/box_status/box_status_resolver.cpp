#include "models/box_status/box_status_resolver.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QHash>
#include <QSet>

#include "common/korv_colors.h"
#include "lib_data/localization/korv_localization.h"
#include "models/user.h"

namespace box_status_resolver {

namespace {

using korv_localization::getLocalizedLabel;

const QString kUnread = QStringLiteral("UNREAD");
const QString kRead = QStringLiteral("READ");
const QString kWorking = QStringLiteral("WORKING");
const QString kDone = QStringLiteral("DONE");

int progressOrder(const QString& status) {
    if (status == kUnread) return 0;
    if (status == kRead) return 1;
    if (status == kWorking) return 2;
    if (status == kDone) return 3;
    return -1;
}

QString lineKey(const char* key, bool lineMode) {
    QString k = QString::fromLatin1(key);
    return lineMode ? k + QStringLiteral("_line") : k;
}

double contrastRatio(double a, double b) {
    const double lighter = std::max(a, b);
    const double darker = std::min(a, b);
    return (lighter + 0.05) / (darker + 0.05);
}

}  // namespace

double relativeLuminance(QRgb color) { return KorvColors::relativeLuminance(color); }

MyBoxProgress foldMyBoxResponses(const QList<BoxResponseFacts>& responses) {
    MyBoxProgress out;
    std::optional<QString> kept;
    for (const BoxResponseFacts& r : responses) {
        if (!model_user::isMyCode(r.usercode) || !r.isCounted()) continue;
        QString status = (r.status == kRead && r.hasWrittenContent()) ? kWorking : r.status;
        if (progressOrder(status) < 0) status = kRead;
        ++out.totalCount;
        if (status == kDone) {
            ++out.doneCount;
            continue;
        }
        if (!kept || progressOrder(status) < progressOrder(*kept)) kept = status;
    }
    if (kept) {
        out.foldedStatus = *kept;
    } else {
        out.foldedStatus = out.totalCount >= 1 ? kDone : kUnread;
    }
    return out;
}

MyBoxProgress myBoxProgress(const BoxFacts& box) { return foldMyBoxResponses(box.responseList); }

BoxProgress BoxProgress::of(const BoxFacts& box) {
    BoxProgress p;
    p.hasResponses = !box.responseList.isEmpty();
    QStringList order;
    QHash<QString, QStringList> statusesByUser;
    for (const BoxResponseFacts& r : box.responseList) {
        if (!r.isCounted()) continue;
        if (!statusesByUser.contains(r.usercode)) order << r.usercode;
        statusesByUser[r.usercode] << r.status;
    }
    // A set: boxes can have hundreds of receivers.
    QSet<QString> receivers(box.receiverUserCodes.begin(), box.receiverUserCodes.end());
    for (const QString& code : order) {
        if (code != box.usercode) receivers.insert(code);
    }
    QStringList lookedAt;
    if (receivers.isEmpty()) {
        lookedAt = order;
        p.receiverCount = int(order.size());
    } else {
        for (const QString& code : order) {
            if (receivers.contains(code)) lookedAt << code;
        }
        p.receiverCount = int(receivers.size());
    }
    for (const QString& code : lookedAt) {
        const QStringList& statuses = statusesByUser[code];
        const bool anyRead = std::any_of(statuses.begin(), statuses.end(), [](const QString& s) { return s != kUnread; });
        const bool allDone = std::all_of(statuses.begin(), statuses.end(), [](const QString& s) { return s == kDone; });
        if (anyRead) ++p.readCount;
        if (allDone) {
            ++p.doneCount;
        } else if (statuses.contains(kWorking)) {
            ++p.workingCount;
        }
    }
    p.unreadCount = std::max(0, p.receiverCount - p.readCount);
    return p;
}

bool matchesUserStatusFilter(const QStringList& statuses, const QString& filter) {
    const bool allDone =
        !statuses.isEmpty() && std::all_of(statuses.begin(), statuses.end(), [](const QString& s) { return s == kDone; });
    if (filter == kDone) return allDone;
    if (filter == kWorking) return !allDone && statuses.contains(kWorking);
    if (filter == kRead) return std::any_of(statuses.begin(), statuses.end(), [](const QString& s) { return s != kUnread; });
    if (filter == kUnread) return std::all_of(statuses.begin(), statuses.end(), [](const QString& s) { return s == kUnread; });
    return statuses.contains(filter);
}

bool isBoxTarget(const BoxFacts& box) {
    if (box.receiverUserCodes.isEmpty()) return true;
    return std::any_of(box.receiverUserCodes.begin(), box.receiverUserCodes.end(),
                       [](const QString& code) { return model_user::isMyCode(code); });
}

bool isFormReviewBox(const BoxFacts& box) {
    if (!box.typeHas("FORM_BOXMESSAGE")) return false;
    if (!box.contents.is_array()) return true;
    for (const korv::Json& item : box.contents) {
        if (item.is_object() && item.value("type", korv::Json("")) == "approval") return false;
    }
    return true;
}

bool isFillableItem(const korv::Json& item) {
    if (!item.is_object() || !item.contains("bnecessity")) return false;
    const korv::Json type = item.value("type", korv::Json(""));
    if (type == "approval") return false;
    if (type == "image") {
        const auto it = item.find("acceptsinput");
        if (it == item.end()) return true;
        if (it->is_boolean()) return it->get<bool>();
        if (it->is_number()) return it->get<double>() == 1.0;
        return false;
    }
    return true;
}

bool boxHasFillableItems(const BoxFacts& box) {
    if (!box.contents.is_array()) return false;
    return std::any_of(box.contents.begin(), box.contents.end(), [](const korv::Json& i) { return isFillableItem(i); });
}

QRgb boxDeadlineWarningColor(const StatusScheme& scheme) {
    if (scheme.dark && scheme.errorContainer) return *scheme.errorContainer;
    return scheme.error;
}

std::optional<BoxStatusLabel> boxDeadlineDisplayStatus(const BoxFacts& box, bool done, QRgb color) {
    if (!box.isSubmissionDeadlineElapsed()) return std::nullopt;
    if (box.status == QLatin1String("CLOSED")) return std::nullopt;
    if (!box.hasApproval && !boxHasFillableItems(box)) return std::nullopt;
    if (done) return std::nullopt;
    return BoxStatusLabel{getLocalizedLabel(QStringLiteral("box_deadline_elapsed_title")), color};
}

BoxStatusLabel boxReceiverStatus(const BoxFacts& box, QRgb color, bool lineMode,
                                 const std::optional<QList<BoxResponseFacts>>& responses) {
    const MyBoxProgress progress = responses ? foldMyBoxResponses(*responses) : myBoxProgress(box);
    const QString& folded = progress.foldedStatus;
    QString suffix;
    if (lineMode && progress.totalCount >= 2 && folded != kDone) {
        suffix = QStringLiteral("\n") + QString::number(progress.doneCount) + QLatin1Char('/') +
                 QString::number(progress.totalCount);
    }
    if (isFormReviewBox(box)) {
        if (folded == kDone || folded == kWorking || folded == kRead) {
            const QString key = lineMode ? QStringLiteral("document_reviewed_complete_line") : QStringLiteral("document_reviewed");
            return {getLocalizedLabel(key), kStatusBlue};
        }
        return {getLocalizedLabel(QStringLiteral("unread")), kStatusRed};
    }
    if (auto deadline = boxDeadlineDisplayStatus(box, folded == kDone, color)) return *deadline;
    if (folded == kDone) return {getLocalizedLabel(lineKey("submit_complete", lineMode)), kStatusBlue};
    if (folded == kWorking) return {getLocalizedLabel(QStringLiteral("writing")) + suffix, kStatusGreen};
    if (folded == kRead) {
        if (boxHasFillableItems(box)) return {getLocalizedLabel(QStringLiteral("response_request")) + suffix, kStatusRed};
        return {getLocalizedLabel(QStringLiteral("read")) + suffix, kStatusBlack};
    }
    return {getLocalizedLabel(QStringLiteral("unread")) + suffix, kStatusRed};
}

std::optional<BoxStatusLabel> boxSenderStatus(const BoxFacts& box, QRgb color) {
    return boxSenderStatus(box, color, BoxProgress::of(box));
}

std::optional<BoxStatusLabel> boxSenderStatus(const BoxFacts& box, QRgb color, const BoxProgress& p) {
    const bool allDone = p.hasResponses && p.receiverCount > 0 && p.doneCount >= p.receiverCount;
    if (auto deadline = boxDeadlineDisplayStatus(box, allDone, color)) return deadline;
    if (p.receiverCount < 1 || !p.hasResponses) return std::nullopt;
    const QString total = QString::number(p.receiverCount);
    if (!isFormReviewBox(box) && boxHasFillableItems(box)) {
        if (p.doneCount >= p.receiverCount) return BoxStatusLabel{getLocalizedLabel(QStringLiteral("response_complete")), kStatusBlue};
        return BoxStatusLabel{QString::number(p.doneCount) + QLatin1Char('/') + total + QLatin1Char(' ') +
                                  getLocalizedLabel(QStringLiteral("response")),
                              kStatusBlack};
    }
    if (p.unreadCount > 0) {
        return BoxStatusLabel{QString::number(p.readCount) + QLatin1Char('/') + total + QLatin1Char(' ') +
                                  getLocalizedLabel(QStringLiteral("read")),
                              kStatusBlack};
    }
    return BoxStatusLabel{getLocalizedLabel(QStringLiteral("all_read")), kStatusBlack};
}

bool boxNeedsDeadlineAttention(const BoxFacts& box, const std::optional<QList<BoxResponseFacts>>& responses,
                               const std::optional<BoxProgress>& progress) {
    if (box.isInformationalMessage()) return false;
    if (box.status == QLatin1String("CLOSED")) return false;
    if (box.approvalInfo && box.approvalInfo->isApprovalFinished()) return false;
    if (!model_user::isMyCode(box.usercode)) {
        const MyBoxProgress mine = responses ? foldMyBoxResponses(*responses) : myBoxProgress(box);
        return mine.totalCount > 0 && mine.doneCount < mine.totalCount;
    }
    const BoxProgress p = progress ? *progress : BoxProgress::of(box);
    return p.hasResponses && p.receiverCount > 0 && p.doneCount < p.receiverCount;
}

QRgb boxDeadlineAttentionColor(const StatusScheme& scheme, bool contrast, bool urgent) {
    const QRgb base = urgent ? scheme.error : scheme.primary;
    if (!contrast) return base;
    const double background = relativeLuminance(kCardInfoBackground);
    QColor c = QColor::fromRgba(base);
    for (int round = 0; round < 45; ++round) {
        if (contrastRatio(relativeLuminance(c.rgba()), background) >= 4.5) return c.rgba();
        float h = 0, s = 0, l = 0, a = 0;
        c.getHslF(&h, &s, &l, &a);
        l = std::clamp(l - 0.02f, 0.1f, 1.0f);
        c = QColor::fromHslF(h, s, l, a);
    }
    return c.rgba();
}

}  // namespace box_status_resolver
