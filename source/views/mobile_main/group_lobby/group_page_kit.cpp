#include "views/mobile_main/group_lobby/group_page_kit.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVariantAnimation>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_blur.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/group_image/group_image_template.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"
#include "platform/net_errors.h"

namespace group_pages {

using korv_localization::getLocalizedLabel;
using lib_korv_ui::korvFont;

std::function<void(const QUrl&)> openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

namespace {

const QColor kBackdropFill = QColor(0x2C, 0x3E, 0x50);

bool isNullWord(const QString& trimmed) { return trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0; }

// The thumbnail when there is one, else the image value.
QString pictureValue(const GroupMain& group) {
    return group.groupImageThumb.isEmpty() ? group.groupImage : group.groupImageThumb;
}

}  // namespace

QColor kindColor(GroupType type) {
    const QString name = groupTypeName(type);
    if (name.startsWith(QLatin1String("SCH_"))) return QColor(0x34, 0x98, 0xDB);
    if (name.startsWith(QLatin1String("EDU_"))) return QColor(0x9B, 0x59, 0xB6);
    switch (type) {
        case GroupType::CORP: return QColor(0x2E, 0xCC, 0x71);
        case GroupType::CHURCH: return QColor(0xE6, 0x7E, 0x22);
        case GroupType::COMMUNITY: return QColor(0xE7, 0x4C, 0x3C);
        default: return QColor(0x00, 0x95, 0xFF);
    }
}

bool isPresentValue(const std::optional<QString>& value) {
    if (!value) return false;
    const QString t = value->trimmed();
    return !t.isEmpty() && !isNullWord(t);
}

std::optional<QString> lobbyAddress(const GroupMain& group) {
    if (!isPresentValue(group.groupAddress)) return std::nullopt;
    return group.groupAddress;
}

std::optional<QUrl> webAddress(const QString& value) {
    if (value.trimmed().isEmpty()) return std::nullopt;
    // A value that names a scheme of its own ("javascript:", "file:",
    // "kakaomap:") is refused unless that scheme is http or https; a host
    // followed by a port ("host:8080") names none.
    static const QRegularExpression ownScheme(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"));
    const auto named = ownScheme.match(value);
    if (named.hasMatch()) {
        const QString scheme = named.captured(1).toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    }
    const QString text = value.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ? value
                                                                                       : QStringLiteral("https://") + value;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> homePage(const GroupMain& group) {
    if (!group.groupHomePage || group.groupHomePage->isEmpty()) return std::nullopt;
    const auto url = webAddress(*group.groupHomePage);
    if (!url || !url->host().contains(QLatin1Char('.'))) return std::nullopt;
    return url;
}

bool openWebAddress(const QString& value) {
    const auto url = webAddress(value);
    if (!url) {
        qaivDebugPrint(QStringLiteral("[GROUP_PAGE] 웹 주소가 아니라 열지 않음: ") + value.left(80));
        return false;
    }
    if (openUrl) openUrl(*url);
    return true;
}



std::optional<qint64> orgIdFor(const GroupMain& group) {
    return group.isVirtualSchool ? group.orgId : std::nullopt;
}

QCoro::Task<InterestOutcome> follow(GroupMain group, bool addOwnRecord) {
    InterestOutcome out;
    try {
        const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
        auto answer = co_await HttpHelper::create()->addInterestGroup(me, group.groupCode, orgIdFor(group));
        if (!answer) co_return out;
        auto record = std::make_shared<GroupMain>(addOwnRecord ? group : *answer);
        record->isInterestGroup = true;
        KORV_GROUP_PROVIDER::instance().addInterestGroup(record);
        KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_INTEREST_GROUP(QStringLiteral("add"), group.groupCode);
        out.kind = InterestOutcome::Kind::done;
        out.serverRecord = std::move(answer);
    } catch (...) {
        out.kind = InterestOutcome::Kind::error;
        out.error = korv::errorText(std::current_exception());
        qaivDebugPrint(QStringLiteral("[GROUP_PAGE] 관심 그룹 등록 오류: ") + out.error);
    }
    co_return out;
}

QCoro::Task<InterestOutcome> unfollow(GroupMain group) {
    InterestOutcome out;
    try {
        const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
        const bool removed = co_await HttpHelper::create()->removeInterestGroup(me, group.groupCode, orgIdFor(group));
        if (!removed) co_return out;
        KORV_GROUP_PROVIDER::instance().removeInterestGroup(group.groupCode);
        KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_INTEREST_GROUP(QStringLiteral("remove"), group.groupCode);
        out.kind = InterestOutcome::Kind::done;
    } catch (...) {
        out.kind = InterestOutcome::Kind::error;
        out.error = korv::errorText(std::current_exception());
        qaivDebugPrint(QStringLiteral("[GROUP_PAGE] 관심 그룹 해제 오류: ") + out.error);
    }
    co_return out;
}

QWidget* notWiredPlaceholder(const QString& seam, QWidget* parent) {
    qaivDebugPrint(QStringLiteral("not wired: ") + seam);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("notWired:") + seam);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 48, 24, 48);
    auto* text = new QLabel(getLocalizedLabel(QStringLiteral("group_lobby_view_unavailable")), box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(korvFont(14));
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, lib_korv_ui::KorvTheme::current().onSurfaceAt(0.55));
    text->setPalette(p);
    layout->addWidget(text);
    layout->addStretch();
    return box;
}

// ---------------------------------------------------------------- pictures

GroupPicture::GroupPicture(const GroupMain& group, int side, double radius, bool shadow, QWidget* parent)
    : QWidget(parent), _value(pictureValue(group)), _empty(group.groupImage.isEmpty()), _side(side), _radius(radius),
      _shadow(shadow) {
    setFixedSize(sizeHint());
    if (!_empty && !GroupImageRenderer::tryBuildRect(_value, side, side)) {
        _picture = new KorvCachedPicture(this);
        connect(_picture, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
        _picture->setUrl(_value, side * 2);
    }
}

QSize GroupPicture::sizeHint() const {
    const int pad = _shadow ? 8 : 0;
    return QSize(_side + 2 * pad, _side + 2 * pad);
}

void GroupPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int pad = _shadow ? 8 : 0;
    const QRectF box(pad, pad, _side, _side);
    if (_shadow) lib_korv_ui::paintKorvBoxShadow(p, box, _radius, QColor(0, 0, 0, 70), QPointF(0, 3), 0, 12);
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    p.setClipPath(clip);
    if (_empty) {
        paintDefaultGroupPicture(p, box);
    } else if (const auto drawing = GroupImageRenderer::tryBuildRect(_value, _side, _side)) {
        drawing->paint(p, box);
    } else if (_picture && _picture->state() == KorvCachedPicture::State::ready) {
        paintCoverImage(p, box, _picture->image());
    } else if (_picture && _picture->state() == KorvCachedPicture::State::loading) {
        lib_korv_ui::paintPlaceholderCNI(p, box);
    } else {
        paintDefaultGroupPicture(p, box);
    }
}

GroupBackdrop::GroupBackdrop(const GroupMain& group, Veil veil, QWidget* parent)
    : QWidget(parent), _value(pictureValue(group)), _empty(group.groupImage.isEmpty()), _veil(veil) {
    if (!_empty && !GroupImageRenderer::tryBuildRect(_value, 100, 100)) {
        _picture = new KorvCachedPicture(this);
        connect(_picture, &KorvCachedPicture::changed, this, [this] {
            rebuildBlur();
            update();
        });
        _picture->setUrl(_value, 100);
    }
    rebuildBlur();
}

void GroupBackdrop::rebuildBlur() {
    _blurred = QImage();
    if (_empty) return;
    // Drawn at 100 × 100, blown up threefold and blurred strongly.
    QImage small(100, 100, QImage::Format_ARGB32_Premultiplied);
    small.fill(kBackdropFill);
    QPainter p(&small);
    if (const auto drawing = GroupImageRenderer::tryBuildRect(_value, 100, 100)) {
        drawing->paint(p, QRectF(0, 0, 100, 100));
    } else if (_picture && _picture->state() == KorvCachedPicture::State::ready) {
        paintCoverImage(p, QRectF(0, 0, 100, 100), _picture->image());
    } else {
        return;
    }
    p.end();
    _blurred = lib_korv_ui::korvGaussianBlur(small.scaled(300, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 18);
}

void GroupBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    p.fillRect(r, kBackdropFill);
    if (!_blurred.isNull()) paintCoverImage(p, r, _blurred);
    if (_veil == Veil::darkGradient) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0.0, QColor(0, 0, 0, 0));
        g.setColorAt(0.4, QColor(0, 0, 0, 0));
        g.setColorAt(1.0, QColor(0, 0, 0, 115));
        p.fillRect(r, g);
    } else {
        p.fillRect(r, QColor(255, 255, 255, 40));
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0.5, QColor(0, 0, 0, 0));
        g.setColorAt(1.0, QColor(0, 0, 0, 70));
        p.fillRect(r, g);
    }
}

// ---------------------------------------------------------------- badge and buttons

GroupKindBadge::GroupKindBadge(GroupType type, QWidget* parent) : QWidget(parent), _type(type), _text(label(type)) {
    setFont(korvFont(12, QFont::Bold));
    setAccessibleName(_text);
    setFixedSize(sizeHint());
}

QSize GroupKindBadge::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(_text) + 20, 24);
}

QColor GroupKindBadge::color() const {
    QColor c = kindColor(_type);
    c.setAlphaF(0.9);
    return c;
}

void GroupKindBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color());
    p.drawRoundedRect(rect(), 12, 12);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, _text);
}

GroupActionButton::GroupActionButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), _look(std::move(look)), _spin(new QVariantAnimation(this)) {
    setText(text);
    setFont(korvFont(15, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1000);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void GroupActionButton::setLook(const QString& text, Look look) {
    setText(text);
    _look = std::move(look);
    updateGeometry();
    update();
}

void GroupActionButton::setBusy(bool busy) {
    _busy = busy;
    setEnabled(!busy);
    if (busy) _spin->start();
    else _spin->stop();
    update();
}

QSize GroupActionButton::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 72, _look.height);
}

void GroupActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = 12;
    QColor fill = _look.filled ? _look.color : QColor(Qt::transparent);
    if (underMouse() && isEnabled()) fill = _look.filled ? _look.color.darker(108) : lib_korv_ui::korvWithOpacity(_look.color, 0.08);
    if (!isEnabled() && !_busy) fill = lib_korv_ui::korvWithOpacity(fill, 0.5);
    p.setPen(_look.filled ? Qt::NoPen : QPen(_look.color, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    const QColor ink = _look.filled ? QColor(Qt::white) : _look.color;
    const QFontMetrics fm(font());
    // Without an icon (and not busy) the label alone is centred.
    const double iconSize = _look.icon.isEmpty() && !_busy ? 0 : 20;
    const double gap = iconSize > 0 ? 8 : 0;
    const double textWidth = fm.horizontalAdvance(text());
    const double total = iconSize + gap + textWidth;
    const double x = r.center().x() - total / 2;
    const QRectF iconRect(x, r.center().y() - iconSize / 2, iconSize, iconSize);
    if (_busy) {
        lib_korv_ui::KorvActivityIndicator::paint(p, iconRect.center(), 9, _spin->currentValue().toDouble(), ink);
    } else if (!_look.icon.isEmpty()) {
        lib_korv_ui::paintMaterialIcon(p, iconRect, _look.icon, ink, iconSize);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(iconRect.right() + gap, r.top(), textWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
    if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, radius);
}

GroupBackButton::GroupBackButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(getLocalizedLabel(QStringLiteral("back")));
    setObjectName(QStringLiteral("groupPageBack"));
}

void GroupBackButton::setPlain(bool plain) {
    _plain = plain;
    update();
}

void GroupBackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor ink = Qt::white;
    if (_plain) {
        ink = lib_korv_ui::KorvTheme::current().onSurface;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawEllipse(r);
    }
    lib_korv_ui::paintMaterialIcon(p, r.adjusted(7, 7, -7, -7), QStringLiteral("arrow_back"), ink, 22);
    if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, r.height() / 2);
}

QLabel* heroName(const QString& name, QWidget* parent) {
    auto* label = new QLabel(name, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(korvFont(24, QFont::Bold));
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2 + 2);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    return label;
}

QWidget* textCard(const QString& text, QWidget* parent, bool dim, const QString& textObjectName) {
    auto* card = new GroupCard(parent, dim);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    auto* label = new QLabel(text, card);
    label->setObjectName(textObjectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(korvFont(15));
    QPalette pal = label->palette();
    const auto& t = lib_korv_ui::KorvTheme::current();
    pal.setColor(QPalette::WindowText, dim ? t.onSurfaceAt(0.45) : t.onSurface);
    label->setPalette(pal);
    layout->addWidget(label);
    return card;
}

QWidget* sectionHeader(const QString& labelKey, QWidget* parent) {
    auto* l = new QLabel(getLocalizedLabel(labelKey), parent);
    l->setObjectName(QStringLiteral("section:") + labelKey);
    l->setFont(korvFont(17, QFont::Bold));
    l->setContentsMargins(4, 16, 4, 6);
    return l;
}

GroupCard::GroupCard(QWidget* parent, bool dim) : QWidget(parent), _dim(dim) {}

void GroupCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = lib_korv_ui::KorvTheme::current();
    QColor fill = t.isDark ? t.surfaceContainerHighest : t.canvas;
    if (_dim) fill = t.onSurfaceAt(0.04);
    p.setPen(QPen(t.onSurfaceAt(0.08), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

GroupCardRow::GroupCardRow(const QString& icon, const QString& text, const QString& subtitle, QColor accent,
                           QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _subtitle(subtitle), _accent(accent) {
    setText(text);
    setFont(korvFont(15));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize GroupCardRow::sizeHint() const { return QSize(240, _subtitle.isEmpty() ? 56 : 68); }

void GroupCardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = lib_korv_ui::KorvTheme::current();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = t.isDark ? t.surfaceContainerHighest : t.canvas;
    if (underMouse()) fill = fill.darker(104);
    p.setPen(QPen(t.onSurfaceAt(0.08), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 14, 14);
    // The icon on a soft disc of its colour.
    const QRectF disc(r.left() + 14, r.center().y() - 18, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(lib_korv_ui::korvWithOpacity(_accent, 0.14));
    p.drawEllipse(disc);
    lib_korv_ui::paintMaterialIcon(p, disc.adjusted(8, 8, -8, -8), _icon, _accent, 20);
    const QRectF textArea(disc.right() + 12, r.top(), r.width() - disc.right() - 48, r.height());
    p.setPen(t.onSurface);
    p.setFont(font());
    const QFontMetrics fm(font());
    if (_subtitle.isEmpty()) {
        p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text(), Qt::ElideRight, int(textArea.width())));
    } else {
        p.setFont(korvFont(15, QFont::DemiBold));
        p.drawText(textArea.adjusted(0, 12, 0, -textArea.height() / 2), Qt::AlignLeft | Qt::AlignVCenter, text());
        p.setFont(korvFont(12));
        p.setPen(t.onSurfaceAt(0.6));
        p.drawText(textArea.adjusted(0, textArea.height() / 2, 0, -12), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(korvFont(12)).elidedText(_subtitle, Qt::ElideRight, int(textArea.width())));
    }
    lib_korv_ui::paintMaterialIcon(p, QRectF(r.right() - 34, r.center().y() - 10, 20, 20),
                                   QStringLiteral("chevron_right"), t.onSurfaceAt(0.4), 20);
    if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, 14);
}

}  // namespace group_pages
