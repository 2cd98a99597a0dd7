#include "library_widgets/group_image/group_image_template_preview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>
#include <functional>

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/group_image/group_image_template.h"
#include "platform/app_settings.h"
#include "platform/async.h"

namespace group_image_preview {

const PreviewSize kPreviewSizes[4] = {
    {u"채팅방 작은 (32)", 32}, {u"채팅방 헤더 (40)", 40}, {u"그룹 선택기 (56)", 56}, {u"그룹카드 (80)", 80}};

QString _emojiToCodepoint(const QString& emoji) { return groupImageEmojiToCodepoint(emoji); }

QString twemojiUrl(const QString& emoji) {
    QString base = korv::AppSettings::instance().text(kTwemojiBaseKey);
    if (base.isEmpty()) base = kDefaultTwemojiBase;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + _emojiToCodepoint(emoji) + QStringLiteral(".png");
}

namespace detail {

QLabel* smallGrey(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// The fetched emoji picture on the tile's colour; "?" while it cannot be shown.
class FetchedEmojiCell : public QWidget {
public:
    FetchedEmojiCell(const GroupImageTemplate& entry, double side, QString url)
        : _entry(entry), _side(side), _url(std::move(url)) {
        setFixedSize(int(side), int(side));
        auto& source = lib_korv_ui::KorvPictureSource::instance();
        connect(&source, &lib_korv_ui::KorvPictureSource::pictureReady, this, [this] { update(); });
        setAccessibleName(_url);
    }
    QSize sizeHint() const override { return QSize(int(_side), int(_side)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, _side, _side);
        const double radius = GroupImageTileMetrics::forSide(_side).cornerRadius;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_entry.color));
        p.drawRoundedRect(box, radius, radius);
        const double inner = 0.62 * _side;
        const QRectF picture(box.center().x() - inner / 2, box.center().y() - inner / 2, inner, inner);
        const int width = std::max(1, int(std::ceil(inner * devicePixelRatioF())));
        const QImage image = lib_korv_ui::KorvPictureSource::instance().picture(_url, width);
        if (!image.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF shown = QSizeF(image.size()).scaled(picture.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(picture.center().x() - shown.width() / 2, picture.center().y() - shown.height() / 2,
                               shown.width(), shown.height()),
                        image);
        } else {
            p.setPen(Qt::black);
            p.setFont(lib_korv_ui::korvFont(std::max(8.0, inner * 0.5), QFont::Bold));
            p.drawText(picture, Qt::AlignCenter, QStringLiteral("?"));
        }
    }

private:
    GroupImageTemplate _entry;
    double _side;
    QString _url;
};

QIcon glyphIcon(QStringView name, const QColor& colour) {
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    lib_korv_ui::paintMaterialIcon(p, QRectF(0, 0, 18, 18), name, colour, 18);
    return QIcon(pixmap);
}

QWidget* captioned(QWidget* cell, const QString& caption) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    cell->setFixedSize(cell->sizeHint());
    v->addWidget(cell, 0, Qt::AlignHCenter | Qt::AlignBottom);
    v->addWidget(smallGrey(caption));
    return box;
}

QWidget* sectionCard(const QString& title, QWidget* body) {
    const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("previewSection"));
    card->setStyleSheet(QStringLiteral("#previewSection { background: %1; border-radius: 12px; }").arg(t.canvas.name()));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px; color: %1;").arg(t.onSurface.name()));
    heading->setWordWrap(true);
    v->addWidget(heading);
    v->addWidget(body);
    return card;
}

QHBoxLayout* wrapRow(QWidget* owner) {
    auto* h = new QHBoxLayout(owner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    return h;
}

// The four sizes of the comparison row, each tile captioned.
QWidget* sizeRowOf(const std::function<QWidget*(double)>& tile) {
    auto* row = new QWidget;
    auto* h = wrapRow(row);
    for (const PreviewSize& size : kPreviewSizes) {
        h->addWidget(captioned(tile(size.side), QString::fromUtf16(size.caption)), 0, Qt::AlignBottom);
    }
    h->addStretch();
    return row;
}

}  // namespace detail

}  // namespace group_image_preview

using namespace group_image_preview;
using namespace group_image_preview::detail;

GroupImageTemplate GroupImageTemplatePreviewState::sizeRowEmoji() const {
    return _emoji.value_or(GroupImageTemplateCatalog::all().first());
}

void GroupImageTemplatePreviewState::chooseIcon(const GroupImageIconTemplate& entry) {
    _icon = entry;
    _emoji.reset();
    _encoded = entry.toGroupImageValue();
    Q_EMIT changed();
}

void GroupImageTemplatePreviewState::chooseEmoji(const GroupImageTemplate& entry) {
    _emoji = entry;
    _icon.reset();
    _encoded = entry.toGroupImageValue();
    Q_EMIT changed();
}

GroupImageTemplatePreviewScreen::GroupImageTemplatePreviewScreen(QWidget* parent)
    : QWidget(parent), _state(new GroupImageTemplatePreviewState(this)) {
    const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QLabel(QStringLiteral("그룹 이미지 템플릿 미리보기 (R&D)"));
    bar->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 17px; padding: 14px 16px; color: %1;")
                           .arg(t.onSurface.name()));
    outer->addWidget(bar);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(16);

    auto* sizeBody = new QWidget;
    _sizeSection = new QVBoxLayout(sizeBody);
    _sizeSection->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionCard(QStringLiteral("사이즈 자동 보정 (borderRadius / 이모지 폰트 비율)"), sizeBody));

    auto* pickerBody = new QWidget;
    auto* pickerColumn = new QVBoxLayout(pickerBody);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget;
    auto* buttonRow = wrapRow(buttons);
    auto* iconButton = new QPushButton(QStringLiteral("아이콘 picker 열기 (★ 채택)"));
    iconButton->setIcon(glyphIcon(u"palette", Qt::white));
    iconButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 18px; padding: 8px 14px; }")
                                  .arg(t.primary.name()));
    auto* emojiButton = new QPushButton(QStringLiteral("이모지 picker 열기 (비교용)"));
    emojiButton->setIcon(glyphIcon(u"sentiment_satisfied", t.primary));
    emojiButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; border-radius: 18px; padding: 8px 14px; }")
                                   .arg(t.primary.name()));
    buttonRow->addWidget(iconButton);
    buttonRow->addWidget(emojiButton);
    buttonRow->addStretch();
    pickerColumn->addWidget(buttons);
    auto* choice = new QWidget;
    _choiceSection = new QVBoxLayout(choice);
    _choiceSection->setContentsMargins(0, 0, 0, 0);
    pickerColumn->addWidget(choice);
    column->addWidget(sectionCard(QStringLiteral("picker 호출 (그룹 생성/편집 흐름)"), pickerBody));

    column->addWidget(sectionCard(QStringLiteral("전체 카탈로그 (그룹카드 80px)"), catalogueGrid(80)));
    column->addWidget(sectionCard(QStringLiteral("전체 카탈로그 (채팅방 32px) — 가독성 검증"), catalogueGrid(32)));
    column->addWidget(sectionCard(QStringLiteral("렌더링 방식 비교 (24개 × 80px)"), comparisonGrid(80)));
    column->addWidget(sectionCard(QStringLiteral("렌더링 방식 비교 (24개 × 32px) — 작은 사이즈 가독성"), comparisonGrid(32)));
    column->addStretch();
    rebuildChoiceSections();
    scroll->setWidget(page);
    lib_korv_ui::showSurfaceThrough(scroll);
    outer->addWidget(scroll);

    connect(iconButton, &QPushButton::clicked, this, [this] { korv::runDetached(openIconPicker(), "preview.iconPicker"); });
    connect(emojiButton, &QPushButton::clicked, this,
            [this] { korv::runDetached(openEmojiPicker(), "preview.emojiPicker"); });
    connect(_state, &GroupImageTemplatePreviewState::changed, this, &GroupImageTemplatePreviewScreen::rebuildChoiceSections);
}

QStringList GroupImageTemplatePreviewScreen::comparisonUrls() const { return _comparisonUrls; }

QCoro::Task<void> GroupImageTemplatePreviewScreen::openIconPicker() {
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    const auto pending = korv::startDetached(GroupImageIconTemplatePicker::show(this, _state->chosenIcon()));
    auto waiting = pending->wait(this);
    const auto entry = co_await std::move(waiting);
    if (entry) _state->chooseIcon(*entry);
}

QCoro::Task<void> GroupImageTemplatePreviewScreen::openEmojiPicker() {
    const auto pending = korv::startDetached(GroupImageTemplatePicker::show(this, _state->chosenEmoji()));
    auto waiting = pending->wait(this);
    const auto entry = co_await std::move(waiting);
    if (entry) _state->chooseEmoji(*entry);
}

void GroupImageTemplatePreviewScreen::rebuildChoiceSections() {
    for (QVBoxLayout* section : {_sizeSection, _choiceSection}) {
        while (QLayoutItem* item = section->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    _sizeSection->addWidget(sizeRow(_state->sizeRowEmoji()));
    _choiceSection->addWidget(choiceBody());
}

QWidget* GroupImageTemplatePreviewScreen::sizeRow(const GroupImageTemplate& emoji) {
    return sizeRowOf([&emoji](double side) -> QWidget* { return new GroupImageTemplateWidget(emoji, side); });
}

QWidget* GroupImageTemplatePreviewScreen::iconSizeRow(const GroupImageIconTemplate& icon) {
    return sizeRowOf([&icon](double side) -> QWidget* { return new GroupImageIconTemplateWidget(icon, side); });
}

QWidget* GroupImageTemplatePreviewScreen::choiceBody() {
    const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(8);
    if (!_state->encoded()) {
        auto* none = new QLabel(
            QStringLiteral("선택 없음 — picker 열어 템플릿 고르면 인코딩 결과·사이즈별 미리보기가 여기에 표시됩니다."));
        none->setWordWrap(true);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(t.onSurfaceAt(0.6).name(QColor::HexArgb)));
        v->addWidget(none);
        return body;
    }
    auto* stored = new QLabel(QStringLiteral("groupImage 저장값: ") + *_state->encoded());
    stored->setObjectName(QStringLiteral("storedValue"));
    stored->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stored->setStyleSheet(QStringLiteral("background: #EEEEEE; color: black; font-family: monospace; padding: 8px; border-radius: 6px;"));
    v->addWidget(stored);
    if (const auto& icon = _state->chosenIcon()) {
        auto* title = new QLabel(QStringLiteral("선택됨 (아이콘): ") + icon->label);
        title->setObjectName(QStringLiteral("summaryTitle"));
        v->addWidget(title);
        v->addWidget(iconSizeRow(*icon));
    } else if (const auto& emoji = _state->chosenEmoji()) {
        auto* title = new QLabel(QStringLiteral("선택됨: ") + emoji->label.value_or(QString()) + QLatin1Char(' ') +
                                 emoji->emoji);
        title->setObjectName(QStringLiteral("summaryTitle"));
        v->addWidget(title);
        auto* encoded = new QLabel(QStringLiteral("encoded: ") + emoji->toGroupImageValue());
        encoded->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        encoded->setStyleSheet(QStringLiteral("font-family: monospace;"));
        v->addWidget(encoded);
        v->addWidget(sizeRow(*emoji));
    }
    return body;
}

QWidget* GroupImageTemplatePreviewScreen::catalogueGrid(double side) {
    auto* grid = new QWidget;
    auto* v = new QVBoxLayout(grid);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    for (const auto& [name, entries] : GroupImageTemplateCatalog::categories()) {
        v->addWidget(smallGrey(name), 0, Qt::AlignLeft);
        auto* row = new QWidget;
        auto* h = wrapRow(row);
        for (const GroupImageTemplate& entry : entries) h->addWidget(new GroupImageTemplateWidget(entry, side));
        h->addStretch();
        v->addWidget(row);
    }
    return grid;
}

QWidget* GroupImageTemplatePreviewScreen::comparisonGrid(double side) {
    auto* grid = new QWidget;
    auto* v = new QVBoxLayout(grid);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* note = smallGrey(QStringLiteral("각 행: 시스템 이모지 / Material Icon (★ 채택) / Twemoji (보조)\n"
                                          "Twemoji 는 CDN fetch — 네트워크 필요."));
    note->setAlignment(Qt::AlignLeft);
    v->addWidget(note);
    const QList<GroupImageTemplate> emojis = GroupImageTemplateCatalog::all();
    const QList<GroupImageIconTemplate> icons = GroupImageIconCatalog::all();
    const int rows = int(std::min(emojis.size(), icons.size()));
    for (int i = 0; i < rows; ++i) v->addWidget(comparisonRow(emojis[i], icons[i], side));
    return grid;
}

QWidget* GroupImageTemplatePreviewScreen::comparisonRow(const GroupImageTemplate& emoji,
                                                       const GroupImageIconTemplate& icon, double side) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("comparisonRow"));
    auto* h = wrapRow(row);
    auto* label = new QLabel(emoji.label.value_or(QString()));
    label->setMinimumWidth(48);
    h->addWidget(label);
    h->addWidget(captioned(new GroupImageTemplateWidget(emoji, side), QStringLiteral("시스템")), 0, Qt::AlignBottom);
    h->addWidget(captioned(new GroupImageIconTemplateWidget(icon, side), QStringLiteral("Icon")), 0, Qt::AlignBottom);
    const QString url = twemojiUrl(emoji.emoji);
    _comparisonUrls << url;
    h->addWidget(captioned(new FetchedEmojiCell(emoji, side, url), QStringLiteral("Twemoji")), 0, Qt::AlignBottom);
    h->addStretch();
    return row;
}
