#pragma once
// The card of a box the signed-in user received: the same look as the sent
// card, with one status text for the user's own answer (or the approval), a
// corner badge and a menu of "go_to_message" and "open". Drawing it changes
// nothing; the approver's unread answers turn READ only when the user opens it.
#include <optional>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/box_cards/box_card_paint.h"
#include "library_widgets/box_cards/box_card_status.h"
#include "library_widgets/box_cards/lib_korv_BoxCardWidget.h"
#include "models/user.h"

class KorvCachedPicture;

struct BoxRCVCardConfig {
    QString imageUrl;
    double width = 250;
    double scale = 1;
    BoxResponseFacts userResponse;
    QList<BoxResponseFacts> groupResponses;
    bool isChatItem = false;
    bool hasJumpToOriginalMessage = false;
    std::optional<BoxSortType> sortType;
};

class BoxRCVCardWidget : public BoxCardFrame {
    Q_OBJECT
public:
    explicit BoxRCVCardWidget(BoxRCVCardConfig config, QWidget* parent = nullptr);
    void setConfig(BoxRCVCardConfig config);
    const ReceivedBoxStatus& statusState() const { return _status; }
    const std::optional<BoxFacts>& box() const { return _box; }
    // Empty without a box: the card then draws nothing and takes no space.
    std::optional<BoxCardLook> look();

    QSize sizeHint() const override;
    void open() override;
    void showContextMenu(const QPoint& globalPos) override;

Q_SIGNALS:
    void longPressed();

protected:
    bool takesInput() const override { return _box.has_value(); }
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void resolveBox();
    QCoro::Task<void> refreshApprovalFromServer();

    BoxRCVCardConfig _config;
    std::optional<BoxFacts> _box;
    std::optional<User> _sender;
    ReceivedBoxStatus _status;
    KorvCachedPicture* _picture;
    KorvCachedPicture* _senderPicture;
};
