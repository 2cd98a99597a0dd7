#include "views/mobile_main/screen_presence.h"
#include "views/mobile_main/group_lobby/group_about_page.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "library_widgets/foundation/korv_screen_fill.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/korv_launchers.h"
#include "views/mobile_main/group_lobby/group_page_kit.h"

using korv_localization::getLocalizedLabel;
using lib_korv_ui::korvFont;
using lib_korv_ui::KorvTheme;

namespace group_about_detail {

constexpr int kAboutHeaderHeight = 280;
constexpr int kAboutBarHeight = 56;
const QColor kHeartRed = QColor(0xFF, 0x6B, 0x6B);

// The floating bar: the page background at 95 % with a divider once solid.
class FloatingBar : public QWidget {
public:
    explicit FloatingBar(QWidget* parent) : QWidget(parent) {}
    void setSolidness(double s) {
        _solidness = s;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (_solidness <= 0) return;
        QPainter p(this);
        const auto& t = KorvTheme::current();
        p.fillRect(rect(), lib_korv_ui::korvWithOpacity(t.scaffoldBackground, 0.95 * _solidness));
        p.fillRect(QRect(0, height() - 1, width(), 1), lib_korv_ui::korvWithOpacity(t.divider, _solidness));
    }

private:
    double _solidness = 0;
};

// The content sheet: rounded top corners and a small handle.
class Sheet : public QWidget {
public:
    explicit Sheet(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& t = KorvTheme::current();
        QPainterPath path;
        const QRectF r = rect();
        path.addRoundedRect(r.adjusted(0, 0, 0, 30), 24, 24);
        p.fillPath(path, t.scaffoldBackground);
        p.setPen(Qt::NoPen);
        p.setBrush(t.onSurfaceAt(0.18));
        p.drawRoundedRect(QRectF(r.center().x() - 20, 10, 40, 4), 2, 2);
    }
};

// The heart mark beside the name of a followed group.
class HeartMark : public QWidget {
public:
    explicit HeartMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(26, 26);
        setAccessibleName(getLocalizedLabel(QStringLiteral("interest_group_registered")));
        setObjectName(QStringLiteral("heartMark"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kHeartRed);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        lib_korv_ui::paintMaterialIcon(p, QRectF(rect()).adjusted(6, 6, -6, -6), QStringLiteral("favorite"), Qt::white, 14);
    }
};

QLabel* textLabel(const QString& text, QWidget* parent, double size = 15, double alpha = 1.0, int weight = QFont::Normal) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(korvFont(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, KorvTheme::current().onSurfaceAt(alpha));
    l->setPalette(pal);
    return l;
}

bool countsAsValue(const QString& v) {
    const QString t = v.trimmed();
    return !t.isEmpty() && t.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0;
}

}  // namespace group_about_detail

using namespace group_about_detail;

QString GroupAboutPage::fmtDate(const QString& value) {
    QString digits;
    for (const QChar c : value) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    }
    if (digits.size() != 8) return QString();
    return digits.left(4) + QLatin1Char('.') + digits.mid(4, 2) + QLatin1Char('.') + digits.right(2);
}

QList<GroupAboutInfoRow> GroupAboutPage::schoolInfoRows(const GroupMain& group) {
    QList<GroupAboutInfoRow> rows;
    if (!group.isVirtualSchool || !group.orgMeta) return rows;
    const OrgMeta& m = *group.orgMeta;
    const auto add = [&rows](const char* icon, const char* key, const QString& value) {
        if (!countsAsValue(value)) return;
        rows << GroupAboutInfoRow{QString::fromLatin1(icon), QString::fromLatin1(key), value.trimmed()};
    };
    add("school", "group_info_school_type", label(group.type));
    add("location_city", "group_info_establishment", m.establishment.value_or(QString()));
    add("wc", "group_info_coeducation", m.coeducation.value_or(QString()));
    add("calendar_today", "group_info_founded_date", fmtDate(m.foundedDate.value_or(QString())));
    add("phone", "group_info_phone", m.phone.value_or(QString()));
    add("fax", "group_info_fax", m.fax.value_or(QString()));
    return rows;
}

std::optional<QString> GroupAboutPage::schoolHomePage(const GroupMain& group) {
    if (!group.orgMeta || !group.orgMeta->homepageUrl || !countsAsValue(*group.orgMeta->homepageUrl)) return std::nullopt;
    return group.orgMeta->homepageUrl->trimmed();
}

GroupAboutPage::GroupAboutPage(GroupMain group, QWidget* parent) : QWidget(parent), _group(std::move(group)) {
    setObjectName(QStringLiteral("GroupAboutPage"));
    lib_korv_ui::fillWithScreenBackground(*this);

    _page = new QScrollArea(this);
    _page->setObjectName(QStringLiteral("aboutPage"));
    _page->setFrameShape(QFrame::NoFrame);
    _page->setWidgetResizable(true);
    _page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(_page);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _hero = buildHeroHeader();
    column->addWidget(_hero);
    // The sheet overlaps the header's lower edge a little.
    _sheetHolder = new QWidget(content);
    auto* holderLayout = new QVBoxLayout(_sheetHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_sheetHolder, 1);
    // The entrance fades the holder, which outlives the sheets it holds.
    _sheetOpacity = new QGraphicsOpacityEffect(_sheetHolder);
    _sheetOpacity->setOpacity(0);
    _sheetHolder->setGraphicsEffect(_sheetOpacity);
    rebuildContent();
    _page->setWidget(content);
    lib_korv_ui::showSurfaceThrough(_page);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_page);

    buildFloatingNavBar();
    connect(_page->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int offset) {
        _scrollOffset = offset;
        refreshNavBar();
    });

    // Entrance: the content fades in and slides up from a tenth of its height.
    _entrance = new QVariantAnimation(this);
    _entrance->setDuration(800);
    _entrance->setStartValue(0.0);
    _entrance->setEndValue(1.0);
    _entrance->setEasingCurve(QEasingCurve::OutCubic);
    connect(_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        _sheetOpacity->setOpacity(t);
        if (_sheetHolder && _sheet) {
            _sheetHolder->layout()->setContentsMargins(0, int((1 - t) * 0.1 * _sheet->height()), 0, 0);
        }
    });
    _entrance->start();
}

GroupAboutPage::~GroupAboutPage() = default;

void GroupAboutPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_signalSent) return;
    _signalSent = true;
    QTimer::singleShot(0, this, [this] { sendAboutSignal(); });
}

void GroupAboutPage::returnedFromChild() { sendAboutSignal(); }

void GroupAboutPage::sendAboutSignal() {
    // A virtual school has no group on the server to be present in.
    if (_group.isVirtualSchool) return;
    const QString description = QStringLiteral("GroupAbout(") + _group.groupName + QStringLiteral(")");
    screen_presence::announce(screen_presence::placeSignal(_group.groupCode, QStringLiteral("group_about"), description),
                              description, QStringLiteral("[GROUP_ABOUT] presence failed: "));
}

QWidget* GroupAboutPage::buildHeroHeader() {
    auto* hero = new group_pages::GroupBackdrop(_group, group_pages::GroupBackdrop::Veil::light, this);
    hero->setObjectName(QStringLiteral("aboutHero"));
    hero->setFixedHeight(kAboutHeaderHeight);
    auto* v = new QVBoxLayout(hero);
    v->setContentsMargins(20, kAboutBarHeight, 20, 34);
    v->setSpacing(8);
    v->addStretch();
    auto* picture = new group_pages::GroupPicture(_group, 100, 22, true, hero);
    picture->setObjectName(QStringLiteral("group_image_") + _group.groupCode);
    v->addWidget(picture, 0, Qt::AlignLeft);
    auto* badge = new group_pages::GroupKindBadge(_group.type, hero);
    badge->setObjectName(QStringLiteral("kindBadge"));
    v->addWidget(badge, 0, Qt::AlignLeft);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    auto* name = group_pages::heroName(_group.groupName, hero);
    name->setObjectName(QStringLiteral("aboutName"));
    nameRow->addWidget(name, 1);
    if (_group.isInterestGroup) nameRow->addWidget(new HeartMark(hero), 0, Qt::AlignVCenter);
    v->addLayout(nameRow);
    return hero;
}

void GroupAboutPage::rebuildContent() {
    if (_sheet) {
        // Out of the tree at once: nothing may find the old controls again.
        _sheetHolder->layout()->removeWidget(_sheet);
        _sheet->hide();
        _sheet->setParent(nullptr);
        _sheet->deleteLater();
    }
    _sheet = buildContent();
    _sheetHolder->layout()->addWidget(_sheet);
}

QWidget* GroupAboutPage::buildContent() {
    auto* sheet = new Sheet(_sheetHolder);
    sheet->setObjectName(QStringLiteral("aboutContent"));
    auto* v = new QVBoxLayout(sheet);
    v->setContentsMargins(20, 28, 20, 40);
    v->setSpacing(8);

    // 1. The actions.
    if (!_group.isVirtualSchool) {
        group_pages::GroupActionButton* first;
        if (_group.isMember) {
            first = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("group_action_go_to_group")),
                                                       {QStringLiteral("arrow_forward"), QColor(0x00, 0x95, 0xFF), true},
                                                       sheet);
            first->setObjectName(QStringLiteral("goToGroupButton"));
            connect(first, &QAbstractButton::clicked, this, &GroupAboutPage::goToGroup);
        } else {
            first = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("group_action_browse")),
                                                       {QStringLiteral("visibility"), QColor(0x34, 0xC7, 0x59), true},
                                                       sheet);
            first->setObjectName(QStringLiteral("browseButton"));
            connect(first, &QAbstractButton::clicked, this, [this] { Q_EMIT lobbyRequested(_group); });
        }
        v->addWidget(first);
    }
    if (_group.isInterestGroup) {
        _followButton = new group_pages::GroupActionButton(
            getLocalizedLabel(QStringLiteral("interest_group_registered")), {QStringLiteral("favorite"), kHeartRed, false},
            sheet);
    } else {
        _followButton = new group_pages::GroupActionButton(
            getLocalizedLabel(QStringLiteral("interest_group_register")), {QStringLiteral("favorite_border"), kHeartRed, true},
            sheet);
    }
    _followButton->setObjectName(QStringLiteral("followButton"));
    _followButton->setBusy(_busy);
    connect(_followButton, &QAbstractButton::clicked, this, [this] {
        if (_busy) return;
        korv::runDetached(_group.isInterestGroup ? removeInterestGroup() : addInterestGroup(), "about follow");
    });
    v->addWidget(_followButton);

    // 2. The school's registered facts.
    const QList<GroupAboutInfoRow> rows = schoolInfoRows(_group);
    const auto schoolHome = _group.isVirtualSchool ? schoolHomePage(_group) : std::nullopt;
    if (_group.isVirtualSchool && _group.orgMeta && (!rows.isEmpty() || schoolHome)) {
        v->addWidget(group_pages::sectionHeader(QStringLiteral("school_info_title"), sheet));
        if (!rows.isEmpty()) {
            auto* card = new group_pages::GroupCard(sheet);
            card->setObjectName(QStringLiteral("schoolInfoCard"));
            auto* grid = new QVBoxLayout(card);
            grid->setContentsMargins(16, 12, 16, 12);
            grid->setSpacing(8);
            for (const GroupAboutInfoRow& r : rows) {
                auto* line = new QHBoxLayout();
                auto* key = textLabel(getLocalizedLabel(r.labelKey), card, 14, 0.55);
                key->setWordWrap(false);
                key->setMinimumWidth(96);
                line->addWidget(key);
                auto* value = textLabel(r.value, card, 14, 1.0, QFont::DemiBold);
                value->setObjectName(QStringLiteral("info:") + r.labelKey);
                line->addWidget(value, 1);
                grid->addLayout(line);
            }
            v->addWidget(card);
        }
        if (schoolHome) {
            auto* go = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("group_about_go_homepage")),
                                                          {QStringLiteral("language"), QColor(0x34, 0x98, 0xDB), false}, sheet);
            go->setObjectName(QStringLiteral("schoolHomepageButton"));
            const QString address = *schoolHome;
            connect(go, &QAbstractButton::clicked, this, [address] { group_pages::openWebAddress(address); });
            v->addWidget(go);
        }
    }

    // 3. The description.
    if (!_group.groupDesc.isEmpty()) {
        v->addWidget(group_pages::sectionHeader(QStringLiteral("introduction"), sheet));
        v->addWidget(group_pages::textCard(_group.groupDesc, sheet, false, QStringLiteral("descriptionText")));
    }

    // 4. The address (this page takes it as it is).
    const std::optional<QString> address =
        _group.groupAddress && !_group.groupAddress->isEmpty() ? _group.groupAddress : std::nullopt;
    if (address) {
        v->addWidget(group_pages::sectionHeader(QStringLiteral("address_label"), sheet));
        auto* row = new group_pages::GroupCardRow(QStringLiteral("place"), *address, QString(), QColor(0xE7, 0x4C, 0x3C), sheet);
        row->setObjectName(QStringLiteral("addressCard"));
        const QString where = *address;
        connect(row, &QAbstractButton::clicked, this, [where] { KorvMapLauncher::searchLocation(where); });
        v->addWidget(row);
    }

    // 5. The links: the map always, the homepage when there is one.
    v->addWidget(group_pages::sectionHeader(QStringLiteral("group_quick_links"), sheet));
    auto* links = new QHBoxLayout();
    links->setSpacing(10);
    auto* map = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("group_view_map")),
                                                   {QStringLiteral("map"), QColor(0x34, 0x98, 0xDB), false}, sheet);
    map->setObjectName(QStringLiteral("mapButton"));
    connect(map, &QAbstractButton::clicked, this, [this, address] {
        korv::runDetached(KorvMapLauncher::searchWithOptions(this, address.value_or(QString()), _group.groupName),
                          "about map");
    });
    links->addWidget(map, 1);
    if (const auto home = group_pages::homePage(_group)) {
        auto* button = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("group_homepage_label")),
                                                          {QStringLiteral("language"), QColor(0x2E, 0xCC, 0x71), false},
                                                          sheet);
        button->setObjectName(QStringLiteral("homepageButton"));
        const QString target = home->toString();
        connect(button, &QAbstractButton::clicked, this, [target] { group_pages::openWebAddress(target); });
        links->addWidget(button, 1);
    }
    v->addLayout(links);

    // 6. The public pages.
    const bool notice = _group.groupNoticeUrl && !_group.groupNoticeUrl->isEmpty();
    const bool newsletter = _group.groupNewsletterUrl && !_group.groupNewsletterUrl->isEmpty();
    if (notice || newsletter) {
        v->addWidget(group_pages::sectionHeader(QStringLiteral("group_public_content"), sheet));
        const auto tile = [&](const char* id, const char* icon, const char* title, const char* subtitle, QColor colour,
                              const QString& url) {
            auto* t = new group_pages::GroupCardRow(QString::fromLatin1(icon), getLocalizedLabel(QString::fromLatin1(title)),
                                                    getLocalizedLabel(QString::fromLatin1(subtitle)), colour, sheet);
            t->setObjectName(QString::fromLatin1(id));
            connect(t, &QAbstractButton::clicked, this, [url] { group_pages::openWebAddress(url); });
            v->addWidget(t);
        };
        if (notice) tile("noticeTile", "notifications", "board_notice", "group_notice_subtitle", QColor(0xF3, 0x9C, 0x12), *_group.groupNoticeUrl);
        if (newsletter) {
            tile("newsletterTile", "newspaper", "group_newsletter", "group_newsletter_subtitle", QColor(0x9B, 0x59, 0xB6),
                 *_group.groupNewsletterUrl);
        }
    }
    v->addStretch();
    return sheet;
}

void GroupAboutPage::buildFloatingNavBar() {
    auto* bar = new FloatingBar(this);
    bar->setObjectName(QStringLiteral("aboutNavBar"));
    bar->setFixedHeight(kAboutBarHeight);
    _navBar = bar;
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(8, 8, 56, 8);
    auto* back = new group_pages::GroupBackButton(bar);
    connect(back, &QAbstractButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    _backButton = back;
    h->addWidget(back);
    _navTitle = new QLabel(_group.groupName, bar);
    _navTitle->setObjectName(QStringLiteral("navTitle"));
    _navTitle->setAlignment(Qt::AlignCenter);
    _navTitle->setTextFormat(Qt::PlainText);
    _navTitle->setFont(korvFont(17, QFont::Bold));
    _navTitleOpacity = new QGraphicsOpacityEffect(_navTitle);
    _navTitleOpacity->setOpacity(0);
    _navTitle->setGraphicsEffect(_navTitleOpacity);
    h->addWidget(_navTitle, 1);
    _navFade = new QVariantAnimation(this);
    _navFade->setDuration(200);
    connect(_navFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _navSolidness = v.toDouble();
        static_cast<FloatingBar*>(_navBar)->setSolidness(_navSolidness);
        _navTitleOpacity->setOpacity(_navSolidness);
    });
    refreshNavBar();
}

void GroupAboutPage::refreshNavBar() {
    const double target = isNavBarSolid() ? 1.0 : 0.0;
    static_cast<group_pages::GroupBackButton*>(_backButton)->setPlain(isNavBarSolid());
    QPalette pal = _navTitle->palette();
    pal.setColor(QPalette::WindowText, KorvTheme::current().onSurface);
    _navTitle->setPalette(pal);
    if (_navFade->state() == QAbstractAnimation::Running && _navFade->endValue().toDouble() == target) return;
    if (_navSolidness == target) return;
    _navFade->stop();
    _navFade->setStartValue(_navSolidness);
    _navFade->setEndValue(target);
    _navFade->start();
}

void GroupAboutPage::setBusy(bool busy) {
    _busy = busy;
    if (_followButton) _followButton->setBusy(busy);
}

void GroupAboutPage::showErrorDialog(const QString& message) {
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(this, QString(), message), "about error alert");
}

void GroupAboutPage::goToGroup() {
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(std::make_shared<GroupMain>(_group));
    Q_EMIT groupHomeRequested(_group);
}

QCoro::Task<void> GroupAboutPage::addInterestGroup() {
    setBusy(true);
    const group_pages::InterestOutcome out = co_await group_pages::awaitFor(this, group_pages::follow(_group, true));
    using Kind = group_pages::InterestOutcome::Kind;
    if (out.kind == Kind::done) {
        _group.isInterestGroup = true;
        setBusy(false);
        // The header's mark and the follow button change in place.
        QWidget* old = _hero;
        _hero = buildHeroHeader();
        static_cast<QVBoxLayout*>(_page->widget()->layout())->replaceWidget(old, _hero);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        rebuildContent();
        co_return;
    }
    if (out.kind == Kind::refused) {
        showErrorDialog(getLocalizedLabel(QStringLiteral("interest_group_register_failed")));
    } else {
        showErrorDialog(korv_localization::getLocalizedLabelWithParams(QStringLiteral("group_about_error_occurred"),
                                                                        {{QStringLiteral("error"), out.error}}));
    }
    setBusy(false);
}

QCoro::Task<void> GroupAboutPage::removeInterestGroup() {
    const QString message = korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("group_about_confirm_remove_interest"), {{QStringLiteral("groupName"), _group.groupName}});
    const bool confirmed = co_await group_pages::awaitFor(
        this, lib_korv_ui::showKorvAdaptiveConfirm(this, message, QString(), QStringLiteral("release"),
                                                   QStringLiteral("cancel")));
    if (!confirmed) co_return;
    setBusy(true);
    const group_pages::InterestOutcome out = co_await group_pages::awaitFor(this, group_pages::unfollow(_group));
    using Kind = group_pages::InterestOutcome::Kind;
    if (out.kind == Kind::done) {
        setBusy(false);
        Q_EMIT closeRequested(true);
        co_return;
    }
    if (out.kind == Kind::refused) {
        showErrorDialog(getLocalizedLabel(QStringLiteral("interest_group_unregister_failed")));
    } else {
        showErrorDialog(korv_localization::getLocalizedLabelWithParams(QStringLiteral("group_about_error_occurred"),
                                                                        {{QStringLiteral("error"), out.error}}));
    }
    setBusy(false);
}

void GroupAboutPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_navBar) {
        _navBar->setGeometry(0, 0, width(), kAboutBarHeight);
        _navBar->raise();
    }
}

void GroupAboutPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested(false);
        return;
    }
    QWidget::keyPressEvent(event);
}
