#include "library_widgets/korv_chat_bubble/korv_chat_bubble.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextLayout>

#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/transfer_helper_downloads.h"
#include "common/codes.h"
#include "common/date_labels.h"
#include "common/debug_log.h"
#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/transfer_helper.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/batch_image_save/media_batch_download.h"
#include "library_widgets/bubbles/reaction_sheet.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/korv_launchers.h"
#include "library_widgets/reply_thread/reply_thread_sheet.h"
#include "library_widgets/schedule/schedule_feedback.h"
#include "models/korv_schedule.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "services/schedule/schedule_extraction_service.h"
#include "lib_data/localization/korv_localization.h"
#include "models/chat_event.h"
#include "models/chat_message.h"

namespace korv_chat_bubble {

namespace bubble_state_detail {
const QString kImageCache = QStringLiteral("chat_ImageCache");
}  // namespace bubble_state_detail

BubbleWidths bubbleWidthsFor(double maxWidth) {
    BubbleWidths w;
    w.widthScale = std::clamp(maxWidth / 420.0, 0.5, 1.0);
    w.maxBubbleWidth = 268 * 0.97 * w.widthScale;
    w.maxPreviewWidth = 268 * 0.97 * w.widthScale;
    return w;
}

korv::Json noticeRequestFor(const ChatMessage& message, const QString& userCode) {
    return korv::Json{{"method", "insert"},
                      {"roomcode", message.roomcode.toStdString()},
                      {"usercode", userCode.toStdString()},
                      {"msgcode", message.msgcode.toStdString()},
                      {"override", ""},
                      {"state", "Y"}};
}

bool isSvgThumbnail(const QString& thumbnail) {
    const qsizetype dot = thumbnail.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && thumbnail.mid(dot + 1) == QLatin1String("SVG");
}

std::optional<QUrl> remotePictureUrl(const QString& imageFile) {
    const QUrl url(imageFile, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

QCoro::Task<std::optional<QString>> initializeCachedImageFile(ChatMessagePtr message, QString imageFile) {
    using bubble_state_detail::kImageCache;
    if (!message) co_return std::nullopt;
    const QString recorded = getKorvPreferString(kImageCache, message->roomcode, message->msgcode);
    if (!recorded.isEmpty()) {
        if (QFileInfo(recorded).isFile()) {
            message->cachedFilePath = recorded;
            co_return recorded;
        }
        removeKorvPreferRecord(kImageCache, message->roomcode, message->msgcode);
    }
    const std::optional<QUrl> remote = remotePictureUrl(imageFile);
    if (!remote) co_return std::nullopt;
    const LocalDataFence fence;
    const QString url = remote->toString();
    const std::optional<QString> cached = co_await transfer_helper::getCachedFileFromUrl(url);
    if (!cached || fence.stale() || !QFileInfo(*cached).isFile()) co_return std::nullopt;
    message->cachedFilePath = *cached;
    setKorvPreferString(kImageCache, message->roomcode, message->msgcode, *cached);
    co_return cached;
}

bool isCallText(const QString& text) {
    static const QRegularExpression call(QStringLiteral(
        "^(소리콘|화면콘) 통화( \\d{2}:\\d{2})?$|^\\d{2}:\\d{2}$|^(소리콘|화면콘|통화) (거절|취소)$"));
    return call.match(text.trimmed()).hasMatch();
}

CallEntry callEntryFor(const QString& text) {
    static const QRegularExpression durationOnly(QStringLiteral("^\\d{2}:\\d{2}$"));
    static const QRegularExpression duration(QStringLiteral("(\\d{2}:\\d{2})"));
    const QString t = text.trimmed();
    CallEntry e;
    e.video = t.contains(QStringLiteral("화면콘"));
    e.declined = t.contains(QStringLiteral("거절"));
    e.cancelled = t.contains(QStringLiteral("취소"));
    e.durationOnly = durationOnly.match(t).hasMatch();
    if (e.declined || e.cancelled || e.durationOnly) {
        e.title = t;
    } else {
        e.title = korv_localization::getLocalizedLabel(e.video ? QStringLiteral("call_video_label")
                                                               : QStringLiteral("call_voice_label"));
    }
    if (!e.durationOnly && !e.declined) {
        const QRegularExpressionMatch m = duration.match(t);
        if (m.hasMatch()) e.subtitle = m.captured(1);
    }
    return e;
}

std::optional<QString> dateDividerText(const QDateTime& messageTime, const std::optional<QDateTime>& previous) {
    const QDateTime local = messageTime.toLocalTime();
    if (previous && previous->toLocalTime().date() == local.date()) return std::nullopt;
    return korvChatDateFormat(local);
}

const QStringList& reactionSet() {
    static const QStringList set{QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F44D"),
                                 QStringLiteral("\u2705"),       QStringLiteral("\U0001F606"),
                                 QStringLiteral("\U0001F632"),   QStringLiteral("\U0001F622")};
    return set;
}

QStringList offeredReactions(const QList<EmotionGroup>& summary, const QString& myCode) {
    QStringList out;
    for (const QString& r : reactionSet()) {
        const bool given = std::any_of(summary.begin(), summary.end(), [&](const EmotionGroup& g) {
            return g.expression == r && g.usercodes.contains(myCode);
        });
        if (!given) out << r;
    }
    return out;
}

QString reactionJson(const QString& expression) {
    return QString::fromStdString(korv::Json::array({korv::Json{{"expression", expression.toStdString()}}}).dump());
}

std::optional<qint64> replyChipCount(const ChatMessage& message, bool aiFilteredMode) {
    if (aiFilteredMode || !message.replyCount || *message.replyCount <= 0) return std::nullopt;
    return message.replyCount;
}

QString linkHostText(const QString& homepage) {
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    static const QRegularExpression www(QStringLiteral("^www\\."));
    QString host = homepage;
    host.remove(scheme);
    host.remove(www);
    return host;
}

double linkImageHeight(double width, const korv::Json& image) {
    double aspect = 16.0 / 9.0;
    if (image.is_object()) {
        const auto w = image.find("width");
        const auto h = image.find("height");
        if (w != image.end() && h != image.end() && w->is_number() && h->is_number()) {
            const auto iw = static_cast<qint64>(w->get<double>());
            const auto ih = static_cast<qint64>(h->get<double>());
            if (iw > 0 && ih > 0) aspect = double(iw) / double(ih);
        }
    }
    return std::clamp(width / aspect, width * 27.0 / 64.0, width * 81.0 / 128.0);
}

std::optional<QUrl> webLink(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

bool isPiiScored(const ChatMessage& message) {
    return message.containsPii.value_or(false) || message.piiScore.value_or(0) >= 50;
}

int textBubbleMinimumWidth(bool showEdited, bool piiScored) {
    if (showEdited && piiScored) return 120;
    if (piiScored) return 80;
    if (showEdited) return 42;
    return 28;
}

std::optional<qsizetype> cutAfterMaxLines(const QString& text, double width) {
    QFont font(QStringLiteral("NotoSansKR-Regular"));
    font.setPixelSize(13);
    // Line feeds end lines, as they do when the text is shown.
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qsizetype end = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        if (++lines > 25) {
            more = true;
            break;
        }
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (!more) return std::nullopt;
    return end;
}

bool exceedsMaxLines(const QString& text, double width) { return cutAfterMaxLines(text, width).has_value(); }

// ---- the popup menu

QList<BubbleMenuEntry> bubbleMenuEntries(const BubbleMenuFacts& f) {
    using korv_localization::getLocalizedLabel;
    QList<BubbleMenuEntry> out;
    const auto add = [&out](const QString& action, const QString& label) { out.append({action, label, false}); };
    if (f.embeddedOrFiltered) {
        add(QStringLiteral("roomentering"), getLocalizedLabel(QStringLiteral("go_to_message_2")));
    } else {
        add(QString(), QString());  // the reaction row
    }
    if (f.mine && f.scheduleMark != std::optional<bool>(false) && !f.processing) {
        add(QStringLiteral("schedule"),
            getLocalizedLabel(f.hasSchedules ? QStringLiteral("register_schedule") : QStringLiteral("check_schedule")));
    }
    if (!f.embeddedOrFiltered) add(QStringLiteral("reply"), getLocalizedLabel(QStringLiteral("reply_4")));
    add(QStringLiteral("copy"), getLocalizedLabel(QStringLiteral("copy_action")));
    if (f.pictures == 1) add(QStringLiteral("download_image"), getLocalizedLabel(QStringLiteral("save_photo")));
    if (f.pictures >= 2) {
        add(QStringLiteral("download_images_all"),
            getLocalizedLabel(QStringLiteral("bundle_download_with_count"))
                .replace(QStringLiteral("{count}"), QString::number(f.pictures)));
    }
    if (f.canEdit) add(QStringLiteral("edit"), getLocalizedLabel(QStringLiteral("edit_message")));
    if (f.canDelete) add(QStringLiteral("delete"), getLocalizedLabel(QStringLiteral("delete_message")));
    out.last().endLine = true;
    return out;
}

// ---- the bubble

namespace bubble_view_detail {

constexpr QRgb kOwnFill = 0xFF6EA9E6;
constexpr QRgb kOtherFill = 0xFFF8F8FF;

QCoro::Task<void> ignoreSaved(QCoro::Task<std::optional<QString>> task) { co_await std::move(task); }
QCoro::Task<void> ignoreDone(QCoro::Task<bool> task) { co_await std::move(task); }

bool hasFileAttachments(const ChatMessage& m) {
    return !m.msgAttachmentSounds.isEmpty() || !m.msgAttachmentVideos.isEmpty() || !m.msgAttachmentDocuments.isEmpty() ||
           !m.msgAttachmentArchives.isEmpty() || !m.msgAttachmentExecuteables.isEmpty() ||
           !m.msgAttachmentUndefineds.isEmpty();
}

QString fillStyle(bool own, bool transparent) {
    if (transparent) return QStringLiteral("background: transparent;");
    return QStringLiteral("background: %1; border-radius: 13px;")
        .arg(QColor::fromRgba(own ? kOwnFill : kOtherFill).name());
}

}  // namespace bubble_view_detail

KorvChatBubble::KorvChatBubble(KorvChatBubbleConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _widths(bubbleWidthsFor(_config.maxWidth)) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _cardActions = new AttachmentCardActions(this, this);
    connect(_cardActions, &AttachmentCardActions::changed, this, &KorvChatBubble::rebuild);
    if (_config.message && !_config.imageFile.isEmpty() && remotePictureUrl(_config.imageFile)) {
        korv::runDetached(
            [](QPointer<KorvChatBubble> self, ChatMessagePtr m, QString file) -> QCoro::Task<void> {
                co_await initializeCachedImageFile(m, file);
                if (self) self->rebuild();
            }(this, _config.message, _config.imageFile),
            "KorvChatBubble.cachedImage");
    }
    if (auto* source = bubbles::bubbleReactionSource()) {
        connect(source, &bubbles::BubbleReactionSource::changed, this, &KorvChatBubble::refreshReactions);
    }
    rebuild();
}

void KorvChatBubble::rebuild() {
    if (!_config.message) return;
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    _text = nullptr;
    _call = nullptr;
    _reactions = nullptr;
    _replyChip = nullptr;
    _chipRow = nullptr;
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const ChatMessage& m = *_config.message;
    if (_config.isEmbedded) {
        const double cap = _config.maxWidth > 0 ? _config.maxWidth * 0.95 : _widths.maxBubbleWidth;
        _widths.maxBubbleWidth = std::min(_widths.maxBubbleWidth, cap);
        _widths.maxPreviewWidth = std::min(_widths.maxPreviewWidth, cap);
    }

    // The date divider above the first message of a day.
    _divider = nullptr;
    if (!_config.isEmbedded) {
        QDateTime when = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(m.insertDate.time_since_epoch()).count());
        if (!m.utctime.isEmpty()) when = GetDateTimeFromString(m.utctime);
        if (const auto text = dateDividerText(when, _config.previousDateTime)) {
            _divider = new QLabel(*text, _content);
            _divider->setObjectName(QStringLiteral("korvBubbleDateDivider"));
            _divider->setAlignment(Qt::AlignCenter);
            _divider->setStyleSheet(QStringLiteral(
                "background: rgba(200,220,240,180); color: rgba(0,0,0,170); border-radius: 12px; padding: 3px 10px;"));
            auto* row = new QHBoxLayout();
            row->addStretch();
            row->addWidget(_divider);
            row->addStretch();
            column->addLayout(row);
        }
    }

    // The sender's name above another user's message.
    auto* messageRow = new QHBoxLayout();
    messageRow->setContentsMargins(_config.isEmbedded ? 2 : 8, _config.isEmbedded ? 2 : 10, _config.isEmbedded ? 2 : 8, 0);
    auto* body = new QVBoxLayout();
    body->setSpacing(3);
    if (!_config.isUserSide && !_config.isEmbedded) {
        auto* name = new QLabel(getUserNameFromInfomation(_config.userInfo.get()), _content);
        name->setObjectName(QStringLiteral("korvBubbleSender"));
        name->setStyleSheet(QStringLiteral("color: #505050; font-size: 12px; font-weight: 500;"));
        body->addWidget(name);
    }
    auto* contentRow = new QHBoxLayout();
    contentRow->setSpacing(4);
    QLabel* time = nullptr;
    if (!_config.isEmbedded && _config.timeText != QLatin1String("pass") && _config.linkDatas.isEmpty()) {
        time = new QLabel(_config.timeText, _content);
        time->setStyleSheet(QStringLiteral("color: #505050; font-size: 10px;"));
        time->setAlignment(Qt::AlignBottom);
    }
    if (_config.isUserSide && !_config.isEmbedded) contentRow->addStretch();
    if (_config.isUserSide && time) contentRow->addWidget(time, 0, Qt::AlignBottom);
    contentRow->addWidget(buildBody(), 0, Qt::AlignTop);
    _chipOver = new KorvScheduleChip(_config.message, KorvScheduleChip::Placement::overBubble, _content);
    contentRow->addWidget(_chipOver, 0, Qt::AlignBottom);
    if (!_config.isUserSide && time) contentRow->addWidget(time, 0, Qt::AlignBottom);
    body->addLayout(contentRow);
    if (m.msgVersion > 1) {
        auto* update = new QLabel(korv_localization::getLocalizedLabel(QStringLiteral("chat_msg_update_required")), _content);
        update->setStyleSheet(QStringLiteral("color: #F57C00; font-size: 11px; font-style: italic;"));
        body->addWidget(update);
    }
    if (!_call && _config.linkDatas.isEmpty()) body->addWidget(buildBottomRow());
    if (_config.isUserSide && !_config.isEmbedded) messageRow->addStretch();
    messageRow->addLayout(body);
    if (!_config.isUserSide || _config.isEmbedded) messageRow->addStretch();
    auto* frame = new QWidget(_content);
    frame->setObjectName(QStringLiteral("korvBubbleRow"));
    frame->setLayout(messageRow);
    if (_config.isHighlighted) {
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setStyleSheet(QStringLiteral(
            "#korvBubbleRow { background: rgba(110,169,230,128); border: 0.5px solid rgba(110,169,230,217); "
            "border-radius: 14px; }"));
    }
    column->addWidget(frame);
    if (!_config.linkDatas.isEmpty()) column->addWidget(buildLinkRow());
    _layout->addWidget(_content);
    Q_EMIT rebuilt();
}

QWidget* KorvChatBubble::buildBody() {
    const ChatMessage& m = *_config.message;
    _call = nullptr;
    _text = nullptr;
    if (m.msgType == QLatin1String("callmsg") || isCallText(m.message())) return buildCallEntry();
    if (!_config.imageFile.isEmpty()) return buildPicture();
    if (bubble_view_detail::hasFileAttachments(m)) return buildFileCards();
    return buildTextBubble();
}

QWidget* KorvChatBubble::buildTextBubble() {
    const ChatMessage& m = *_config.message;
    const bool own = _config.isUserSide;
    const bool showEdited = m.isEdited && !m.isDeleted;
    const bool emojiOnly = isOnlyEmoji2(m.message());
    QString text = m.message();
    if (m.isProtected && !m.isDeleted) text = korv_localization::getLocalizedLabel(QStringLiteral("moderation.filtered"));
    const double textWidth = _widths.maxBubbleWidth - 20 - (m.schedulesLoaded.value_or(false) ? 14 : 0);
    const bool overLong = exceedsMaxLines(text, textWidth);

    auto* bubble = new QWidget(_content);
    bubble->setObjectName(QStringLiteral("korvTextBubble"));
    bubble->setAttribute(Qt::WA_StyledBackground);
    bubble->setStyleSheet(QStringLiteral("#korvTextBubble { %1 }").arg(bubble_view_detail::fillStyle(own, emojiOnly)));
    bubble->setMinimumWidth(textBubbleMinimumWidth(showEdited, isPiiScored(m)));
    bubble->setMaximumWidth(int(_widths.maxBubbleWidth));
    auto* v = new QVBoxLayout(bubble);
    v->setContentsMargins(10, 8, m.schedulesLoaded.value_or(false) ? 24 : 10, 8);
    _text = new QLabel(bubble);
    _text->setObjectName(QStringLiteral("korvBubbleText"));
    _text->setWordWrap(true);
    _text->setTextFormat(Qt::PlainText);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _text->setContextMenuPolicy(Qt::NoContextMenu);
    QString shown = text;
    if (overLong) {
        // At most 25 lines: the footer hands the whole text to the host.
        const qsizetype end = cutAfterMaxLines(text, textWidth).value_or(text.size());
        shown = text.left(end).trimmed() + QStringLiteral("…");
    }
    if (showEdited) shown += QLatin1Char('\n');
    _text->setText(shown);
    QFont font(QStringLiteral("NotoSansKR-Regular"));
    font.setPixelSize(emojiOnly ? int(_widths.widthScale * 60) : 13);
    font.setItalic(m.isDeleted || m.isProtected);
    _text->setFont(font);
    // Emoji stand free of the bubble: drawn dark on the page, not white.
    QString ink = own ? QStringLiteral("white") : QStringLiteral("black");
    if (emojiOnly) ink = palette().color(QPalette::WindowText).name();
    _text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ink));
    v->addWidget(_text);
    if (overLong) {
        auto* footer = new QPushButton(korv_localization::getLocalizedLabel(QStringLiteral("view_all")), bubble);
        footer->setObjectName(QStringLiteral("korvBubbleViewAll"));
        footer->setFlat(true);
        footer->setStyleSheet(QStringLiteral("color: %1; text-align: left; border-top: 1px solid %2; "
                                             "padding-top: 10px; font-size: 12px;")
                                  .arg(own ? "white" : "black", own ? "rgba(255,255,255,128)" : "rgba(0,0,0,40)"));
        connect(footer, &QPushButton::clicked, this, [this] {
            if (_config.callbacks.onViewAllEvent) {
                _config.callbacks.onViewAllEvent(_config.message,
                                                 korv_localization::getLocalizedLabel(QStringLiteral("view_all")));
            }
        });
        v->addWidget(footer);
    }
    if (showEdited) {
        auto* edited = new QLabel(korv_localization::getLocalizedLabel(QStringLiteral("edited")), bubble);
        edited->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; background: transparent;")
                                  .arg(own ? "#FCFCFE" : "#1E88E5"));
        v->addWidget(edited, 0, Qt::AlignRight);
    }
    return bubble;
}

QWidget* KorvChatBubble::buildCallEntry() {
    const CallEntry entry = callEntryFor(_config.message->message());
    const bool own = _config.isUserSide;
    auto* box = new QPushButton(_content);
    box->setObjectName(QStringLiteral("korvBubbleCall"));
    const QString mark = entry.declined || entry.cancelled ? QStringLiteral("☎✕") : (entry.video ? QStringLiteral("🎥") : QStringLiteral("☎"));
    QString label = mark + QStringLiteral("  ") + entry.title;
    if (entry.subtitle) label += QLatin1Char('\n') + *entry.subtitle;
    box->setText(label);
    box->setStyleSheet(QStringLiteral("QPushButton { %1 color: %2; padding: 8px 12px; font-size: 13px; font-weight: 600; "
                                      "text-align: left; }")
                           .arg(bubble_view_detail::fillStyle(own, false), own ? "white" : "black"));
    connect(box, &QPushButton::clicked, this, [this] {
        if (_config.callbacks.onCallEvent) _config.callbacks.onCallEvent(_config.message);
    });
    _call = box;
    return box;
}

QWidget* KorvChatBubble::buildPicture() {
    auto* cell = new QLabel(_content);
    cell->setObjectName(QStringLiteral("korvBubblePicture"));
    const int side = int(_widths.maxBubbleWidth);
    cell->setFixedSize(side, side * 3 / 4);
    cell->setAlignment(Qt::AlignCenter);
    cell->setStyleSheet(QStringLiteral("background: #E8EEF5; border-radius: 13px;"));
    cell->setCursor(Qt::PointingHandCursor);
    // The kit's picture: only the file cache's copy of an http(s) address is
    // decoded, off the UI thread; a local path in the message never is.
    auto* picture = new KorvCachedPicture(cell);
    QPointer<QLabel> guard(cell);
    connect(picture, &KorvCachedPicture::changed, cell, [guard, picture] {
        if (!guard || picture->state() != KorvCachedPicture::State::ready) return;
        guard->setPixmap(QPixmap::fromImage(picture->image())
                             .scaled(guard->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    });
    picture->setUrl(_config.imageFile, side * 2);
    return cell;
}

QWidget* KorvChatBubble::buildFileCards() {
    const ChatMessage& m = *_config.message;
    auto* column = new QWidget(_content);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const bool temporary = m.msgcode.contains(QLatin1String("temporary_code"));
    for (const QList<korv::Json>* list : {&m.msgAttachmentSounds, &m.msgAttachmentVideos, &m.msgAttachmentDocuments,
                                          &m.msgAttachmentArchives, &m.msgAttachmentExecuteables,
                                          &m.msgAttachmentUndefineds}) {
        for (const korv::Json& record : *list) {
            const std::optional<AttachmentCard> card = attachmentCardOf(record);
            if (!card) continue;
            const std::optional<QString> saved = savedCopyOf(m, *card);
            auto* frame = new QWidget(column);
            frame->setObjectName(QStringLiteral("korvFileCard"));
            frame->setAttribute(Qt::WA_StyledBackground);
            frame->setStyleSheet(QStringLiteral("#korvFileCard { background: #F8F8FF; border-radius: 13px; }"));
            frame->setFixedWidth(int(_widths.maxBubbleWidth));
            auto* h = new QHBoxLayout(frame);
            h->setContentsMargins(10, 7, 10, 7);
            auto* ext = new QLabel(card->extension.isEmpty() ? QStringLiteral("?") : card->extension, frame);
            ext->setFixedWidth(30);
            ext->setAlignment(Qt::AlignCenter);
            ext->setStyleSheet(QStringLiteral("font-size: 8px; color: rgba(0,0,0,128);"));
            h->addWidget(ext);
            auto* info = new QVBoxLayout();
            auto* name = new QLabel(card->displayName, frame);
            name->setWordWrap(true);
            name->setTextFormat(Qt::PlainText);
            name->setStyleSheet(QStringLiteral("font-size: 12px; color: black;"));
            info->addWidget(name);
            QString sizeLabel = korv_localization::getLocalizedLabel(QStringLiteral("file_size_label"));
            if (sizeLabel.contains(QStringLiteral("{size}")) || sizeLabel.contains(QStringLiteral("{filesize}"))) {
                sizeLabel.replace(QStringLiteral("{size}"), card->sizeText).replace(QStringLiteral("{filesize}"), card->sizeText);
            } else {
                sizeLabel += QStringLiteral(": ") + card->sizeText;
            }
            auto* size = new QLabel(sizeLabel, frame);
            size->setObjectName(QStringLiteral("korvFileSize"));
            size->setStyleSheet(QStringLiteral("font-size: 10px; color: rgba(0,0,0,128);"));
            info->addWidget(size);
            if (!_config.isEmbedded && !temporary) {
                auto* buttons = new QHBoxLayout();
                buttons->addStretch();
                auto* first = new QPushButton(
                    korv_localization::getLocalizedLabel(saved ? QStringLiteral("open_2") : QStringLiteral("save_file")),
                    frame);
                auto* second = new QPushButton(
                    korv_localization::getLocalizedLabel(saved ? QStringLiteral("view_file") : QStringLiteral("save_as")),
                    frame);
                first->setObjectName(saved ? QStringLiteral("korvFileOpen") : QStringLiteral("korvFileSave"));
                second->setObjectName(saved ? QStringLiteral("korvFileReveal") : QStringLiteral("korvFileSaveAs"));
                first->setEnabled(!_cardActions->busy());
                for (QPushButton* b : {first, second}) {
                    b->setFlat(true);
                    b->setStyleSheet(QStringLiteral("color: #1E88E5; font-size: 12px; padding: 3px 8px;"));
                    buttons->addWidget(b);
                }
                QPointer<KorvChatBubble> self(this);
                const AttachmentCard c = *card;
                if (saved) {
                    const QString path = *saved;
                    connect(first, &QPushButton::clicked, this, [self, path] {
                        if (!self) return;
                        korv::runDetached(
                            [](QPointer<KorvChatBubble> bubble, ChatMessagePtr msg, QString p) -> QCoro::Task<void> {
                                const bool opened = co_await bubble->_cardActions->open(msg, p);
                                if (!opened && bubble) {
                                    lib_korv_ui::showKorvSnackBar(bubble, korv_localization::getLocalizedLabel(
                                                                              QStringLiteral("failed")),
                                                                  std::chrono::seconds(2));
                                }
                            }(self, self->_config.message, path),
                            "KorvChatBubble.open");
                    });
                    connect(second, &QPushButton::clicked, this, [self, path] {
                        if (self) {
                            korv::runDetached(bubble_view_detail::ignoreDone(self->_cardActions->reveal(path)),
                                              "KorvChatBubble.reveal");
                        }
                    });
                } else {
                    connect(first, &QPushButton::clicked, this, [self, c] {
                        if (self) {
                            korv::runDetached(
                                bubble_view_detail::ignoreSaved(self->_cardActions->save(self->_config.message, c, false)),
                                "KorvChatBubble.save");
                        }
                    });
                    connect(second, &QPushButton::clicked, this, [self, c] {
                        if (self) {
                            korv::runDetached(
                                bubble_view_detail::ignoreSaved(self->_cardActions->save(self->_config.message, c, true)),
                                "KorvChatBubble.saveAs");
                        }
                    });
                }
                info->addLayout(buttons);
            }
            h->addLayout(info, 1);
            v->addWidget(frame);
        }
    }
    return column;
}

QWidget* KorvChatBubble::buildLinkRow() {
    const korv::Json link = _config.linkDatas.first();
    const auto text = [&link](const char* key) {
        const auto it = link.is_object() ? link.find(key) : link.end();
        return link.is_object() && it != link.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                       : QString();
    };
    auto* row = new QWidget(_content);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(_config.isUserSide ? 0 : (_config.isEmbedded ? 2 : 44), 4, _config.isUserSide ? 16 : 0, 0);
    auto* cardRow = new QHBoxLayout();
    const int w = int(_widths.maxPreviewWidth);
    auto* card = new QPushButton(row);
    card->setObjectName(QStringLiteral("korvBubbleLinkCard"));
    card->setFixedWidth(w);
    card->setStyleSheet(QStringLiteral("#korvBubbleLinkCard { background: white; border-radius: 13px; text-align: left; }"));
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(0, 0, 0, 8);
    auto* image = new QLabel(card);
    image->setObjectName(QStringLiteral("korvBubbleLinkImage"));
    const auto imageInfo = link.is_object() ? link.find("image") : link.end();
    image->setFixedSize(w, int(linkImageHeight(w, link.is_object() && imageInfo != link.end() ? *imageInfo : korv::Json())));
    image->setAlignment(Qt::AlignCenter);
    image->setStyleSheet(QStringLiteral("background: #EEEEEE; color: #BDBDBD; font-size: 40px; "
                                        "border-top-left-radius: 13px; border-top-right-radius: 13px;"));
    image->setText(QStringLiteral("🔗"));
    const QString thumb = text("thumbimage");
    if (webLink(thumb)) {
        auto* picture = new KorvCachedPicture(image);
        QPointer<QLabel> guard(image);
        connect(picture, &KorvCachedPicture::changed, image, [guard, picture] {
            if (!guard || picture->state() != KorvCachedPicture::State::ready) return;
            guard->setPixmap(QPixmap::fromImage(picture->image())
                                 .scaled(guard->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        });
        picture->setUrl(thumb, w * 2);
    }
    cv->addWidget(image);
    const auto addText = [&](const QString& t, const char* style, int lines) {
        if (t.isEmpty()) return;
        auto* label = new QLabel(t, card);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(QString::fromLatin1(style));
        if (lines > 0) label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
        label->setContentsMargins(8, 0, 8, 0);
        cv->addWidget(label);
    };
    addText(text("title"), "color: #212121; font-size: 14px; background: transparent;", 0);
    addText(text("description"), "color: #757575; font-size: 12px; background: transparent;", 5);
    addText(linkHostText(text("homepage")), "color: #9E9E9E; font-size: 11px; background: transparent;", 1);
    card->setFixedHeight(cv->sizeHint().height());
    const QString url = text("url");
    const QString homepage = text("homepage");
    connect(card, &QPushButton::clicked, this, [url, homepage] {
        // Only web addresses open, in the browser; the home page when the link does not.
        bool opened = false;
        if (const auto link = webLink(url)) opened = UrlOpener::instance().open(*link, UrlOpener::Mode::externalApplication);
        if (!opened) {
            if (const auto home = webLink(homepage)) UrlOpener::instance().open(*home, UrlOpener::Mode::externalApplication);
        }
    });
    QLabel* time = nullptr;
    if (!_config.isEmbedded && _config.timeText != QLatin1String("pass")) {
        time = new QLabel(_config.timeText, row);
        time->setStyleSheet(QStringLiteral("color: #505050; font-size: 10px;"));
    }
    if (_config.isUserSide) cardRow->addStretch();
    if (_config.isUserSide && time) cardRow->addWidget(time, 0, Qt::AlignBottom);
    cardRow->addWidget(card, 0, Qt::AlignBottom);
    if (!_config.isUserSide && time) cardRow->addWidget(time, 0, Qt::AlignBottom);
    if (!_config.isUserSide) cardRow->addStretch();
    v->addLayout(cardRow);
    v->addWidget(buildBottomRow());
    return row;
}

QWidget* KorvChatBubble::buildBottomRow() {
    auto* row = new QWidget(_content);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(_config.isUserSide ? 0 : 10, 5, _config.isUserSide ? 8 : 0, 0);
    h->setSpacing(5);
    if (_config.isUserSide) h->addStretch();
    _reactions = new QPushButton(row);
    _reactions->setObjectName(QStringLiteral("korvBubbleReactions"));
    _reactions->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgba(0,0,0,31); border: 1px solid rgba(0,0,0,31); border-radius: 11px; "
        "padding: 2px 8px; color: #F8F8FF; }"));
    // A tap lists who reacted with what (the bubbles' own sheet, where the
    // signed-in user can take a reaction back).
    connect(_reactions, &QPushButton::clicked, this, [this] {
        auto* source = bubbles::bubbleReactionSource();
        if (!source || !_config.message) return;
        ChatBubbleData data;
        data.roomcode = _config.message->roomcode;
        data.msgcode = _config.message->msgcode;
        QList<EmotionGroup> groups = source->summaryFor(data.roomcode, data.msgcode);
        groups.removeIf([](const EmotionGroup& g) { return g.usercodes.isEmpty(); });
        if (!groups.isEmpty()) bubbles::showReactionSheet(this, data, groups);
    });
    h->addWidget(_reactions);
    _chipRow = new KorvScheduleChip(_config.message, KorvScheduleChip::Placement::underLink, row);
    h->addWidget(_chipRow);
    _replyChip = nullptr;
    if (const auto count = replyChipCount(*_config.message, _config.isAiFilteredMode)) {
        _replyChip = new QPushButton(QLatin1Char(' ') + QString::number(*count) + QStringLiteral(" ↩"), row);
        _replyChip->setObjectName(QStringLiteral("korvBubbleReplyCount"));
        _replyChip->setStyleSheet(QStringLiteral(
            "QPushButton { background: #FCFCFC; border: 1px solid #C8C8C8; border-radius: 11px; padding: 2px 8px; "
            "color: black; }"));
        connect(_replyChip, &QPushButton::clicked, this, &KorvChatBubble::openReplies);
        h->addWidget(_replyChip);
    }
    if (!_config.isUserSide) h->addStretch();
    refreshReactions();
    return row;
}

void KorvChatBubble::refreshReactions() {
    if (!_reactions || !_config.message) return;
    QString text;
    if (auto* source = bubbles::bubbleReactionSource()) {
        for (const EmotionGroup& g : source->summaryFor(_config.message->roomcode, _config.message->msgcode)) {
            if (g.usercodes.isEmpty()) continue;
            text += g.expression;
            if (g.usercodes.size() > 1) text += QString::number(g.usercodes.size()) + QLatin1Char(' ');
        }
    }
    _reactions->setText(text.trimmed());
    _reactions->setVisible(!text.isEmpty());
}

void KorvChatBubble::openReplies() {
    const ChatMessagePtr parent = _config.message;
    if (!parent) return;
    std::vector<ChatMessagePtr> replies =
        reply_thread::repliesFromPool(KORV_INTERFACE_PROVIDER::instance().chatMessagePool(), parent->msgcode);
    if (replies.empty()) return;
    const QString groupCode = _config.userInfo ? _config.userInfo->groupCode : QString();
    QPointer<KorvChatBubble> self(this);
    auto jump = [self](ChatMessagePtr picked) {
        if (self && picked && self->_config.callbacks.onMoveToMessageEvent) self->_config.callbacks.onMoveToMessageEvent(picked);
    };
    korv::runDetached(reply_thread::showReplyThread(this, parent, std::move(replies), groupCode, jump),
                      "KorvChatBubble.replies");
}

// ---- menu and gestures

QList<BubbleMenuEntry> KorvChatBubble::menuEntries() const {
    const ChatMessage& m = *_config.message;
    if (m.isDeleted || m.isProtected) return {};
    BubbleMenuFacts f;
    f.embeddedOrFiltered = _config.isEmbedded || _config.isAiFilteredMode;
    f.mine = model_user::isMyCode(m.usercode);
    f.scheduleMark = m.schedulesLoaded;
    f.hasSchedules = std::any_of(m.korvSchedule.begin(), m.korvSchedule.end(),
                                 [](const KorvSchedule& s) { return !s.isDeleted(); });
    f.processing = m.isBusy;
    f.pictures = int(m.msgAttachmentImages.size());
    const EditDeletePermission permission =
        m.canEditOrDelete(KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode);
    f.canEdit = permission.canEdit;
    f.canDelete = permission.canDelete;
    return bubbleMenuEntries(f);
}

void KorvChatBubble::showPopupMenu(QPoint globalPos) {
    const QList<BubbleMenuEntry> entries = menuEntries();
    if (entries.isEmpty()) return;
    if (_menu) _menu->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("korvBubbleMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu { background: #F8F8FF; border-radius: 16px; }"));
    for (const BubbleMenuEntry& e : entries) {
        if (e.action.isEmpty()) {
            auto* row = new QWidget(menu);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(8, 4, 8, 4);
            const QString mine = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
            QList<EmotionGroup> summary;
            if (auto* source = bubbles::bubbleReactionSource()) {
                summary = source->summaryFor(_config.message->roomcode, _config.message->msgcode);
            }
            for (const QString& r : offeredReactions(summary, mine)) {
                auto* b = new QPushButton(r, row);
                b->setObjectName(QStringLiteral("korvReaction"));
                b->setFlat(true);
                b->setStyleSheet(QStringLiteral("font-size: 24px; font-family: 'NotoColorEmoji';"));
                QPointer<KorvChatBubble> self(this);
                connect(b, &QPushButton::clicked, menu, [self, menu, r] {
                    if (self) korv::runDetached(self->react(r), "KorvChatBubble.react");
                    menu->close();
                });
                h->addWidget(b);
            }
            auto* action = new QWidgetAction(menu);
            action->setDefaultWidget(row);
            menu->addAction(action);
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(e.label);
        a->setData(e.action);
        if (!e.endLine) menu->addSeparator();
    }
    QPointer<KorvChatBubble> self(this);
    connect(menu, &QMenu::triggered, this, [self](QAction* a) {
        const QString action = a->data().toString();
        if (self && !action.isEmpty()) self->dispatch(action);
    });
    _menu = menu;
    menu->popup(globalPos);
}

void KorvChatBubble::dispatch(const QString& action) {
    const ChatMessagePtr m = _config.message;
    const auto& cb = _config.callbacks;
    if (action == QLatin1String("roomentering")) {
        if (cb.onMoveToMessageEvent) cb.onMoveToMessageEvent(m);
    } else if (action == QLatin1String("reply")) {
        if (cb.onReplyEvent) cb.onReplyEvent(m);
    } else if (action == QLatin1String("copy")) {
        QApplication::clipboard()->setText(m->message());
    } else if (action == QLatin1String("edit")) {
        if (cb.onEditEvent) cb.onEditEvent(m);
    } else if (action == QLatin1String("delete")) {
        if (cb.onDeleteEvent) cb.onDeleteEvent(m);
    } else if (action == QLatin1String("schedule")) {
        korv::runDetached(extractSchedules(), "KorvChatBubble.schedule");
    } else if (action == QLatin1String("download_image")) {
        korv::runDetached(saveFirstPicture(), "KorvChatBubble.savePicture");
    } else if (action == QLatin1String("download_images_all")) {
        korv::runDetached(saveAllPictures(), "KorvChatBubble.saveAll");
    }
}

// The menu's schedule entry: known schedules open the list; otherwise the
// shared extraction reads the message (one run per message) and the list
// or its guidance follows while the bubble is still shown.
QCoro::Task<void> KorvChatBubble::extractSchedules() {
    const ChatMessagePtr m = _config.message;
    if (!m) co_return;
    QPointer<KorvChatBubble> self(this);
    m->getSchedulesFromPool();
    if (!m->korvSchedule.isEmpty()) {
        co_await KorvBubbleScheduleScreens::instance().openScheduleList(this, m);
        co_return;
    }
    if (m->isBusy) {
        schedule_feedback::showScheduleFeedback(
            this, korv_localization::getLocalizedLabel(QStringLiteral("searching_schedule_please_wait")));
        co_return;
    }
    m->isBusy = true;
    rebuild();
    ExtractionResult result;
    try {
        result = co_await ScheduleExtractionService::extract(m);
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("[KorvChatBubble] schedule extraction failed: ") + QString::fromUtf8(e.what()));
        result = ExtractionResult{ExtractionStatus::error, {}};
    }
    m->isBusy = false;
    if (!self) co_return;
    self->rebuild();
    if (result.hasSchedules()) {
        co_await KorvBubbleScheduleScreens::instance().openScheduleList(self.data(), m);
    } else if (const auto guidance = result.guidanceMessage(!m->msgAttachmentImages.isEmpty())) {
        schedule_feedback::showScheduleFeedback(self.data(), *guidance);
    }
}

QCoro::Task<void> KorvChatBubble::react(QString expression) {
    auto* source = bubbles::bubbleReactionSource();
    const ChatMessagePtr m = _config.message;
    if (!source || !m) co_return;
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    QPointer<KorvChatBubble> self(this);
    const QString json = reactionJson(expression);
    try {
        co_await source->setEmotionAsList(QStringLiteral("insert"), me, m->msgcode, json, m->roomcode,
                                          QStringLiteral("N"), QString());
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[KorvChatBubble] reaction failed: ") + QString::fromUtf8(e.what()));
    }
    if (self) self->refreshReactions();
}

QCoro::Task<void> KorvChatBubble::saveFirstPicture() {
    const ChatMessagePtr m = _config.message;
    if (!m || m->msgAttachmentImages.isEmpty()) co_return;
    const BatchImageFile file = BatchImageFile::fromAttachment(m->msgAttachmentImages.first());
    if (file.file.isEmpty()) co_return;
    const QString name = media_batch_download::fileNameOf(
        0, media_batch_download::nameSuffixFor(getUserNameFromInfomation(_config.userInfo.get())),
        media_batch_download::timeStampOf(QDateTime::currentDateTime()), QDateTime::currentMSecsSinceEpoch() % 100000,
        file.isGif);
    QPointer<QWidget> ui(this);
    try {
        // The user picks the place; the picture is not opened afterwards.
        const std::optional<QString> noTarget;
        QWidget* context = ui.data();
        co_await transfer_helper::downloadAndSaveFile_desktop_with_Caching(context, noTarget, file.file, name, false);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[KorvChatBubble] download_image failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> KorvChatBubble::saveAllPictures() {
    const ChatMessagePtr m = _config.message;
    if (!m || m->msgAttachmentImages.size() < 2) co_return;
    QList<BatchImageFile> files;
    for (const korv::Json& a : m->msgAttachmentImages) files.append(BatchImageFile::fromAttachment(a));
    const QString suffix = media_batch_download::nameSuffixFor(getUserNameFromInfomation(_config.userInfo.get()));
    // One download after another, each with the stall limits of the batch save.
    co_await media_batch_download::saveImageBatchToDevice(this, files, suffix);
}

void KorvChatBubble::contextMenuEvent(QContextMenuEvent* event) {
    qaivDebugPrint(QStringLiteral("오른쪽 클릭"));
    showPopupMenu(event->globalPos());
    event->accept();
}

void KorvChatBubble::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!_config.isEmbedded && _config.callbacks.onReplyEvent) _config.callbacks.onReplyEvent(_config.message);
    QWidget::mouseDoubleClickEvent(event);
}

void KorvChatBubble::mousePressEvent(QMouseEvent* event) {
    if (_config.callbacks.onTapEvent) _config.callbacks.onTapEvent(_config.message);
    if (event->button() == Qt::LeftButton && !_config.imageFile.isEmpty() && _config.callbacks.onMediaEvent) {
        if (QWidget* picture = findChild<QWidget*>(QStringLiteral("korvBubblePicture"));
            picture && picture->isVisible() && picture->rect().contains(picture->mapFrom(this, event->position().toPoint()))) {
            _config.callbacks.onMediaEvent(_config.message, 0);
        }
    }
    QWidget::mousePressEvent(event);
}

}  // namespace korv_chat_bubble
