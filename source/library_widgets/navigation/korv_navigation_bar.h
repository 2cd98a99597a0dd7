#pragma once
// The top bar of most screens: one row of a leading button (leave, close or
// back), the title, an optional subtitle and the screen's action buttons, over
// a tinted and optionally blurred background. The bar type decides which
// buttons a screen may have; each button shows only when its callback is
// given. Every text is a label key looked up when the bar is built.
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "common/sink_slot.h"

class KorvListCardModel;
class QHBoxLayout;
class QPainter;

namespace lib_korv_ui {

enum class KorvAppBarType {
    grouplist_home,
    publicchatlist_home,
    personalchatlist_home,
    schoolLife_home,
    shopping,
    box,
    invite,
    chat_room,
    chatList,
    memberlist,
    exit,
    arrow,
    setting,
    profileview,
    edit,
    custom,
};

// Where the bar reaches screens it does not own: the named routes of the app
// shell. Until the shell installs one, opening a route logs "not wired".
class KorvNavigationSink : public SinkSlot<KorvNavigationSink> {
public:
    static constexpr const char* kSinkName = "KorvNavigationSink";
    virtual ~KorvNavigationSink() = default;
    virtual void openNamedRoute(QWidget* context, const QString& route) {
        (void)context;
        (void)route;
        notWired("openNamedRoute");
    }
};

struct KorvNavigationBarOptions {
    std::optional<QFont> appbarTitleStyle;
    std::optional<QColor> appbarTitleColor;
    std::optional<QString> appbarSubtitle;
    std::optional<QString> appbarSubtitle_desc;
    std::optional<QColor> appbarSubtitleColor;
    std::optional<QColor> icon_color;
    std::optional<QColor> appbarBgcolor;
    std::optional<double> appbarBlurSize;
    bool isVisibleTranslucentBG = false;
    QColor chatroom_bg_default = QColor::fromRgba(0xFFC9D8EA);
    std::optional<int> additional_statusbar_height;
    bool userSafeFrame = true;
    // Components the bar takes over (it becomes their parent).
    QPointer<QWidget> bottomAddtionalMenuWidget;
    QPointer<QWidget> customButtonWidget;
    QPointer<QWidget> completeLeadingWidget;
    bool visible_exit = true;
    bool forceHideBackButton = false;
    bool visible_complete = false;
    bool disable_complete = false;
    QString customCompleteTapLabel = QStringLiteral("ok");
    int label_number = 0;
    bool visible_memberCount = true;
    bool isSelfRoom = false;
    bool isNoticeOnly = false;
    int addtional_unread_count = 0;
    int boxBadgeCount = 0;
    bool useCustomTap = false;
    // Redraw when a check state of the list-card model changes.
    bool listenToSelection = true;
    QPointer<KorvListCardModel> listCardModel;
    std::function<void()> onCloseEvent;  // none: the current screen is closed
    std::function<void()> onSearchEvent;
    std::function<void()> onScheduleEvent;
    std::function<void()> onBoxEvent;
    std::function<void()> onDashboardEvent;
    std::function<void()> onMakeChatEvent;
    std::function<void()> onTapInvitePersonEvent;
    std::function<void()> onHomepageEvent;
    std::function<void()> onSettingEvent;
    std::function<void()> onTapCompleteEvent;
    std::function<void()> onTapTitleEvent;
    std::function<void()> onTapCustomEvent;
    // Accepted; they change nothing in the bar.
    bool visible_title = true;
    std::optional<bool> isUseTopBlank;
};

class KorvNavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;

    KorvNavigationBar(KorvAppBarType type, QString title, KorvNavigationBarOptions options = {},
                      QWidget* parent = nullptr);

    KorvAppBarType type() const { return _type; }
    const QString& title() const { return _title; }
    void setTitle(const QString& title);
    void setOptions(KorvNavigationBarOptions options);
    const KorvNavigationBarOptions& options() const { return _options; }

    // The resolved colours (black before the first build).
    QColor iconColor() const { return _iconColor; }
    QColor titleColor() const { return _titleColor; }
    QColor subtitleColor() const { return _subtitleColor; }
    QColor backgroundColor() const;
    double blurStrength() const;

    // The row's items in order, by object name ("leave", "close", "back",
    // "blank36", "title", "subtitle", "search", "qr_scan", "schedule",
    // "box_message", "dashboard", "create_box", "create_chat", "invite",
    // "homepage", "settings", "confirm", "menu", "complete_leading",
    // "complete_count", "complete", "custom_button"), only those shown.
    QStringList rowItemIds() const;
    QWidget* rowItem(const QString& id) const;
    // The side margin at each end of the row (plus 8 before the leading
    // items of the group list).
    int leadingGap() const;
    int trailingGap() const;

    // The default title size of a type: 30, 20, 18 or 24.
    static int defaultTitleSize(KorvAppBarType type);
    // The font the title is drawn in (compact: size 16).
    QFont titleFont(bool compact = false) const;
    // Window width minus the room reserved for the buttons of the type.
    static double get_avarible_title_width(KorvAppBarType type, const KorvNavigationBarOptions& options,
                                           double windowWidth, bool desktop);
    // Whether the box title is drawn compact (less than 120 wide).
    bool titleIsCompact() const;
    // Whether the chat-room title shows the member count.
    bool titleShowsMemberCount() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void resolveColors();
    void closeCurrentScreen();
    QWidget* addIconButton(const QString& id, const QString& icon, const QString& labelKey,
                           const std::function<void()>& callback, int badge = 0);
    QWidget* addCompleteGroup(bool withLeading, bool withGap);
    void paintBackdrop(QPainter& painter);

    KorvAppBarType _type;
    QString _title;
    KorvNavigationBarOptions _options;
    QColor _iconColor = Qt::black;
    QColor _titleColor = Qt::black;
    QColor _subtitleColor = Qt::black;
    QWidget* _row = nullptr;
    QHBoxLayout* _rowLayout = nullptr;
    QWidget* _logo = nullptr;
    int _leadingGap = 0;
    int _trailingGap = 0;
    QMetaObject::Connection _modelConnection;
};

// The "me" badge: a white circle holding a black disc with the "me" mark.
class KorvBadgeSelf : public QWidget {
    Q_OBJECT
public:
    explicit KorvBadgeSelf(double size = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double _size;
};
QWidget* korvBadgeSelf(double size = 16, QWidget* parent = nullptr);

}  // namespace lib_korv_ui
