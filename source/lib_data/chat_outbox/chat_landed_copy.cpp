#include "lib_data/chat_outbox/chat_landed_copy.h"

#include <QSet>

#include "lib_data/localization/korv_localization.h"

bool isAutomaticAttachmentLabel(const QString& text) {
    static const QStringList keys{QStringLiteral("photo"),
                                  QStringLiteral("video"),
                                  QStringLiteral("document"),
                                  QStringLiteral("chatroom_attachment_audio"),
                                  QStringLiteral("chatroom_attachment_archive"),
                                  QStringLiteral("chatroom_attachment_executable"),
                                  QStringLiteral("chatroom_attachment_file")};
    static const QSet<QString> labels = [] {
        QSet<QString> set;
        for (const QString& key : keys) {
            for (const QString& t : korv_localization::textsInEveryLanguage(key)) set.insert(t.trimmed());
        }
        return set;
    }();
    static const QStringList documentLabels = korv_localization::textsInEveryLanguage(QStringLiteral("document"));
    const QString t = text.trimmed();
    if (labels.contains(t)) return true;
    for (const QString& d : documentLabels) {
        if (!d.isEmpty() && t.startsWith(d.trimmed() + QStringLiteral(": "))) return true;
    }
    return false;
}

bool hasLandedCopy(std::optional<korv::TimePoint> sentAt, const QList<LandedCandidate>& candidates,
                   const QString& senderCode, const QString& text, korv::Micros window) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || senderCode.isEmpty() || !sentAt) return false;
    // Another photo of the same sender would match as well as this one.
    if (isAutomaticAttachmentLabel(trimmed)) return false;
    const korv::TimePoint lower = *sentAt - window;
    const korv::TimePoint upper = *sentAt + std::chrono::seconds(600);
    for (const LandedCandidate& c : candidates) {
        bool numeric = false;
        c.msgcode.toLongLong(&numeric);
        if (!numeric || c.isDeleted || c.usercode != senderCode || c.text.trimmed() != trimmed || !c.time) continue;
        if (*c.time >= lower && *c.time <= upper) return true;
    }
    return false;
}
