#pragma once
// What a box says about its progress: the status text and colour of the
// signed-in user's own answer, the sender's progress line, the counts behind
// both, the status filter of the receiver trees and the deadline colours.
// Pure: reads its arguments, the signed-in user's code, the clock (deadline)
// and the label tables, and changes nothing.
#include <optional>

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "models/box_status/box_status_facts.h"

namespace box_status_resolver {

inline constexpr QRgb kStatusRed = 0xFFFF0000;
inline constexpr QRgb kStatusBlue = 0xFF1578E3;
inline constexpr QRgb kStatusGreen = 0xFF00AA00;
inline constexpr QRgb kStatusBlack = 0xFF000000;
inline constexpr QRgb kApprovalBlue = 0xFF1E88E5;
// The info area of the box cards; deadline colours are made readable on it.
inline constexpr QRgb kCardInfoBackground = 0xFFF0F3F7;

// The colours of the theme the rules need.
struct StatusScheme {
    bool dark = false;
    QRgb error = 0xFFB3261E;
    std::optional<QRgb> errorContainer;
    QRgb primary = 0xFF1578E3;
};

struct MyBoxProgress {
    QString foldedStatus = QStringLiteral("UNREAD");
    int doneCount = 0;
    int totalCount = 0;
};

struct BoxProgress {
    int receiverCount = 0;
    int readCount = 0;
    int unreadCount = 0;
    int doneCount = 0;
    int workingCount = 0;
    bool hasResponses = false;

    static BoxProgress of(const BoxFacts& box);
};

struct BoxStatusLabel {
    QString labelText;
    QRgb labelColor = kStatusBlack;
};

MyBoxProgress foldMyBoxResponses(const QList<BoxResponseFacts>& responses);
MyBoxProgress myBoxProgress(const BoxFacts& box);
bool matchesUserStatusFilter(const QStringList& statuses, const QString& filter);
bool isBoxTarget(const BoxFacts& box);
bool isFormReviewBox(const BoxFacts& box);
bool isFillableItem(const korv::Json& item);
bool boxHasFillableItems(const BoxFacts& box);
QRgb boxDeadlineWarningColor(const StatusScheme& scheme);
std::optional<BoxStatusLabel> boxDeadlineDisplayStatus(const BoxFacts& box, bool done, QRgb color);
BoxStatusLabel boxReceiverStatus(const BoxFacts& box, QRgb color, bool lineMode,
                                 const std::optional<QList<BoxResponseFacts>>& responses = std::nullopt);
std::optional<BoxStatusLabel> boxSenderStatus(const BoxFacts& box, QRgb color);
// The same with the box's progress already counted.
std::optional<BoxStatusLabel> boxSenderStatus(const BoxFacts& box, QRgb color, const BoxProgress& progress);
// progress: the box's counted progress when the caller has it.
bool boxNeedsDeadlineAttention(const BoxFacts& box,
                               const std::optional<QList<BoxResponseFacts>>& responses = std::nullopt,
                               const std::optional<BoxProgress>& progress = std::nullopt);
QRgb boxDeadlineAttentionColor(const StatusScheme& scheme, bool contrast, bool urgent);

// WCAG 2.0 relative luminance of an opaque colour.
double relativeLuminance(QRgb color);

}  // namespace box_status_resolver
