#include "views/chat_room/korv_chat_interface_v2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "views/chat_room/chat_notice_banner_v2.h"
#include "views/chat_room/chat_room_message_list.h"


namespace chat_room_screen {

namespace {
QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
}  // namespace

// Three dots in a small translucent pill: a pull refresh or an older page under way.
class DotsPill : public QWidget {
public:
    explicit DotsPill(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(52, 22);
    }
    bool dark = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0x0D000000));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        p.setBrush(dark ? QColor(Qt::white) : QColor(0, 0, 0, 138));
        const int size = 7, gap = 4, total = 3 * size + 2 * gap;
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF((width() - total) / 2.0 + i * (size + gap), (height() - size) / 2.0, size, size));
    }
};

// The 40 × 40 round button that scrolls to the newest message.
class RoundJumpButton : public QAbstractButton {
public:
    explicit RoundJumpButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label("chat_room_jump_to_newest"));
    }
    bool dark = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(hasFocus() ? QPen(lib_korv_ui::KorvTheme::current().focus, 2) : QPen(QColor(0, 0, 0, 30)));
        p.setBrush(dark ? QColor::fromRgb(0xFF2E2F34) : QColor(Qt::white));
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        QPen arrow(dark ? QColor::fromRgb(0xFFE9EAED) : QColor::fromRgb(0xFF3897F0), 2.2);
        arrow.setCapStyle(Qt::RoundCap);
        p.setPen(arrow);
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(0, -8), c + QPointF(0, 7));
        p.drawLine(c + QPointF(-6, 1), c + QPointF(0, 7));
        p.drawLine(c + QPointF(6, 1), c + QPointF(0, 7));
    }
};

// The tiny new-message bubble shown while the user is scrolled up.
class TinyBubble : public QAbstractButton {
public:
    explicit TinyBubble(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
    }
    QString name, preview;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xE6333333));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        const QRectF avatar(8, (height() - 28) / 2.0, 28, 28);
        p.setBrush(QColor(0x9E, 0x9E, 0x9E));
        p.drawEllipse(avatar);
        p.setPen(Qt::white);
        p.drawText(avatar, Qt::AlignCenter, name.left(1));
        const int textLeft = 44, textRight = width() - 30;
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        const QFontMetrics fm(bold);
        p.drawText(QRect(textLeft, 4, textRight - textLeft, height() / 2 - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(name, Qt::ElideRight, textRight - textLeft));
        p.setFont(font());
        p.setPen(QColor(255, 255, 255, 200));
        p.drawText(QRect(textLeft, height() / 2, textRight - textLeft, height() / 2 - 4), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(preview, Qt::ElideRight, textRight - textLeft));
        QPen arrow(Qt::white, 2);
        p.setPen(arrow);
        const QPointF c(width() - 16, height() / 2.0);
        p.drawLine(c + QPointF(-4, -2), c + QPointF(0, 3));
        p.drawLine(c + QPointF(4, -2), c + QPointF(0, 3));
    }
};

// The message area places its overlays whenever its size changes.
class MessageArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) onResize();
    }
};

// What an empty room shows: the loading pulse, the network hint with retry,
// or the welcome card of its kind.
class EmptyRoomBody : public QWidget {
public:
    explicit EmptyRoomBody(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 120, 24, 24);
        text = new QLabel(this);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setFixedWidth(200);
        retry = new QPushButton(this);
        retry->setFlat(true);
        thanks = new QLabel(this);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addWidget(thanks, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }
    QLabel* text;
    QPushButton* retry;
    QLabel* thanks;
    enum class Mode { loading, failed, welcome } mode = Mode::welcome;
};

// The welcome text of an empty room, by its private kind.
QString welcomeTextFor(const KorvChatData& chat) {
    const RoomMainPtr room = const_cast<KorvChatData&>(chat).getRoomInfo();
    if (!room) return {};
    const auto me = room_group_context::meInRoom(*room);
    const auto group = room_group_context::roomGroupOrCurrent(*room);
    const QString name = getUserNameFromInfomation(me.get(), group.get());
    const QString greeting = label("hello");
    const QString kind = room->private_;
    if (kind == QLatin1String("1"))
        return korv_localization::getLocalizedLabelWithParams(QStringLiteral("chat_personal_room_desc"),
                                                              {{QStringLiteral("name"), name}});
    if (kind == QLatin1String("0") || kind == QLatin1String("3")) {
        if (room->roomtype == QLatin1String("1"))
            return korv_localization::getLocalizedLabelWithParams(
                QStringLiteral("chat_welcome_our_room"), {{QStringLiteral("greeting"), greeting},
                                                          {QStringLiteral("name"), name},
                                                          {QStringLiteral("group"), group ? group->groupName : QString()}});
        return korv_localization::getLocalizedLabelWithParams(
            QStringLiteral("chat_welcome_generic"), {{QStringLiteral("greeting"), greeting}, {QStringLiteral("name"), name}});
    }
    if (kind == QLatin1String("2"))
        return korv_localization::getLocalizedLabelWithParams(
            QStringLiteral("chat_welcome_gatekeeper"),
            {{QStringLiteral("greeting"), greeting},
             {QStringLiteral("name"), KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userName}});
    if (kind == QLatin1String("4"))
        return korv_localization::getLocalizedLabelWithParams(
            QStringLiteral("chat_welcome_group_activity"), {{QStringLiteral("greeting"), greeting}, {QStringLiteral("name"), name}});
    return {};
}

}  // namespace chat_room_screen

KorvChatInterfaceV2::KorvChatInterfaceV2(KorvChatInterfaceV2State::Config config, QWidget* parent)
    : QWidget(parent), _state(new KorvChatInterfaceV2State(std::move(config), this)) {
    setObjectName(QStringLiteral("korvChatInterfaceV2"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top strip: app bar, notice banner, unfold toggle, past-fetch hint.
    _topStrip = new QWidget(this);
    _topStrip->setAutoFillBackground(true);
    _topLayout = new QVBoxLayout(_topStrip);
    _topLayout->setContentsMargins(0, 0, 0, 0);
    _topLayout->setSpacing(0);
    _appBar = new QWidget(_topStrip);
    _appBar->setFixedHeight(56);
    auto* bar = new QHBoxLayout(_appBar);
    bar->setContentsMargins(8, 0, 16, 0);
    auto* back = new QToolButton(_appBar);
    back->setText(QStringLiteral("‹"));
    back->setAutoRaise(true);
    back->setAccessibleName(korv_localization::getLocalizedLabel(QStringLiteral("chat_room_back")));
    connect(back, &QToolButton::clicked, this, &KorvChatInterfaceV2::closeRequested);
    _title = new QLabel(_appBar);
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    _title->setFont(titleFont);
    bar->addWidget(back);
    bar->addWidget(_title, 1);
    _topLayout->addWidget(_appBar);
    const RoomMainPtr room = _state->chatData()->getRoomInfo();
    if (room) _title->setText(!room->overrideRoomName.isEmpty() ? room->overrideRoomName : room->roomname);

    _notice = new ChatNoticeBannerV2(_state->chatData(), lib_korv_ui::KorvTheme::current().isDark, _topStrip);
    _topLayout->addWidget(_notice);
    _noticeToggle = new QToolButton(_topStrip);
    _noticeToggle->setText(QStringLiteral("📢"));
    _noticeToggle->setFixedSize(34, 34);
    _noticeToggle->setAccessibleName(korv_localization::getLocalizedLabel(QStringLiteral("chat_room_show_notice")));
    _topLayout->addWidget(_noticeToggle, 0, Qt::AlignRight);
    _pastFetch = new chat_room_screen::DotsPill(_topStrip);
    _topLayout->addWidget(_pastFetch, 0, Qt::AlignHCenter);
    column->addWidget(_topStrip);
    connect(_noticeToggle, &QToolButton::clicked, _notice, &ChatNoticeBannerV2::expandNotice);
    connect(_notice, &ChatNoticeBannerV2::changedNotice, this, &KorvChatInterfaceV2::redraw);
    QPointer<ChatNoticeBannerV2> banner(_notice);
    _state->noticeBannerRefresh = [banner] {
        if (banner) korv::runDetached(banner->refresh(), "CIF_V2 notice refresh");
    };

    // Message area.
    auto* area = new chat_room_screen::MessageArea(this);
    area->onResize = [this] { placeOverlays(); };
    _messageArea = area;
    _list = new ChatRoomMessageList(_state, _messageArea);
    _empty = new chat_room_screen::EmptyRoomBody(_messageArea);
    _pullDots = new chat_room_screen::DotsPill(_messageArea);
    _tiny = new chat_room_screen::TinyBubble(_messageArea);
    _jump = new chat_room_screen::RoundJumpButton(_messageArea);
    column->addWidget(_messageArea, 1);
    connect(_jump, &QAbstractButton::clicked, this, [this] { _state->_scrollToBottom(true); });
    connect(_tiny, &QAbstractButton::clicked, this, [this] { _state->_scrollToBottom(true); });
    connect(_empty->retry, &QPushButton::clicked, this, [this] {
        if (auto* c = _state->listController()) korv::runDetached(c->refreshNow(), "CIF_V2 empty retry");
    });

    // Bottom area: the composer's place.
    _bottomArea = new QWidget(this);
    _bottomArea->setObjectName(QStringLiteral("chatRoomComposerArea"));
    _bottomLayout = new QVBoxLayout(_bottomArea);
    _bottomLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_bottomArea);

    connect(_state, &KorvChatInterfaceV2State::changed, this, &KorvChatInterfaceV2::redraw);
    connect(_state, &KorvChatInterfaceV2State::highlightChanged, _list, &ChatRoomMessageList::sync);
    connect(&lib_korv_ui::KorvThemeNotifier::instance(), &lib_korv_ui::KorvThemeNotifier::changed, this, &KorvChatInterfaceV2::redraw);

    // The outside jump pops what lies over the room: a dialog or popup of
    // this window first, then a page pushed over the room.
    _state->roomRouteIsTop = [this] { return isVisible() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); };
    _state->popOverlayAboveRoom = [this]() -> QCoro::Task<bool> {
        if (QWidget* modal = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                : QApplication::activeModalWidget()) {
            modal->close();
            co_return true;
        }
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        if (isVisible() || !session.closeCurrentPage) co_return false;
        session.closeCurrentPage(session.navigatorOf ? session.navigatorOf(this) : this);
        co_return true;
    };

    _state->start(this);
    QPointer<ChatNoticeBannerV2> first(_notice);
    QMetaObject::invokeMethod(
        this, [first] { if (first) korv::runDetached(first->refresh(), "CIF_V2 notice first refresh"); },
        Qt::QueuedConnection);
    redraw();
}

KorvChatInterfaceV2::~KorvChatInterfaceV2() {
    _state->dispose();
    _state->detachList(_list);
}

void KorvChatInterfaceV2::setAppBar(QWidget* appBar) {
    if (!appBar) return;
    _topLayout->replaceWidget(_appBar, appBar);
    _appBar->deleteLater();
    _appBar = appBar;
}

void KorvChatInterfaceV2::setComposer(QWidget* composer) {
    if (!composer) return;
    while (QLayoutItem* item = _bottomLayout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    _bottomLayout->addWidget(composer);
}

QWidget* KorvChatInterfaceV2::jumpButton() const { return _jump; }
QWidget* KorvChatInterfaceV2::tinyBubble() const { return _tiny; }
QWidget* KorvChatInterfaceV2::pullDots() const { return _pullDots; }
QWidget* KorvChatInterfaceV2::emptyBody() const { return _empty; }
QWidget* KorvChatInterfaceV2::collapsedNoticeToggle() const { return _noticeToggle; }

void KorvChatInterfaceV2::applyColours() {
    const chat_room_screen::RoomPalette palette = chat_room_screen::RoomPalette::current();
    QPalette page = this->palette();
    page.setColor(QPalette::Window, _state->_effectiveScaffoldBg(palette));
    setPalette(page);
    QPalette chrome = _topStrip->palette();
    chrome.setColor(QPalette::Window, _state->_effectiveChromeBg(palette));
    _topStrip->setPalette(chrome);
    QPalette listPalette = _list->palette();
    listPalette.setColor(QPalette::Base, _state->_effectiveScaffoldBg(palette));
    _list->setPalette(listPalette);
    _jump->dark = palette.isDark;
    _pullDots->dark = palette.isDark;
    _pastFetch->dark = palette.isDark;
}

void KorvChatInterfaceV2::redraw() {
    applyColours();
    auto* controller = _state->listController();
    const bool empty = !controller || controller->messages().isEmpty();
    _list->sync();
    _list->setVisible(!empty);
    _empty->setVisible(empty);
    if (empty && controller) {
        const auto view = controller->loadingView();
        _empty->retry->setVisible(view.loadFailed && !view.entryIndicator);
        _empty->thanks->setVisible(false);
        if (view.entryIndicator) {
            _empty->text->setText(QStringLiteral("• • • •"));
        } else if (view.loadFailed) {
            _empty->text->setText(korv_localization::getLocalizedLabel(QStringLiteral("please_check_your_network_connection")));
            _empty->retry->setText(korv_localization::getLocalizedLabel(QStringLiteral("retry")));
        } else {
            _empty->text->setText(chat_room_screen::welcomeTextFor(*_state->chatData()));
            const auto room = _state->chatData()->getRoomInfo();
            if (room && room->private_ == QLatin1String("2")) {
                _empty->thanks->setText(korv_localization::getLocalizedLabel(QStringLiteral("common_thank_you")));
                _empty->thanks->setVisible(true);
            }
        }
    }
    _pullDots->setVisible(_state->pullRefreshing());
    _jump->setVisible(_state->awayFromBottom() && !empty);
    const ChatMessagePtr tiny = controller ? controller->tinyBubble() : nullptr;
    _tiny->setVisible(tiny && _state->awayFromBottom());
    if (tiny) {
        const RoomMainPtr room = _state->chatData()->getRoomInfo();
        const auto sender = KORV_GROUP_PROVIDER::instance().PickUserFromPool(_state->groupCode(), tiny->usercode, true);
        const auto group = room ? room_group_context::roomGroupOrCurrent(*room) : nullptr;
        _tiny->name = getUserNameFromInfomation(sender.get(), group.get());
        _tiny->preview = KorvChatInterfaceV2State::tinyBubblePreview(*tiny);
        _tiny->update();
    }
    _noticeToggle->setVisible(!_state->searchMode() && _notice->canUnfold());
    _pastFetch->setVisible(controller && controller->loadingView().topIndicator);
    placeOverlays();
}

void KorvChatInterfaceV2::placeOverlays() {
    if (!_list || !_jump || !_tiny || !_pullDots || !_empty) return;
    const QRect area = _messageArea->rect();
    _list->setGeometry(area);
    _empty->setGeometry(area);
    _pullDots->move((area.width() - _pullDots->width()) / 2, area.height() - 14 - _pullDots->height());
    _jump->move((area.width() - _jump->width()) / 2, area.height() - 16 - _jump->height());
    _tiny->setFixedWidth(std::max(120, area.width() / 2));
    _tiny->move(16, area.height() - 64 - _tiny->height());
    _pullDots->raise();
    _tiny->raise();
    _jump->raise();
}

void KorvChatInterfaceV2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void KorvChatInterfaceV2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeOverlays();
    if (event->spontaneous()) return;
    if (_covered) {
        _covered = false;
        _state->uncovered();
    }
}

void KorvChatInterfaceV2::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden inside its window (a page pushed over it), not with the window.
    if (event->spontaneous() || !window()->isVisible()) return;
    _covered = true;
    _state->covered();
}
