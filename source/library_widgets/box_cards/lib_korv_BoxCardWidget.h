#pragma once
// The card of a box as a whole, from the sender's side: the kind's header,
// the picture with its badges, deadline, dates, sender, tags and the status
// area. List, review and chat modes. Tap selects, double tap (Enter) opens,
// right click (Menu key) opens the context menu.
#include <optional>

#include <QDate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "library_widgets/box_cards/box_card_frame.h"
#include "library_widgets/box_cards/box_card_menu.h"
#include "library_widgets/box_cards/box_card_paint.h"
#include "library_widgets/box_cards/box_card_status.h"
#include "models/user.h"

class KorvCachedPicture;

// The sort order of the box lists.
enum class BoxSortType { modifyDateDesc, modifyDateAsc, insertDateDesc, insertDateAsc, titleAsc, responseDateDesc };

struct BoxCardConfig {
    QString imageUrl;
    BoxFacts box;
    double width = 250;
    double scale = 1;
    bool isSelected = false;
    bool isReview = false;
    bool isChatItem = false;
    bool func_enable = true;
    std::optional<korv::TimePoint> overrideInsertDate;
    std::optional<korv::TimePoint> overrideModifyDate;
    std::optional<BoxSortType> sortType;
    bool hasGaugeTap = false;
    bool hasJumpToOriginalMessage = false;
};

// The date lines of a box card for a sort order (none: two lines).
QList<QPair<QString, QString>> boxCardDateLines(const std::optional<BoxSortType>& sortType, bool twoLines,
                                                const std::optional<korv::TimePoint>& inserted,
                                                const std::optional<korv::TimePoint>& modified,
                                                const std::optional<korv::TimePoint>& lastResponse);
// The deadline text of the cards' deadline line: relative while not elapsed.
QString boxCardDeadlineText(const korv::TimePoint& deadline);
// Days left to the deadline in calendar days (negative once passed).
int boxCardDaysLeft(const korv::TimePoint& deadline);
// The deadline line of a card: shown for a box that is not informational,
// not a form and has a deadline; the error colour once elapsed for a receiver
// not done; larger, bold and contrast-adjusted 0..5 days ahead when the box
// needs attention.
void applyBoxCardDeadline(BoxCardLook& look, BoxFacts& box, bool emphasiseElapsed,
                          const std::optional<QList<BoxResponseFacts>>& responses = std::nullopt,
                          const std::optional<box_status_resolver::BoxProgress>& progress = std::nullopt);
// The header glyph of a box type.
QString boxCardHeaderIcon(const QString& type);

class BoxCardWidget : public BoxCardFrame {
    Q_OBJECT
public:
    explicit BoxCardWidget(BoxCardConfig config, QWidget* parent = nullptr);
    void setConfig(BoxCardConfig config);
    const BoxCardConfig& config() const { return _config; }
    const SentBoxStatus& statusState() const { return _status; }
    const User& sender() const { return _sender; }
    // What the card draws now: the look kept since the box, configuration,
    // status, day, deadline side, theme or language last changed, with the
    // hover, focus, platform and pictures of now.
    BoxCardLook look();

    QSize sizeHint() const override;
    // Opens the box: marks the approver's unread answers read, then opened().
    void open() override;
    void showContextMenu(const QPoint& globalPos) override;

Q_SIGNALS:
    void gaugeTapped();
    void deleted();

protected:
    bool menuAllowed() const override { return _config.func_enable; }
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // What decides the kept look besides the card's own state.
    struct LookKey {
        QDate day;
        bool deadlineElapsed = false;
        bool dark = false;
        QString language;
        bool operator==(const LookKey&) const = default;
    };
    LookKey currentLookKey() const;
    BoxCardLook computeLook();
    void refresh();
    QCoro::Task<void> refreshApprovalFromServer();
    QCoro::Task<void> fetchResponses(BoxFacts box);
    QCoro::Task<void> openMenu(QPoint globalPos);

    BoxCardConfig _config;
    SentBoxStatus _status;
    User _sender;
    KorvCachedPicture* _picture;
    KorvCachedPicture* _senderPicture;
    std::optional<BoxCardLook> _look;
    LookKey _lookKey;
};
