#include "library_widgets/room_image/room_image_editable_widget_vertical.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "common/user_display_names.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "library_widgets/kit_pictures/widget_multiprofiles.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "services/media_viewer/media_staging.h"
#include "platform/async.h"

namespace room_image_detail {
constexpr double kSide = 90;
constexpr double kRadius = 38.4375;
}  // namespace room_image_detail

using namespace room_image_detail;

RoomImageItemWidgetVertical::RoomImageItemWidgetVertical(RoomImageItemConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _picture(new KorvCachedPicture(this)), _badge(new QToolButton(this)),
      _titleField(new QLineEdit(this)), _titleLabel(new QLabel(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("room picture"));
    RoomMain room = _config.room;
    _title = getRoomTitle(room, getAndsetRoomTitle(room));
    connect(_picture, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    connect(&lib_korv_ui::KorvPictureSource::instance(), &lib_korv_ui::KorvPictureSource::pictureReady, this,
            qOverload<>(&QWidget::update));
    _badge->setAccessibleName(QStringLiteral("edit_photo"));
    _badge->setToolTip(QStringLiteral("edit_photo"));
    _badge->setAutoRaise(true);
    _badge->setFixedSize(50, 50);
    _badge->setCursor(Qt::PointingHandCursor);
    connect(_badge, &QToolButton::clicked, this, [this] { korv::runDetached(pickImage(), "RoomImageItem.pick"); });
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    _titleField->setText(_title);
    _titleField->setAlignment(Qt::AlignCenter);
    _titleField->setFrame(false);
    _titleField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; font-weight: 700; font-size: 16px; }")
                                   .arg(theme.onSurface.name()));
    _titleField->setAccessibleName(_config.room.displayRoomName);
    connect(_titleField, &QLineEdit::textEdited, this, [this](const QString& text) {
        _title = text;
        Q_EMIT titleChanged(text);
    });
    _titleLabel->setAlignment(Qt::AlignCenter);
    _titleLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 17px;").arg(theme.onSurface.name()));
    applyConfig();
}

void RoomImageItemWidgetVertical::setConfig(RoomImageItemConfig config) {
    _config = std::move(config);
    applyConfig();
}

void RoomImageItemWidgetVertical::applyConfig() {
    _titleField->setPlaceholderText(_config.room.displayRoomName);
    _titleField->setVisible(_config.editable);
    _titleLabel->setVisible(!_config.editable);
    _titleLabel->setText(_titleLabel->fontMetrics().elidedText(_title, Qt::ElideRight, 300));
    _badge->setVisible(showsEditBadge());
    if (!_config.imageUrl.isEmpty()) {
        _picture->setUrl(_config.imageUrl, lib_korv_ui::memCacheWidthFor(this, kSide).value_or(0));
    }
    resizeEvent(nullptr);
    update();
}

QString RoomImageItemWidgetVertical::titleText() const { return _title; }

bool RoomImageItemWidgetVertical::showsEditBadge() const {
    return _config.editable && (_config.room.memberCodes.size() > 2 || _config.room.roomtype == QLatin1String("1"));
}

bool RoomImageItemWidgetVertical::showsCollage() const {
    return _config.imageUrl.isEmpty() && !_picked && _config.room.memberCodes.size() > 2;
}

QRectF RoomImageItemWidgetVertical::pictureRect() const { return QRectF((width() - kSide) / 2, 0, kSide, kSide); }

void RoomImageItemWidgetVertical::resizeEvent(QResizeEvent*) {
    const QRectF pic = pictureRect();
    const int offset = lib_korv_ui::korvIsDesktopPlatform() ? 0 : -10;
    _badge->move(int(pic.right() - 50 - offset), int(pic.bottom() - 50 - offset));
    const int gap = lib_korv_ui::korvIsDesktopPlatform() ? 21 : 5;
    const QRect titleRect((width() - 300) / 2, int(kSide) + gap, 300, 30);
    _titleField->setGeometry(titleRect);
    _titleLabel->setGeometry(titleRect);
}

QSize RoomImageItemWidgetVertical::sizeHint() const {
    const int gap = lib_korv_ui::korvIsDesktopPlatform() ? 21 : 5;
    return QSize(320, int(kSide) + gap + 30 + 16);
}

void RoomImageItemWidgetVertical::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pic = pictureRect();
    if (showsCollage()) {
        // The member mosaic, scaled to fit the picture box.
        lib_korv_ui::MultipleProfile::paint(
            p, pic, lib_korv_ui::MultipleProfile::_getOtherMemberImages(_config.room.memberCodes, _config.room.groupcode));
    } else {
        QPainterPath round;
        round.addRoundedRect(pic, kRadius, kRadius);
        p.save();
        p.setClipPath(round);
        if (_picked && _config.editable && !_pickedImage.isNull()) {
            paintCoverImage(p, pic, _pickedImage);
        } else if (!_config.imageUrl.isEmpty() && _picture->state() == KorvCachedPicture::State::ready) {
            paintCoverImage(p, pic, _picture->image());
        } else {
            lib_korv_ui::paintKorvDefaultImage(p, pic, lib_korv_ui::KorvDefaultImage::profile);
        }
        p.restore();
        p.setPen(QPen(QColor(0xFFBABABA), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pic, kRadius, kRadius);
    }
    if (_badge->isVisible()) {
        // The badge button draws the edit glyph on a white disc.
        const QRectF b = QRectF(_badge->geometry()).adjusted(8, 8, -8, -8);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(b);
        lib_korv_ui::paintMaterialIcon(p, b, u"photo_camera", QColor(0xFF505050), 20);
    }
    if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, pic.adjusted(-3, -3, 3, 3), kRadius);
}

RoomImageItemWidgetVertical::~RoomImageItemWidgetVertical() {
    if (_picked) media_staging::removeEditedPhoto(*_picked);
}

QCoro::Task<void> RoomImageItemWidgetVertical::pickImage() {
    if (!_config.editable || _busy) co_return;
    _busy = true;
    const QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const QString room = _config.room.roomcode;
    const QString group = _config.room.groupcode;
    const QPointer<RoomImageItemWidgetVertical> self(this);
    auto stillCurrent = [self, user, room, group] {
        return self && self->_config.editable && KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode == user &&
               self->_config.room.roomcode == room && self->_config.room.groupcode == group;
    };
    std::optional<QString> file;
    try {
        // Named: g++ 12 destroys the temporaries of an await expression twice.
        const auto pending = korv::startDetached(RoomImageItemSink::instance().pickAndEditKorvPhoto(this, stillCurrent));
        auto waiting = pending->wait(this);
        file = co_await std::move(waiting);
    } catch (...) {
        _busy = false;
        throw;
    }
    _busy = false;
    if (!file) co_return;
    if (!stillCurrent()) {
        // An edit for a room this field no longer shows is not used.
        media_staging::removeEditedPhoto(*file);
        co_return;
    }
    // The photo it replaces is no longer used.
    if (_picked && *_picked != *file) media_staging::removeEditedPhoto(*_picked);
    _picked = *file;
    QImageReader reader(*file);
    reader.setScaledSize(QSize(int(kSide * 2), int(kSide * 2)));
    _pickedImage = reader.read();
    update();
    Q_EMIT imagePicked(*file);
    Q_EMIT titleChanged(_title);
}

korv::Json RoomImageItemWidgetVertical::viewerItems() const {
    korv::Json items = korv::Json::array();
    if (!_config.imageUrl.isEmpty()) {
        QString file = _picked ? *_picked : _config.imageUrl;
        if (file.isEmpty()) file = QStringLiteral("assets/default_profile.jpg");
        items.push_back(korv::Json{{"index", 1}, {"file", file.toStdString()}});
        return items;
    }
    if (_config.room.memberCodes.size() < 3) return items;
    int index = 1;
    for (const QString& code : _config.room.memberCodes) {
        const auto user = KORV_GROUP_PROVIDER::instance().PickUserFromPool(_config.room.groupcode, code);
        if (!user || user->userCode == QLatin1String("0")) continue;
        items.push_back(korv::Json{{"index", index++},
                                   {"file", user->userImage.toStdString()},
                                   {"userinfomation", getUserNameFromInfomation(user.get()).toStdString()}});
    }
    return items;
}

void RoomImageItemWidgetVertical::openViewer() {
    if (_config.imageUrl.isEmpty() && _config.room.memberCodes.size() < 3) return;
    RoomImageItemSink::instance().openMediaViewer(this, viewerItems(), 0);
}

void RoomImageItemWidgetVertical::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pictureRect().contains(event->position())) openViewer();
}

void RoomImageItemWidgetVertical::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) return openViewer();
    QWidget::keyPressEvent(event);
}
