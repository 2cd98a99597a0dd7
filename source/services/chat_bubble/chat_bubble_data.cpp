#include "services/chat_bubble/chat_bubble_data.h"

void BubbleUploadState::setProgress(double fraction) {
    if (fraction == _progress) return;
    _progress = fraction;
    emit changed();
}

void BubbleUploadState::setStatusText(const QString& text) {
    if (text == _statusText) return;
    _statusText = text;
    emit changed();
}

bool ChatBubbleData::isTextOnly() const {
    return type == MessageType::text && !images && !video && !audio && !files && !linkPreview;
}

bool ChatBubbleData::operator==(const ChatBubbleData& o) const {
    return msgcode == o.msgcode && status == o.status && msgVersion == o.msgVersion &&
           legacyPreview == o.legacyPreview && isHighlighted == o.isHighlighted && isLastRead == o.isLastRead &&
           isSameUserAsPrevious == o.isSameUserAsPrevious && bundlePos == o.bundlePos &&
           bundleExpanded == o.bundleExpanded && bool(onBundleToggle) == bool(o.onBundleToggle) && text == o.text &&
           isProtected == o.isProtected && isDeleted == o.isDeleted && isEdited == o.isEdited &&
           isMyReport == o.isMyReport;
}

#include "services/chat_bubble/bubble_theme.h"

const BubbleTheme& BubbleTheme::defaultTheme() {
    static const BubbleTheme theme;
    return theme;
}

QString bubbleBundlePosText(BubbleBundlePos pos) {
    static const char* const names[] = {"none", "first", "middle", "last", "only"};
    return QStringLiteral("BubbleBundlePos.") + QLatin1String(names[static_cast<int>(pos)]);
}
