#include "library_widgets/bubbles/box/box_bubble.h"

#include <cmath>

#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/box_cards/lib_korv_BoxCardWidget.h"
#include "library_widgets/box_cards/lib_korv_BoxRCVCardWidget.h"
#include "library_widgets/bubbles/box/box_bubble_state.h"
#include "library_widgets/bubbles/bubble_frame.h"
#include "library_widgets/bubbles/bubble_text.h"
#include "library_widgets/charts/korv_bar_charts.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "library_widgets/shell/korv_look.h"
#include "platform/async.h"

namespace bubbles::box {

namespace box_row_detail {

// One state per message, with the hidden cards whose look the row paints.
struct Entry {
    std::unique_ptr<BoxBubbleState> state;
    std::unique_ptr<BoxCardWidget> sentCard;
    std::unique_ptr<BoxRCVCardWidget> receivedCard;
    std::function<void()> relayout;  // the latest row's
};

// Bounded: the oldest state goes first (a bubble scrolled back in loads again).
constexpr int kMaxStates = 400;

QHash<QString, std::shared_ptr<Entry>>& store() {
    static QHash<QString, std::shared_ptr<Entry>> entries;
    return entries;
}

QStringList& storeOrder() {
    static QStringList order;
    return order;
}

std::shared_ptr<Entry> entryFor(const ChatBubbleData& data) {
    auto& entries = store();
    auto it = entries.find(data.msgcode);
    if (it != entries.end()) {
        (*it)->state->setData(data);
        return *it;
    }
    if (entries.size() >= kMaxStates && !storeOrder().isEmpty()) entries.remove(storeOrder().takeFirst());
    storeOrder() << data.msgcode;
    auto entry = std::make_shared<Entry>();
    entry->state = std::make_unique<BoxBubbleState>(data);
    std::weak_ptr<Entry> weak = entry;
    QObject::connect(entry->state.get(), &BoxBubbleState::changed, entry->state.get(), [weak] {
        if (auto e = weak.lock(); e && e->relayout) e->relayout();
    });
    entries.insert(data.msgcode, entry);
    return entry;
}

BubbleHit tapArea(const QRectF& rect, std::function<void(const BubblePointer&)> onTap) {
    BubbleHit hit;
    hit.rect = rect;
    hit.onTap = std::move(onTap);
    return hit;
}

void paintTintedSvg(QPainter& p, const QRectF& rect, const QString& resource, const QColor& color) {
    QSvgRenderer svg(resource);
    if (!svg.isValid()) return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    QImage image((rect.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        svg.render(&ip);
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    p.drawImage(rect.topLeft(), image);
}

BubbleBlock indicator(BoxBubbleState* state, double width, bool failed) {
    BubbleBlock block;
    block.size = QSizeF(width, kIndicatorHeight);
    block.pieces.push_back({QRectF(QPointF(), block.size), [](QPainter& p, const QRectF& r) {
                                lib_korv_ui::KorvDotsPulseConfig dots;
                                dots.dots = 4;
                                dots.diameter = 6;
                                const double period = 1200;
                                const double t = std::fmod(double(QDateTime::currentMSecsSinceEpoch()), period) / period;
                                const QRectF area(r.center() - QPointF(30, 6), QSizeF(60, 12));
                                lib_korv_ui::KorvDotsPulseIndicator::paint(p, area, dots, t);
                                requestBubbleFrame();
                            }});
    if (failed) {
        QPointer<BoxBubbleState> guard(state);
        block.hits.push_back(tapArea(QRectF(QPointF(), block.size), [guard](const BubblePointer&) {
            if (guard) guard->retryNow();
        }));
    }
    return block;
}

BubbleBlock placeholder(const ChatBubbleData& data, const BubbleTheme& theme, double width) {
    const QString line = data.box ? korv_localization::getLocalizedLabel(QStringLiteral("the_linked_box_no_longer"))
                                  : data.text;
    constexpr double kPad = 12, kBadge = 30, kGap = 10;
    const BubbleBlock label = bubbleTextLine(line, 13, QColor::fromRgba(theme.cardTextColor), width - 2 * kPad - kBadge - kGap,
                                   QFont::Normal, 2);
    BubbleBlock block;
    block.size = QSizeF(width, std::max(kBadge, label.size.height()) + 2 * kPad);
    const QColor fill = QColor::fromRgba(theme.cardColor), badge = QColor::fromRgba(theme.cardIconColor),
                 icon = QColor::fromRgba(theme.cardSubtleColor);
    block.pieces.push_back({QRectF(QPointF(), block.size), [fill, badge, icon](QPainter& p, const QRectF& r) {
                                p.setPen(Qt::NoPen);
                                p.setBrush(fill);
                                p.drawRoundedRect(r, 13, 13);
                                const QRectF circle(r.left() + kPad, r.center().y() - kBadge / 2, kBadge, kBadge);
                                p.setBrush(badge);
                                p.drawEllipse(circle);
                                paintTintedSvg(p, QRectF(circle.center() - QPointF(9, 9), QSizeF(18, 18)),
                                               lib_korv_ui::KorvIcons::kBoxMessage, icon);
                            }});
    block.place(label, QPointF(kPad + kBadge + kGap, (block.size.height() - label.size.height()) / 2));
    return block;
}

BubbleBlock cardBlock(Entry& entry, const BubbleContext& ctx, double width) {
    BoxBubbleState* state = entry.state.get();
    const BoxFacts& box = *state->box();
    std::optional<BoxCardLook> look;
    bool sent = true;
    if (state->shown() == BoxBubbleState::Shown::receivedCard) {
        BoxRCVCardConfig config;
        config.imageUrl = state->responseThumbnailUrl().value_or(state->thumbnailUrl().value_or(QString()));
        config.width = width;
        config.userResponse = *state->response();
        config.isChatItem = true;
        if (!entry.receivedCard) entry.receivedCard = std::make_unique<BoxRCVCardWidget>(config);
        else entry.receivedCard->setConfig(config);
        look = entry.receivedCard->look();
        sent = !look.has_value();  // the received card finds no box: the sent card of the held one
    }
    if (sent) {
        BoxCardConfig config;
        config.imageUrl = state->thumbnailUrl().value_or(QString());
        config.box = box;
        config.width = width;
        config.isChatItem = true;
        config.hasGaugeTap = true;
        if (!entry.sentCard) entry.sentCard = std::make_unique<BoxCardWidget>(config);
        else entry.sentCard->setConfig(config);
        look = entry.sentCard->look();
    }
    BubbleBlock block;
    block.size = boxCardSize(*look);
    const BoxCardLook drawn = *look;
    block.pieces.push_back({QRectF(QPointF(), block.size), [drawn](QPainter& p, const QRectF& r) {
                                paintBoxCard(p, r, drawn);
                            }});
    QPointer<BoxBubbleState> guard(state);
    block.hits.push_back(tapArea(QRectF(QPointF(), block.size), [guard](const BubblePointer& at) {
        if (guard) korv::runDetached(guard->openFromCard(at.host), "BoxBubble.openFromCard");
    }));
    if (sent) {
        const QRectF status = boxCardStatusRect(QRectF(QPointF(), block.size), drawn);
        if (!status.isEmpty())
            block.hits.push_back(tapArea(status, [guard](const BubblePointer& at) {
                if (guard) korv::runDetached(guard->openFromGauge(at.host), "BoxBubble.openFromGauge");
            }));
    }
    (void)ctx;
    return block;
}

// The notice under the content of an unsupported version or box.
bool noticeDue(const BoxBubbleState& state, const ChatBubbleData& data) {
    if (data.isDeleted || data.isProtected || data.isMyReport) return false;
    if (bubbleSupport(data) != BubbleSupport::supported) return true;
    return state.box() && BoxBubbleSink::instance().boxNeedsUpdate(*state.box());
}

BubbleBlock timeAndGauge(BoxBubbleState* state, const ChatBubbleData& data, const BubbleTheme& theme) {
    std::vector<BubbleBlock> parts;
    if (const auto g = state->gauge()) {
        lib_korv_ui::VerticalBarGraphConfig config;
        config.total = g->total;
        config.doneCount = g->finished;
        config.unreadCount = g->unread;
        config.countsFirst = data.isMine;
        const QSizeF gaugeSize = lib_korv_ui::VerticalBarGraph::sizeFor(config);
        BubbleBlock gauge;
        gauge.size = QSizeF(std::max(gaugeSize.width(), 20.0), kGaugeAreaHeight);
        gauge.pieces.push_back({QRectF(QPointF(), gauge.size), [config, gaugeSize](QPainter& p, const QRectF& r) {
                                    lib_korv_ui::VerticalBarGraph::paint(
                                        p, QPointF(r.center().x() - gaugeSize.width() / 2, r.center().y() - gaugeSize.height() / 2),
                                        config);
                                }});
        QPointer<BoxBubbleState> guard(state);
        gauge.hits.push_back(tapArea(QRectF(QPointF(), gauge.size), [guard](const BubblePointer& at) {
            if (guard) korv::runDetached(guard->openFromGauge(at.host), "BoxBubble.openFromGauge");
        }));
        parts.push_back(std::move(gauge));
    }
    if (bubbleTimeLabelShown(data)) {
        BubbleTextStyle style;
        style.pixelSize = 10;
        style.letterSpacing = -0.01;
        style.color = QColor::fromRgba(theme.timeColor);
        parts.push_back(bubbleTextBlock(*data.timeLabel, style, 120));
    }
    return columnOf(parts, data.isMine);
}

}  // namespace box_row_detail

using namespace box_row_detail;

BoxBubbleState& boxBubbleStateFor(const ChatBubbleData& data) { return *entryFor(data)->state; }

void clearBoxBubbleStates() {
    store().clear();
    storeOrder().clear();
}

BubbleBlock boxMessageRow(const ChatBubbleData& data, const BubbleContext& ctx) {
    const std::shared_ptr<Entry> entry = entryFor(data);
    entry->relayout = ctx.relayout;
    BoxBubbleState* state = entry->state.get();
    state->beforeDraw();
    const BubbleTheme& theme = *ctx.theme;
    // Drawing reconciles with the pool and starts due retries again; a change
    // lays the row out anew after this frame.
    BubbleBlock row;
    {
        QPointer<BoxBubbleState> guard(state);
        row.pieces.push_back({QRectF(), [guard](QPainter&, const QRectF&) {
                                  if (guard && guard->beforeDraw())
                                      korv::postMicrotask([guard] { if (guard) guard->notifyChanged(); });
                              }});
    }
    const double width = effectiveBubbleMaxWidth(theme, ctx.availableWidth);

    BubbleBlock content;
    switch (state->shown()) {
    case BoxBubbleState::Shown::loading:
        content = indicator(state, width, false);
        break;
    case BoxBubbleState::Shown::failed:
        content = indicator(state, width, true);
        break;
    case BoxBubbleState::Shown::receivedCard:
    case BoxBubbleState::Shown::sentCard:
        content = cardBlock(*entry, ctx, width);
        break;
    default:
        content = placeholder(data, theme, width);
    }
    if (noticeDue(*state, data)) {
        QWidget* host = ctx.host;
        const bool invalid = bubbleSupport(data) == BubbleSupport::invalidMetadata;
        const BubbleBlock notice = compatibilityNoticeBlock(
            korv_localization::getLocalizedLabel(QStringLiteral("compatibility_message_additional")),
            QColor::fromRgba(theme.timeColor), [host, invalid] { showBubbleUpdateGuidance(host, invalid); }, width);
        BubbleBlock stacked;
        stacked.place(content, {});
        stacked.place(notice, QPointF(0, content.size.height() + 4));
        stacked.size = QSizeF(std::max(content.size.width(), notice.size.width()),
                              content.size.height() + 4 + notice.size.height());
        content = std::move(stacked);
    }

    const BubbleBlock side = timeAndGauge(state, data, theme);
    const double top = !data.isSameUserAsPrevious ? 10 : (bubbleTimeLabelShown(data) ? 8 : 2.5);
    double y = top;
    if (data.isMine) {
        const double right = ctx.availableWidth - 16;
        const double height = std::max(content.size.height(), side.size.height());
        row.place(content, QPointF(right - content.size.width(), y + height - content.size.height()));
        row.place(side, QPointF(right - content.size.width() - 5 - side.size.width(), y + height - side.size.height()));
        row.size = QSizeF(ctx.availableWidth, y + height);
        return row;
    }
    const double left = 8;
    if (!data.isSameUserAsPrevious) {
        const BubbleBlock name =
            bubbleTextLine(data.userName, 12, QColor::fromRgba(theme.senderNameColor), width, QFont::Medium);
        row.place(name, QPointF(left + kContentIndent, y));
        lib_korv_ui::KorvProfileThumbConfig avatar;
        avatar.image = data.userImage.value_or(QString());
        avatar.size = 34;
        const QRectF avatarRect(left, y, 34, 34);
        row.pieces.push_back({avatarRect, [avatar](QPainter& p, const QRectF& r) {
                                  lib_korv_ui::CommonProfileThumbImageWidget::paint(p, r.topLeft(), avatar);
                              }});
        if (BubbleActionHandler* handler = ctx.handler) {
            const QString user = data.usercode;
            row.hits.push_back(tapArea(avatarRect, [handler, user](const BubblePointer&) { handler->onProfileTap(user); }));
        }
        y += name.size.height() + 3;
    }
    const double height = std::max(content.size.height(), side.size.height());
    row.place(content, QPointF(left + kContentIndent, y + height - content.size.height()));
    row.place(side, QPointF(left + kContentIndent + content.size.width() + 5, y + height - side.size.height()));
    row.size = QSizeF(ctx.availableWidth, std::max(y + height, top + 34.0));
    return row;
}

}  // namespace bubbles::box
