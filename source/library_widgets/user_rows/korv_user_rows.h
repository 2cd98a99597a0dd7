#pragma once
// Rows of people: the signed-in user's card at the top of the room and group
// lists, and the compact member cell of a room's member grid with its badge
// and its guardian and linked-user captions.
#include <memory>
#include <optional>

#include <QColor>
#include <QWidget>

#include "common/sink_slot.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"

class GroupMain;
class KorvChatData;
class QTimer;
class RoomMain;
class User;

namespace lib_korv_ui {

// --- Signed-in user card --------------------------------------------------
struct KorvUserProfileCardConfig {
    QString name;
    QString description;
    QString imageUrl;
};

struct KorvUserProfileCardLayout {
    QRectF textColumn;
    QRectF picture;
    std::optional<QPointF> staffDot;  // centre; only for the maker's staff
    double height = 0;
};

class KorvUserProfileCard : public QWidget {
    Q_OBJECT
public:
    explicit KorvUserProfileCard(KorvUserProfileCardConfig config, QWidget* parent = nullptr);
    void setConfig(KorvUserProfileCardConfig config);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Text column: W − 100 when W is above 100, else 100.
    static double textColumnWidth(double offeredWidth);
    static KorvUserProfileCardLayout layout(double offeredWidth, bool staff);
    // The staff dot's colour: red while the socket link is connected.
    static QColor staffDotColor(bool connected);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    KorvUserProfileCardConfig _config;
    CommonProfileThumbImageWidget* _picture;
};

// --- Compact member cell ------------------------------------------------------
// Opens a user's profile page over the current screen (the profile screens
// provide it; installed in utils/app_wiring.cpp).
class KorvUserProfileOpenSink : public SinkSlot<KorvUserProfileOpenSink> {
public:
    static constexpr const char* kSinkName = "KorvUserProfileOpenSink";
    virtual ~KorvUserProfileOpenSink() = default;
    virtual void openUserProfile(QWidget* context, std::shared_ptr<GroupMain> group, std::shared_ptr<RoomMain> room,
                                 std::shared_ptr<User> user) {
        notWired("openUserProfile");
    }
};

enum class KorvTinyUserBadge { none, creator, self, heart, onePerson, twoPeople, group, empty };

// Everything the cell shows, decided from the records (tests read it).
struct KorvTinyUserLook {
    bool related = false;
    bool self = false;
    bool creator = false;
    int relationCount = 0;
    QString caption;      // the guardian or linked-user caption, else the memo
    QString nameLine;     // first line: the raw name, or the display name
    QString captionLine;  // second line: the rest of the display name, or the caption
    QColor nameColor;
    QColor captionColor;
    KorvTinyUserBadge badge = KorvTinyUserBadge::none;
    QColor badgeDisc;  // the disc behind the related-users icon
    QString pictureUrl;
    double pictureSide = 0;
    double badgeScale = 1;
};

// room may be null (no room information); screenWidth is S.
KorvTinyUserLook korvTinyUserLook(const RoomMain* room, User& user, User& viewer, const GroupMain* group,
                                  double screenWidth);

struct KorvTinyUserItemConfig {
    std::shared_ptr<KorvChatData> chat;
    QList<std::shared_ptr<User>> users;
    int index = 0;
    std::shared_ptr<User> viewer;
    std::shared_ptr<GroupMain> group;
    std::optional<double> screenWidth;  // none: the screen's width when built
};

class KorvTinyUserItem : public QWidget {
    Q_OBJECT
public:
    explicit KorvTinyUserItem(KorvTinyUserItemConfig config, QWidget* parent = nullptr);
    const KorvTinyUserLook& look() const { return _look; }
    std::shared_ptr<User> user() const;
    QSize sizeHint() const override;
    static void paintBadge(QPainter& painter, QPointF bottomRight, const KorvTinyUserLook& look);

Q_SIGNALS:
    // The press position (global) and the cell's user.
    void longPressed(QPoint globalPos, std::shared_ptr<User> user);
    void secondaryTapped(QPoint globalPos, std::shared_ptr<User> user);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    void openProfile();
    QRectF pictureRect() const;
    KorvTinyUserItemConfig _config;
    KorvTinyUserLook _look;
    QTimer* _longPress;
    QPoint _pressGlobal;
    bool _longPressFired = false;
};

KorvTinyUserItem* korvTinyUserItem(QWidget* context, std::shared_ptr<KorvChatData> chat,
                                   QList<std::shared_ptr<User>> users, int index, std::shared_ptr<User> viewer,
                                   std::shared_ptr<GroupMain> group);

}  // namespace lib_korv_ui
