#pragma once
// The short notice a schedule action leaves at the top of its window (the
// extraction's guidance, the list's and the edit screen's results).
#include <QString>

class QWidget;

namespace schedule_feedback {

// Nothing when the context is gone or not shown. A newer notice replaces the
// one still showing in the same window.
void showScheduleFeedback(QWidget* context, const QString& text);

}  // namespace schedule_feedback
