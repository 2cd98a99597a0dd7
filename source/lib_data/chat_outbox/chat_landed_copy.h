#pragma once
// Whether the server already holds a message whose send failed here: a
// confirmed message of the same sender with the same text, sent from a
// little before to ten minutes after the failed send.
#include <optional>

#include <QList>
#include <QString>

#include "common/korv_clock.h"

struct LandedCandidate {
    QString msgcode;
    QString usercode;
    QString text;
    std::optional<korv::TimePoint> time;
    bool isDeleted = false;
};

// Texts the send pipeline puts in place of a message's text for its
// attachments ("Photo", "Video", "Document: <file>", ... in every language):
// equal texts then prove nothing about which message landed.
bool isAutomaticAttachmentLabel(const QString& text);

bool hasLandedCopy(std::optional<korv::TimePoint> sentAt, const QList<LandedCandidate>& candidates,
                   const QString& senderCode, const QString& text, korv::Micros window);
