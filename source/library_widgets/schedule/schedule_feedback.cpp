#include "library_widgets/schedule/schedule_feedback.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "common/korv_clock.h"

namespace schedule_feedback {

namespace {
constexpr int kMaxWidth = 420;
constexpr int kTopMargin = 24;
const auto kShownFor = std::chrono::milliseconds(2500);
const char* const kObjectName = "scheduleFeedbackToast";
}  // namespace

void showScheduleFeedback(QWidget* context, const QString& text) {
    if (!context || !context->isVisible()) return;
    QWidget* window = context->window();
    if (QLabel* old = window->findChild<QLabel*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
        old->setObjectName(QString());
    }
    auto* toast = new QLabel(text, window);
    toast->setObjectName(QString::fromLatin1(kObjectName));
    toast->setWordWrap(true);
    toast->setAlignment(Qt::AlignCenter);
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    toast->setStyleSheet(QStringLiteral("QLabel { background: #FFFFFF; color: #000000; border-radius: 12px; "
                                        "padding: 12px 16px; font-size: 14px; border: 1px solid #E0E0E0; }"));
    const int width = std::min(kMaxWidth, std::max(0, window->width() - 32));
    toast->setFixedWidth(width);
    toast->adjustSize();
    toast->move((window->width() - toast->width()) / 2, kTopMargin);
    toast->show();
    toast->raise();
    QPointer<QLabel> guard(toast);
    korv::Clock::instance().schedule(std::chrono::duration_cast<korv::Micros>(kShownFor), toast, [guard] {
        if (guard) guard->deleteLater();
    });
}

}  // namespace schedule_feedback
