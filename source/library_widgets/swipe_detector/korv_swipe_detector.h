#pragma once
// The older bubble's swipe to reply: dragging the content left pulls it along
// by up to 80 pixels; released while at the full pull it reports the message,
// and the content glides back in 300 ms. Built on the live bubbles' swipe
// tracker with the older limits.
//
//   auto* detector = new KorvSwipeDetector(message, content, parent);
//   connect(detector, &KorvSwipeDetector::swiped, this, [](std::shared_ptr<ChatMessage> m) { startReply(m); });
#include <memory>

#include <QWidget>

class ChatMessage;
namespace bubbles::media {
class SwipeReplyTracker;
}

class KorvSwipeDetector : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLimit = 80;
    static constexpr double kArmBeyond = 79;
    static constexpr int kReturnMs = 300;

    // Takes the child; the message is only passed back.
    KorvSwipeDetector(std::shared_ptr<ChatMessage> message, QWidget* child, QWidget* parent = nullptr);
    ~KorvSwipeDetector() override;

    // Disabled: the child is drawn unchanged and no gesture is handled.
    void setDisabled(bool disabled);
    double offset() const;
    bool armed() const;
    bubbles::media::SwipeReplyTracker& tracker() { return *_tracker; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void swiped(std::shared_ptr<ChatMessage> message);
    void tapDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChild();

    std::shared_ptr<ChatMessage> _message;
    QWidget* _child;
    bubbles::media::SwipeReplyTracker* _tracker;
    bool _disabled = false;
};
