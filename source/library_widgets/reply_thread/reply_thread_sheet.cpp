#include "library_widgets/reply_thread/reply_thread_sheet.h"

#include <algorithm>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/date_labels.h"
#include "library_statusManager/korv_interface_provider.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/bubble_list_view.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/user.h"
#include "services/chat_bubble/bubble_theme.h"
#include "services/chat_bubble/cif_bubble_bridge.h"

using korv_localization::getLocalizedLabel;

namespace reply_thread {

namespace reply_thread_detail {

qint64 codeNumber(const QString& code) {
    bool ok = false;
    const qint64 n = code.toLongLong(&ok);
    return ok ? n : 0;
}

QString jsonText(const korv::Json& map, const char* key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QDateTime localTimeOf(korv::TimePoint t) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

std::shared_ptr<User> senderOf(const QString& groupcode, const ChatMessage& message) {
    return KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(groupcode, message.usercode, true);
}

constexpr double kCaptionHeight = 26;
constexpr double kDividerGap = 6;

}  // namespace reply_thread_detail

std::vector<ChatMessagePtr> repliesFromPool(const MessagePool& pool, const QString& parentCode) {
    std::vector<ChatMessagePtr> out;
    if (parentCode.isEmpty()) return out;
    for (const ChatMessagePtr& m : pool.list()) {
        if (m && !m->isDeleted && m->parent == parentCode) out.push_back(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
        return reply_thread_detail::codeNumber(a->msgcode) < reply_thread_detail::codeNumber(b->msgcode);
    });
    return out;
}

korv::Json mediaItemsFor(const ChatMessage& message, const QString& ownerName) {
    using reply_thread_detail::jsonText;
    const bool videos = !message.msgAttachmentVideos.isEmpty();
    const QList<korv::Json>& source = videos ? message.msgAttachmentVideos : message.msgAttachmentImages;
    korv::Json items = korv::Json::array();
    for (const korv::Json& a : source) {
        const QString file = jsonText(a, "file");
        QString thumb = jsonText(a, "thumb_w256");
        if (thumb.isEmpty()) thumb = file;
        items.push_back({{"file", file.toStdString()},
                         {"thumb", thumb.toStdString()},
                         {"type", videos ? "VIDEO" : "IMAGE"},
                         {"owner", ownerName.toStdString()}});
    }
    return items;
}

ReplyThreadBubbleActionHandler::ReplyThreadBubbleActionHandler(std::vector<ChatMessagePtr> entries, QString groupcode,
                                                               QWidget* context)
    : QObject(context), _entries(std::move(entries)), _groupcode(std::move(groupcode)), _context(context) {}

ChatMessagePtr ReplyThreadBubbleActionHandler::_lookup(const QString& msgcode) const {
    for (const ChatMessagePtr& m : _entries) {
        if (m && m->msgcode == msgcode) return m;
    }
    return KORV_INTERFACE_PROVIDER::instance().chatMessagePool().find(msgcode);
}

void ReplyThreadBubbleActionHandler::onImageTap(const ChatBubbleData& data, int index) {
    const ChatMessagePtr message = _lookup(data.msgcode);
    if (!message || message->isProtected || message->isDeleted) return;
    const auto sender = reply_thread_detail::senderOf(_groupcode, *message);
    const korv::Json items = mediaItemsFor(*message, sender ? sender->userName : QString());
    if (items.empty()) return;
    const int last = static_cast<int>(items.size()) - 1;
    ReplyThreadMediaSink::instance().openMediaViewer(_context, items, std::clamp(index, 0, last));
}

void ReplyThreadBubbleActionHandler::onReplyTap(const QString& msgcode) { pick(msgcode); }

void ReplyThreadBubbleActionHandler::onBubbleLongPress(const ChatBubbleData& data, QPoint, QWidget*) {
    pick(data.msgcode);
}

void ReplyThreadBubbleActionHandler::pick(const QString& msgcode) {
    if (ChatMessagePtr message = _lookup(msgcode)) emit messagePicked(message);
}

QString ReplyThreadSheet::captionFor(int entryIndex, int replyCount) {
    if (entryIndex == 0) return getLocalizedLabel(QStringLiteral("original_message"));
    if (entryIndex == 1) return getLocalizedLabel(QStringLiteral("reply_2")) + QLatin1Char(' ') + QString::number(replyCount);
    return {};
}

ReplyThreadSheet::ReplyThreadSheet(ReplyThreadConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    using namespace reply_thread_detail;
    std::vector<ChatMessagePtr> entries{_config.parent};
    entries.insert(entries.end(), _config.replies.begin(), _config.replies.end());
    const int replyCount = static_cast<int>(_config.replies.size());
    _handler = new ReplyThreadBubbleActionHandler(entries, _config.groupcode, this);
    connect(_handler, &ReplyThreadBubbleActionHandler::messagePicked, this, &ReplyThreadSheet::messagePicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 16, 6);
    auto* close = new QToolButton(this);
    close->setFont(lib_korv_ui::materialIconFont(22));
    const char32_t closeGlyph = lib_korv_ui::materialCodePoint(u"close");
    close->setText(QString::fromUcs4(&closeGlyph, 1));
    close->setAutoRaise(true);
    close->setAccessibleName(getLocalizedLabel(QStringLiteral("close")));
    connect(close, &QToolButton::clicked, this, &ReplyThreadSheet::closeRequested);
    auto* title = new QLabel(getLocalizedLabel(QStringLiteral("reply_2")) + QLatin1Char(' ') + QString::number(replyCount), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    bar->addWidget(close);
    bar->addWidget(title, 1);
    layout->addLayout(bar);

    // Captions ride on the row layout of the first two entries.
    const QString parentCode = _config.parent ? _config.parent->msgcode : QString();
    const QString firstReplyCode = replyCount > 0 ? _config.replies.front()->msgcode : QString();
    const QString originalCaption = captionFor(0, replyCount);
    const QString repliesCaption = captionFor(1, replyCount);
    auto builder = [parentCode, firstReplyCode, originalCaption, repliesCaption](const ChatBubbleData& data,
                                                                                 const bubbles::BubbleContext& ctx) {
        bubbles::BubbleBlock row = bubbles::buildBubbleRow(data, ctx);
        const bool isParent = data.msgcode == parentCode;
        const bool isFirstReply = !firstReplyCode.isEmpty() && data.msgcode == firstReplyCode;
        if (!isParent && !isFirstReply) return row;
        const QString caption = isParent ? originalCaption : repliesCaption;
        const double extra = kCaptionHeight + (isFirstReply ? kDividerGap : 0);
        bubbles::BubbleBlock out;
        out.size = QSizeF(std::max(row.size.width(), ctx.availableWidth), row.size.height() + extra);
        const double width = out.size.width();
        out.pieces.push_back({QRectF(0, 0, width, extra), [caption, isFirstReply, isParent](QPainter& p, const QRectF& r) {
                                  p.save();
                                  const QColor muted(0xFF8A8A8A);
                                  lib_korv_ui::paintMaterialIcon(p, QRectF(r.left() + 8, r.top() + 6, 14, 14),
                                                                 isParent ? u"chat_bubble_outline" : u"reply", muted, 14);
                                  QFont f = p.font();
                                  f.setPixelSize(11);
                                  p.setFont(f);
                                  p.setPen(muted);
                                  p.drawText(QRectF(r.left() + 26, r.top(), r.width() - 30, kCaptionHeight),
                                             Qt::AlignVCenter | Qt::AlignLeft, caption);
                                  if (isFirstReply) {
                                      p.setPen(QPen(QColor(0x1F000000), 1));
                                      p.drawLine(QPointF(r.left() + 8, r.bottom() - 2), QPointF(r.right() - 8, r.bottom() - 2));
                                  }
                                  p.restore();
                              }});
        out.place(row, QPointF(0, extra));
        return out;
    };
    _list = new bubbles::BubbleListView(this, builder);
    _list->setContentsMargins(4, 8, 4, 8);
    _list->bubbleDelegate()->setHandler(_handler);
    if (_config.theme) _list->bubbleDelegate()->setTheme(_config.theme);
    _model = new bubbles::BubbleListModel(this);
    _list->setBubbleModel(_model);
    layout->addWidget(_list, 1);

    std::vector<bubbles::BubbleRecord> records;
    const ChatMessage* previous = nullptr;
    for (const ChatMessagePtr& m : entries) {
        if (!m) continue;
        const auto sender = senderOf(_config.groupcode, *m);
        BubbleBuildArgs args;
        const std::optional<QDateTime> before =
            previous ? std::optional<QDateTime>(localTimeOf(previous->insertDate)) : std::nullopt;
        args.timeLabel = korvChatTimeFormat(localTimeOf(m->insertDate), before);
        args.isSameUserAsPrevious = false;
        if (previous) args.previousTime = previous->insertDate;
        if (sender) args.senderImage = sender->userImagethumb;
        args.group = _config.roomGroup;
        args.parentMsg = _config.parent.get();
        records.push_back(std::make_shared<const ChatBubbleData>(
            CifBubbleBridge::buildRecord(*m, sender ? *sender : User(), args)));
        previous = m.get();
    }
    _model->setRecords(std::move(records));
}

ReplyThreadSheet::~ReplyThreadSheet() = default;

QCoro::Task<void> showReplyThread(QWidget* context, ChatMessagePtr parent, std::vector<ChatMessagePtr> replies,
                                  QString groupcode, std::function<void(ChatMessagePtr)> onJumpToMessage,
                                  const GroupMain* roomGroup, const BubbleTheme* theme) {
    if (!parent) co_return;
    auto picked = std::make_shared<ChatMessagePtr>();
    ReplyThreadConfig config{parent, std::move(replies), groupcode, roomGroup, theme};
    auto builder = [config, picked](std::function<void(QVariant)> close) -> QWidget* {
        auto* sheet = new ReplyThreadSheet(config);
        QObject::connect(sheet, &ReplyThreadSheet::closeRequested, sheet, [close] { close(QVariant()); });
        QObject::connect(sheet, &ReplyThreadSheet::messagePicked, sheet, [close, picked](ChatMessagePtr m) {
            *picked = std::move(m);
            close(QVariant());
        });
        return sheet;
    };
    QPointer<QWidget> alive(context);
    auto showing = lib_korv_ui::showKorvStandardBottomSheet(context, builder);
    co_await std::move(showing);
    // Closed first; the jump follows.
    if (*picked && alive && onJumpToMessage) onJumpToMessage(*picked);
}

}  // namespace reply_thread
