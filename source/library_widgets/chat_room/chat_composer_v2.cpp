#include "library_widgets/chat_room/chat_composer_v2.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/chat_room/chat_polish_widgets.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_bubble/reply_preview_resolver.h"
#include "services/chat_room/chat_composer_controller.h"

namespace composer_view_detail {

constexpr QRgb kComposerBlue = 0xFF1E88E5;
constexpr QRgb kComposerOrange = 0xFFFF9800;

QString composerLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString composerCss(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QToolButton* composerIconButton(QWidget* parent, const char* icon, const QColor& color, int size, const char* accessible) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFont(lib_korv_ui::materialIconFont(size));
    b->setText(QString(QChar(static_cast<char16_t>(lib_korv_ui::materialCodePoint(QString::fromLatin1(icon))))));
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;background:transparent;}"
                                    "QToolButton:focus{border:1px solid %2;border-radius:4px;}")
                         .arg(composerCss(color), composerCss(lib_korv_ui::KorvTheme::current().focus)));
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(composerLabel(accessible));
    return b;
}

// The first-use guide of the polish.
QCoro::Task<void> showPolishGuide(QWidget* context) {
    const QString body = composerLabel("spelling_and_phrasing_in_your") + QStringLiteral("\n\n") + composerLabel("sent_text_is_not_stored");
    co_await lib_korv_ui::showKorvAdaptiveAlert(context, QStringLiteral("text_polishing"), body, QString(),
                                                QStringLiteral("ok_2"));
}

QString piiConfirmBody(const QString& categories) {
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("polish_pii_confirm_body"),
                                                          {{QStringLiteral("categories"), categories}});
}

// Asks before a text holding personal data is polished (masked).
QCoro::Task<bool> confirmPolishPii(QWidget* context, QString categories, QStringList, QString) {
    const QString body = piiConfirmBody(categories);
    co_return co_await lib_korv_ui::showKorvAdaptiveConfirm(context, body, QStringLiteral("polish_pii_confirm_title"),
                                                            QStringLiteral("ok"), QStringLiteral("cancel"), true, true);
}

// The edit or reply banner: icon (or thumbnail), title over subtitle, an
// optional control, and ×.
class ComposerBanner : public QWidget {
public:
    ComposerBanner(const QColor& accent, const char* icon, const QString& title, const QString& subtitle, bool isDark,
                   QWidget* trailing, QWidget* parent)
        : QWidget(parent), _isDark(isDark) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 4, 6);
        row->setSpacing(8);
        auto* glyph = new QLabel(this);
        glyph->setFont(lib_korv_ui::materialIconFont(20));
        glyph->setText(QString(QChar(static_cast<char16_t>(lib_korv_ui::materialCodePoint(QString::fromLatin1(icon))))));
        glyph->setStyleSheet(QStringLiteral("color:%1;").arg(composerCss(accent)));
        row->addWidget(glyph);
        auto* column = new QVBoxLayout();
        column->setSpacing(1);
        _title = new QLabel(this);
        _title->setFont(lib_korv_ui::korvFont(12, QFont::Bold));
        _title->setStyleSheet(QStringLiteral("color:%1;").arg(composerCss(accent)));
        _titleText = title;
        _subtitle = new QLabel(this);
        _subtitle->setFont(lib_korv_ui::korvFont(12));
        _subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(composerCss(isDark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138))));
        _subtitleText = subtitle;
        column->addWidget(_title);
        column->addWidget(_subtitle);
        row->addLayout(column, 1);
        if (trailing) row->addWidget(trailing);
        closeButton = composerIconButton(this, "close", isDark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138), 18,
                                 "chat_composer_close_banner");
        row->addWidget(closeButton);
        _title->setMinimumWidth(10);
        _subtitle->setMinimumWidth(10);
    }
    QToolButton* closeButton = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override {
        // One line each, cut with an ellipsis.
        const int w = std::max(10, _title->width());
        _title->setText(_title->fontMetrics().elidedText(_titleText, Qt::ElideRight, w));
        const QString oneLine = QString(_subtitleText).replace(QLatin1Char('\n'), QLatin1Char(' '));
        _subtitle->setText(_subtitle->fontMetrics().elidedText(oneLine, Qt::ElideRight, std::max(10, _subtitle->width())));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_isDark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 10));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    bool _isDark;
    QLabel* _title;
    QLabel* _subtitle;
    QString _titleText;
    QString _subtitleText;
};

}  // namespace composer_view_detail

using namespace composer_view_detail;

// ---- text field

int ChatComposerTextEdit::lineHeight() const { return fontMetrics().lineSpacing(); }

QSize ChatComposerTextEdit::sizeHint() const {
    // 3 to 8 visible lines; beyond that the field scrolls.
    const int lines = std::clamp(static_cast<int>(document()->documentLayout()->documentSize().height()), 3, 8);
    const int frame = static_cast<int>(document()->documentMargin() * 2) + contentsMargins().top() + contentsMargins().bottom();
    return {200, std::max(40, lines * lineHeight() + frame)};
}

QSize ChatComposerTextEdit::minimumSizeHint() const { return {60, sizeHint().height()}; }

void ChatComposerTextEdit::keyPressEvent(QKeyEvent* event) {
    if (keyHandler && keyHandler(event)) return;
    QPlainTextEdit::keyPressEvent(event);
}

void ChatComposerTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (menuHandler) {
        menuHandler(event);
        return;
    }
    QPlainTextEdit::contextMenuEvent(event);
}

// ---- send button

ChatComposerSendButton::ChatComposerSendButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(40, 40);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(composerLabel("chat_composer_send"));
}

void ChatComposerSendButton::setState(Look look, bool sending, bool isDark) {
    if (look == _look && sending == _sending && isDark == _isDark) return;
    _look = look;
    _sending = sending;
    _isDark = isDark;
    setObjectName(look == Look::editing ? QStringLiteral("send-check") : QStringLiteral("send-arrow"));
    update();
}

QColor ChatComposerSendButton::fill() const {
    switch (_look) {
    case Look::editing: return QColor::fromRgba(kComposerOrange);
    case Look::active: return QColor::fromRgba(kComposerBlue);
    case Look::inactive: break;
    }
    return QColor::fromRgba(_isDark ? 0xFF303236 : 0xFFE4E6EB);
}

void ChatComposerSendButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_sending ? 0.6 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    const double scale = _look == Look::inactive ? 0.9 : 1.0;
    const QRectF circle = QRectF(rect()).adjusted(20 * (1 - scale), 20 * (1 - scale), -20 * (1 - scale), -20 * (1 - scale));
    p.drawEllipse(circle);
    QColor icon = Qt::white;
    if (_look == Look::inactive) icon = _isDark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 97);
    lib_korv_ui::paintMaterialIcon(p, circle, _look == Look::editing ? u"check" : u"arrow_upward", icon, 22 * scale);
    if (hasFocus()) {
        p.setOpacity(1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(lib_korv_ui::KorvTheme::current().focus, 1.5));
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void ChatComposerSendButton::mouseReleaseEvent(QMouseEvent* event) {
    if (_sending || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    Q_EMIT pressed();
}

void ChatComposerSendButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!_sending) Q_EMIT pressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- composer

ChatComposerV2::ChatComposerV2(ChatComposerV2Config config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _controller(_config.controller) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    _bannerSlot = new QVBoxLayout();
    _bannerSlot->setContentsMargins(12, 0, 12, 0);
    _bannerSlot->setSpacing(6);
    column->addLayout(_bannerSlot);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    _leading = new QWidget(this);
    auto* leading = new QVBoxLayout(_leading);
    leading->setContentsMargins(0, 0, 4, 0);
    leading->setSpacing(0);
    _leadingTrigger = new ChatPolishTriggerButton(_controller, _isDark(), _leading);
    leading->addWidget(_leadingTrigger);
    _attach = composerIconButton(_leading, "attach_file", _isDark() ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138), 24,
                         "chat_composer_attach");
    _attach->setFixedSize(40, 40);
    connect(_attach, &QToolButton::clicked, this, &ChatComposerV2::_fireAttachment);
    leading->addWidget(_attach);
    row->addWidget(_leading, 0, Qt::AlignBottom);

    _inputBox = new QWidget(this);
    auto* boxLayout = new QHBoxLayout(_inputBox);
    boxLayout->setContentsMargins(10, 2, 26, 2);
    _input = new ChatComposerTextEdit(_inputBox);
    _input->setObjectName(QStringLiteral("composer-input"));
    _input->setAccessibleName(composerLabel("chat_composer_input"));
    _input->setPlaceholderText(composerLabel("polite_words"));
    _input->setFrameShape(QFrame::NoFrame);
    _input->setFont(lib_korv_ui::korvFont(15));
    _input->setTabChangesFocus(true);
    _input->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;}"));
    _input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _input->keyHandler = [this](QKeyEvent* e) { return _handleKey(e); };
    _input->menuHandler = [this](QContextMenuEvent* e) { _showContextMenu(e); };
    boxLayout->addWidget(_input);
    _clear = composerIconButton(_inputBox, "cancel", _isDark() ? QColor(255, 255, 255, 120) : QColor(0, 0, 0, 90), 16,
                        "chat_composer_clear");
    _clear->setFixedSize(20, 20);
    connect(_clear, &QToolButton::clicked, this, [this] {
        if (_controller) _controller->clearInput();
    });
    _inputBox->installEventFilter(this);
    row->addWidget(_inputBox, 1, Qt::AlignBottom);
    row->addSpacing(6);
    _send = new ChatComposerSendButton(this);
    connect(_send, &ChatComposerSendButton::pressed, this, &ChatComposerV2::onSendPressed);
    row->addWidget(_send, 0, Qt::AlignBottom);
    column->addLayout(row);

    connect(_input, &QPlainTextEdit::textChanged, this, &ChatComposerV2::_syncToController);
    connect(_input, &QPlainTextEdit::cursorPositionChanged, this, &ChatComposerV2::_syncToController);
    connect(_input->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { _input->updateGeometry(); });
    if (_controller) {
        auto& hooks = _controller->polishHooks();
        hooks.showFirstUseGuide = &showPolishGuide;
        hooks.confirmPii = &confirmPolishPii;
        connect(_controller, &ChatComposerController::changed, this, &ChatComposerV2::_rebuild);
        connect(&_controller->textController(), &ComposerTextModel::textChanged, this, &ChatComposerV2::_syncFromController);
    }
    _input->installEventFilter(this);
    _syncFromController();
    _rebuild();
}

ChatComposerV2::~ChatComposerV2() {
    // The controller outlives the composer: its dialogs must not point here.
    if (_controller) {
        auto& hooks = _controller->polishHooks();
        hooks.showFirstUseGuide = {};
        hooks.confirmPii = {};
    }
}

bool ChatComposerV2::_isDark() const { return lib_korv_ui::KorvTheme::current().isDark; }

void ChatComposerV2::requestFocus() { _input->setFocus(Qt::OtherFocusReason); }

QWidget* ChatComposerV2::part(const QString& key) const {
    if (key == QLatin1String("polish-notice")) return _notice;
    if (key == QLatin1String("polish-result")) return _result;
    return key == _bannerKey ? _banner : nullptr;
}

bool ChatComposerV2::clearButtonShown() const { return !_clear->isHidden(); }
bool ChatComposerV2::leadingControlsShown() const { return !_leading->isHidden(); }

void ChatComposerV2::_syncFromController() {
    if (!_controller || _syncing) return;
    const ComposerTextModel& model = _controller->textController();
    if (_input->toPlainText() == model.text()) return;
    _syncing = true;
    _input->setPlainText(model.text());
    QTextCursor cursor = _input->textCursor();
    cursor.setPosition(std::min(model.selectionBase(), static_cast<int>(model.text().size())));
    cursor.setPosition(std::min(model.selectionExtent(), static_cast<int>(model.text().size())), QTextCursor::KeepAnchor);
    _input->setTextCursor(cursor);
    _syncing = false;
}

void ChatComposerV2::_syncToController() {
    if (!_controller || _syncing || _controller->isDisposed()) return;
    _syncing = true;
    ComposerTextModel& model = _controller->textController();
    const QTextCursor cursor = _input->textCursor();
    model.setText(_input->toPlainText(), cursor.position());
    model.setSelection(cursor.anchor(), cursor.position());
    _syncing = false;
}

void ChatComposerV2::_rebuildBanner() {
    QString key;
    const ChatMessagePtr editing = _controller ? _controller->editingMessage() : nullptr;
    const ChatMessagePtr reply = _controller ? _controller->replyTarget() : nullptr;
    if (editing) key = QStringLiteral("banner-edit");
    else if (reply) key = QStringLiteral("banner-reply");
    const QString identity = key + QLatin1Char('/') + (editing ? editing->msgcode : reply ? reply->msgcode : QString());
    if (identity == _bannerIdentity) return;
    _bannerIdentity = identity;
    if (_banner) {
        _banner->hide();
        _banner->deleteLater();
        _banner = nullptr;
    }
    _bannerKey = key;
    if (key.isEmpty()) return;
    ComposerBanner* banner = nullptr;
    if (editing) {
        QWidget* trailing = nullptr;
        if (_controller->isPolishEnabled()) trailing = new ChatPolishTriggerButton(_controller, _isDark(), nullptr);
        banner = new ComposerBanner(QColor::fromRgba(kComposerOrange), "edit", composerLabel("editing"), editing->message(), _isDark(),
                                    trailing, this);
        connect(banner->closeButton, &QToolButton::clicked, this, [this] {
            if (_controller) _controller->cancelEdit();
        });
    } else {
        const RoomMainPtr room = _controller->chatData() ? _controller->chatData()->getRoomInfo() : nullptr;
        const QString groupCode = room ? room->groupcode : QString();
        const auto sender = KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(groupCode, reply->usercode, true);
        const QString name = sender ? sender->userName : reply->username;
        QString picture = sender ? sender->userImagethumb : QString();
        if (picture.isEmpty() && sender) picture = sender->userImage;
        const ReplyData data = ReplyPreviewResolver::resolve(reply->msgcode, *reply, picture, name);
        banner = new ComposerBanner(QColor::fromRgba(kComposerBlue), "reply", composerLabel("reply_3") + QStringLiteral(" · ") + name,
                                    data.previewText, _isDark(), nullptr, this);
        connect(banner->closeButton, &QToolButton::clicked, this, [this] {
            if (_controller) _controller->setReplyTarget(nullptr);
        });
    }
    banner->setObjectName(key);
    _banner = banner;
    _bannerSlot->insertWidget(0, banner);
}

void ChatComposerV2::_rebuild() {
    if (!_controller || _controller->isDisposed()) return;
    const bool polishOn = _controller->isPolishEnabled();
    _rebuildBanner();
    if (_banner) _bannerSlot->setContentsMargins(12, 8, 12, 0);

    // The notice.
    const bool noticeShown = polishOn && _controller->polishNotice();
    if (noticeShown) {
        ChatPolishNoticeConfig c{*_controller->polishNotice(), _controller->polishNoticeIsError(), _isDark()};
        if (!_notice) {
            _notice = new ChatPolishNoticeBanner(c, this);
            _notice->setObjectName(QStringLiteral("polish-notice"));
            connect(_notice, &ChatPolishNoticeBanner::closePressed, this, [this] {
                if (_controller) _controller->dismissPolishNotice();
            });
            _bannerSlot->insertWidget(_banner ? 1 : 0, _notice);
        } else {
            _notice->setConfig(c);
        }
    } else if (_notice) {
        _notice->deleteLater();
        _notice = nullptr;
    }

    // The result.
    const bool resultShown = polishOn && _controller->polishResult();
    if (resultShown) {
        ChatPolishResultConfig c{_controller->polishSource(), *_controller->polishResult(),
                                 _controller->polishComment().value_or(QString()), _controller->polishPiiValues(),
                                 _isDark()};
        if (!_result) {
            _result = new ChatPolishResultBanner(c, this);
            _result->setObjectName(QStringLiteral("polish-result"));
            connect(_result, &ChatPolishResultBanner::applyPressed, this, [this] {
                if (_controller) _controller->applyPolishResult();
            });
            _bannerSlot->addWidget(_result);
        } else if (_result->config().polishedText != c.polishedText || _result->config().piiValues != c.piiValues) {
            _result->setConfig(c);
        }
    } else if (_result) {
        _result->deleteLater();
        _result = nullptr;
    }
    _bannerSlot->setContentsMargins(12, (_banner || _notice || _result) ? 8 : 0, 12, 0);

    // The input row.
    const bool editing = static_cast<bool>(_controller->editingMessage());
    _leading->setVisible(!editing);
    _leadingTrigger->setVisible(polishOn);
    _clear->setVisible(!_controller->textController().text().isEmpty());
    _layoutClearButton();
    const auto look = editing ? ChatComposerSendButton::Look::editing
                              : _controller->hasText() ? ChatComposerSendButton::Look::active
                                                       : ChatComposerSendButton::Look::inactive;
    _send->setState(look, _controller->isSending(), _isDark());
    update();
}

void ChatComposerV2::_layoutClearButton() {
    _clear->move(_inputBox->width() - _clear->width() - 5, 5);
    _clear->raise();
}

bool ChatComposerV2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _inputBox && event->type() == QEvent::Resize) _layoutClearButton();
    if (watched == _inputBox && event->type() == QEvent::Paint) {
        QPainter p(_inputBox);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(lib_korv_ui::korvWithOpacity(lib_korv_ui::KorvTheme::current().onSurface, 0.05));
        p.drawRoundedRect(QRectF(_inputBox->rect()), 20, 20);
    }
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void ChatComposerV2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor bg = _config.backgroundColor.isValid() ? _config.backgroundColor : lib_korv_ui::KorvTheme::current().surface;
    p.fillRect(rect(), bg);
    p.fillRect(QRect(0, 0, width(), 1), lib_korv_ui::KorvTheme::current().divider);
}

void ChatComposerV2::_fireAttachment() {
    update();
    if (!_config.onPickFiles) return;
    korv::runDetached(_config.onPickFiles(), "ChatComposerV2 pick files");
}

// ---- keys

bool ChatComposerV2::_handleKey(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mods == Qt::NoModifier) {
            handleDesktopEnter();
            return true;
        }
        if (mods == Qt::ShiftModifier || mods == Qt::ControlModifier || mods == Qt::AltModifier ||
            mods == Qt::MetaModifier) {
            insertNewlineAtCursor();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_V && (mods == Qt::ControlModifier || mods == Qt::MetaModifier)) {
        korv::runDetached(handlePaste(), "ChatComposerV2 paste");
        return true;
    }
    return false;
}

void ChatComposerV2::handleDesktopEnter() {
    if (!_controller || _controller->isSending()) return;
    if (_controller->editingMessage()) {
        korv::runDetached(_controller->completeEdit(), "ChatComposerV2 completeEdit");
        return;
    }
    if (!_controller->hasText()) return;
    korv::runDetached(_controller->sendText(this), "ChatComposerV2 sendText");
    requestFocus();
}

void ChatComposerV2::onSendPressed() {
    if (!_controller || _controller->isSending()) return;
    if (_controller->editingMessage()) {
        korv::runDetached(_controller->completeEdit(), "ChatComposerV2 completeEdit");
        return;
    }
    if (!_controller->hasText()) return;
    requestFocus();
    auto sendThenFocus = [](QPointer<ChatComposerV2> self, QPointer<ChatComposerController> controller) -> QCoro::Task<void> {
        auto done = korv::startDetached([](QPointer<ChatComposerController> c, QPointer<ChatComposerV2> s) -> QCoro::Task<korv::Unit> {
            if (c) co_await c->sendText(s.data());
            co_return korv::Unit{};
        }(controller, self));
        co_await done->wait(self.data());
        if (self) self->requestFocus();
    };
    korv::runDetached(sendThenFocus(this, _controller), "ChatComposerV2 send");
}

void ChatComposerV2::insertNewlineAtCursor() {
    if (!_controller) return;
    ComposerTextModel& model = _controller->textController();
    const QString text = model.text();
    const int base = _input->textCursor().anchor();
    const int at = base < 0 ? static_cast<int>(text.size()) : std::clamp(base, 0, static_cast<int>(text.size()));
    // The field follows the model (caret collapsed after the break).
    model.setText(text.left(at) + QLatin1Char('\n') + text.mid(at), at + 1);
}

// ---- paste

bool ChatComposerV2::clipboardHasFiles() {
    try {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return false;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) return true;
        }
        return data->hasImage();
    } catch (...) {
        qaivDebugCIF(QStringLiteral("[ChatComposerV2] clipboard probe failed: ") + korv::errorText(std::current_exception()));
    }
    return false;
}

QCoro::Task<void> ChatComposerV2::handlePaste() {
    if (_pasting) co_return;
    _pasting = true;
    const QPointer<ChatComposerV2> self(this);
    bool taken = false;
    if (_config.onPasteFiles) {
        try {
            auto done = korv::startDetached(_config.onPasteFiles());
            taken = co_await done->wait(this);
        } catch (...) {
            qaivDebugCIF(QStringLiteral("[ChatComposerV2] onPasteFiles failed: ") + korv::errorText(std::current_exception()));
        }
    }
    if (!self) co_return;
    if (!taken && _controller) {
        try {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            const QString pasted = data && data->hasText() ? data->text() : QString();
            if (!pasted.isEmpty()) {
                ComposerTextModel& model = _controller->textController();
                const QTextCursor cursor = _input->textCursor();
                int start = cursor.selectionStart();
                int end = cursor.selectionEnd();
                const int n = static_cast<int>(model.text().size());
                if (start < 0 || end < 0) start = end = n;
                start = std::min(start, n);
                end = std::min(end, n);
                model.setText(model.text().left(start) + pasted + model.text().mid(end),
                              start + static_cast<int>(pasted.size()));
            }
        } catch (...) {
            qaivDebugCIF(QStringLiteral("[ChatComposerV2] text paste failed: ") + korv::errorText(std::current_exception()));
        }
    }
    _pasting = false;
}

QList<QAction*> ChatComposerV2::contextMenuActions(QObject* owner, bool hasFiles) {
    QMenu* standard = _input->createStandardContextMenu();
    standard->setParent(qobject_cast<QWidget*>(owner) ? static_cast<QWidget*>(owner) : this, standard->windowFlags());
    auto* unified = new QAction(composerLabel("paste"), owner);
    unified->setObjectName(QStringLiteral("unified-paste"));
    connect(unified, &QAction::triggered, this, [self = QPointer<ChatComposerV2>(this)] {
        if (self) korv::runDetached(self->handlePaste(), "ChatComposerV2 menu paste");
    });
    QList<QAction*> actions;
    bool replaced = false;
    for (QAction* a : standard->actions()) {
        if (a->objectName() == QLatin1String("edit-paste")) {
            actions << unified;
            replaced = true;
            continue;
        }
        actions << a;
    }
    if (!replaced && hasFiles) actions.prepend(unified);
    if (replaced) unified->setEnabled(true);
    return actions;
}

void ChatComposerV2::_showContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addActions(contextMenuActions(&menu, clipboardHasFiles()));
    menu.exec(event->globalPos());
}
