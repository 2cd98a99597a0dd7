#pragma once
// The message composer at the bottom of the live chat room: the edit or reply
// banner, the polish notice and result, and the input row (polish trigger,
// paperclip, text field, send button). Everything it shows is read from the
// room's ChatComposerController on each of its notifications; keys, clicks
// and pastes become calls on the controller and on the screen's hooks.
//
// The room screen creates it:
//   ChatComposerV2Config c;
//   c.controller = composerController;           // the screen owns and disposes it
//   c.onPickFiles = [..] { return pickAndSend(); };  // paperclip
//   c.onPasteFiles = [..] { return takePaste(); };   // true when files were taken
//   auto* composer = new ChatComposerV2(c, composerArea);
#include <functional>

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ChatComposerController;
class ChatPolishNoticeBanner;
class ChatPolishResultBanner;
class ChatPolishTriggerButton;
class QToolButton;
class QVBoxLayout;

struct ChatComposerV2Config {
    ChatComposerController* controller = nullptr;
    // Image pick-and-send; this layout does not use it.
    std::function<QCoro::Task<void>()> onPickImages;
    // File pick-and-send, started by the paperclip.
    std::function<QCoro::Task<void>()> onPickFiles;
    // Takes files or an image from the clipboard; true when it did.
    std::function<QCoro::Task<bool>()> onPasteFiles;
    // Fill of the whole composer; invalid: the theme's surface.
    QColor backgroundColor;
};

// The text field: Enter sends, a modifier with Enter breaks the line, Ctrl+V
// goes through the composer's paste.
class ChatComposerTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<bool(QKeyEvent*)> keyHandler;
    std::function<void(QContextMenuEvent*)> menuHandler;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int lineHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The 40 x 40 send button: orange check while editing, blue arrow when there
// is text, grey otherwise; drawn at 60 % and deaf while a send runs.
class ChatComposerSendButton : public QWidget {
    Q_OBJECT
public:
    enum class Look { editing, active, inactive };
    explicit ChatComposerSendButton(QWidget* parent = nullptr);
    void setState(Look look, bool sending, bool isDark);
    Look look() const { return _look; }
    bool sending() const { return _sending; }
    QColor fill() const;
    QSize sizeHint() const override { return {40, 40}; }

Q_SIGNALS:
    void pressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Look _look = Look::inactive;
    bool _sending = false;
    bool _isDark = false;
};

class ChatComposerV2 : public QWidget {
    Q_OBJECT
public:
    explicit ChatComposerV2(ChatComposerV2Config config, QWidget* parent = nullptr);
    ~ChatComposerV2() override;

    ChatComposerTextEdit* inputField() const { return _input; }
    void requestFocus();
    ChatComposerSendButton* sendButton() const { return _send; }
    // Shown parts, by the names the layout gives them ("banner-edit",
    // "banner-reply", "polish-notice", "polish-result"); null when absent.
    QWidget* part(const QString& key) const;
    bool clearButtonShown() const;
    bool leadingControlsShown() const;

    // The key and paste entries, as the field's bindings call them.
    void handleDesktopEnter();
    void onSendPressed();
    void insertNewlineAtCursor();
    QCoro::Task<void> handlePaste();
    bool isPasting() const { return _pasting; }
    // The field's context menu actions (built-in ones with the unified paste).
    QList<QAction*> contextMenuActions(QObject* owner, bool clipboardHasFiles);
    static bool clipboardHasFiles();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _isDark() const;
    void _rebuild();
    void _rebuildBanner();
    void _syncFromController();
    void _syncToController();
    void _fireAttachment();
    void _layoutClearButton();
    bool _handleKey(QKeyEvent* event);
    void _showContextMenu(QContextMenuEvent* event);

    ChatComposerV2Config _config;
    QPointer<ChatComposerController> _controller;
    bool _pasting = false;
    bool _syncing = false;
    QVBoxLayout* _bannerSlot = nullptr;
    QWidget* _banner = nullptr;
    ChatPolishNoticeBanner* _notice = nullptr;
    ChatPolishResultBanner* _result = nullptr;
    QWidget* _leading = nullptr;
    ChatPolishTriggerButton* _leadingTrigger = nullptr;
    QToolButton* _attach = nullptr;
    QWidget* _inputBox = nullptr;
    ChatComposerTextEdit* _input = nullptr;
    QToolButton* _clear = nullptr;
    ChatComposerSendButton* _send = nullptr;
    QString _bannerKey;
    QString _bannerIdentity;
};
