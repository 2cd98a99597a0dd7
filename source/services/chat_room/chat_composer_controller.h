#pragma once
// What the user types in one open chat room and what it becomes: a room
// message behind one optimistic bubble, an edit of an earlier message, or a
// reply; the room's draft; and the state of the AI text polish. Widget-free;
// the composer view draws it and redraws on changed().
//
// One controller per open room screen. The screen sets the three callbacks
// right after construction and disposes the controller when it closes.
// Every wait is bound to the controller: once it is destroyed nothing
// resumes into it; after dispose() it notifies nobody.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QStringList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "platform/async.h"
#include "services/ai_service/ai_text_polish.h"
#include "services/pii_masking/server_pii_mask.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class KorvChatData;
class QWidget;
class SendResult;

// The composer's text and selection. The view mirrors it into its text field
// and writes the user's edits back through setText/setSelection.
class ComposerTextModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& text() const { return _text; }
    int selectionBase() const { return _base; }
    int selectionExtent() const { return _extent; }
    // Replaces the text; the caret goes to caret (clamped), the end when none.
    void setText(const QString& text, std::optional<int> caret = std::nullopt);
    void setSelection(int base, int extent);
    void clear() { setText(QString()); }

Q_SIGNALS:
    // The text changed (not sent for a selection change alone).
    void textChanged();
    void selectionChanged();

private:
    QString _text;
    int _base = 0;
    int _extent = 0;
};

// What the polish needs outside the controller. The masking and the model
// call default to the server's; the two dialogs are the composer view's (it
// sets them), and without them no guide is shown and personal data found in
// the text ends the polish as if the user declined.
struct ComposerPolishHooks {
    std::function<QCoro::Task<ServerPiiMaskResult>(QString text)> mask;
    std::function<QCoro::Task<PolishAnswer>(QString maskedText)> polish;
    std::function<QCoro::Task<void>(QWidget* context)> showFirstUseGuide;
    // Answers true when the user agrees to polish the (masked) text.
    std::function<QCoro::Task<bool>(QWidget* context, QString categories, QStringList values, QString text)> confirmPii;
};

class ChatComposerController : public QObject {
    Q_OBJECT
public:
    // The draft preference of a room: "recent_input" with the group and room codes.
    static inline const QString kDraftPreference = QStringLiteral("recent_input");
    static inline const QString kPolishEnabledPreference = QStringLiteral("ai_polish_enabled");
    static inline const QString kPolishFirstUsePreference = QStringLiteral("ai_polish_first_use_shown");
    static constexpr int kPolishMaxLength = 1000;

    ChatComposerController(std::shared_ptr<KorvChatData> chatData, bool isNew, QObject* parent = nullptr);
    ~ChatComposerController() override;

    // ---- set by the screen
    std::function<void()> onSyncFromDriver;
    std::function<void(const ChatMessagePtr&)> onOptimisticSend;
    std::function<void(const QString& tempCode)> onRemoveOptimistic;

    const std::shared_ptr<KorvChatData>& chatData() const { return _chatData; }
    ComposerTextModel& textController() { return *_text; }
    const ComposerTextModel& textController() const { return *_text; }
    bool isDisposed() const { return _disposed; }

    // ---- composer
    bool isSending() const { return _isSending; }
    const ChatMessagePtr& editingMessage() const { return _editingMessage; }
    const ChatMessagePtr& replyTarget() const { return _replyTarget; }
    bool hasText() const;
    bool isNew() const { return _isNew; }

    // Sends the composer text to the room; context is where the pipeline shows its alerts.
    QCoro::Task<void> sendText(QWidget* context);
    QCoro::Task<void> completeEdit();
    void enterEdit(const ChatMessagePtr& message);
    void cancelEdit();
    void setReplyTarget(const ChatMessagePtr& message);
    void clearInput();

    // ---- AI polish
    bool isPolishing() const { return _isPolishing; }
    const std::optional<QString>& polishResult() const { return _polishResult; }
    const std::optional<QString>& polishComment() const { return _polishComment; }
    const std::optional<QString>& polishNotice() const { return _polishNotice; }
    bool polishNoticeIsError() const { return _polishNoticeIsError; }
    const QString& polishSource() const { return _polishSource; }
    QStringList polishPiiValues() const { return _polishPiiValues; }
    bool isPolishEnabled() const;
    ComposerPolishHooks& polishHooks() { return _polishHooks; }

    // context: the trigger button (parent of the first-use guide and the
    // personal-data dialog); null shows neither.
    QCoro::Task<void> triggerPolish(QWidget* context);
    void cancelPolishing();
    void applyPolishResult();
    void dismissPolishNotice();

    void dispose();

    // Tests reach the private steps through this.
    struct Probe;
    friend struct Probe;

Q_SIGNALS:
    void changed();

private:
    void _safeNotify();
    void _onTextChanged();
    void _onTextChangedForPolish();
    QString _roomCode() const;
    QString _groupCode() const;
    void _writeDraft(const QString& text);
    bool _sendReplacementRendered(const QSet<QString>& roomSnapshot, const QSet<QString>& poolSnapshot,
                                  const QString& tempCode, const QString& userCode, const QString& text) const;
    bool _settle(const SendResult& result, const QSet<QString>& roomSnapshot, const QSet<QString>& poolSnapshot,
                 const QString& tempCode, const QString& text);
    QCoro::Task<void> _followUpFetch(QString msgCode, QString roomCode, QString userCode);
    QList<qint64> _extractMentionsFromText(const QString& text) const;
    void _applyEditLocally(const QString& msgCode, const QString& text, korv::TimePoint at,
                           const QList<qint64>& mentions);
    void _endEdit();
    void _putBack(const QString& text);

    // polish
    bool _polishStale(quint64 seq) const;
    void _showPolishNotice(const QString& text, bool isError, int seconds);
    void _dropPolishResult();
    QCoro::Task<void> _runPolish(QWidget* context, QString trimmed, quint64 seq);
    // Awaits a task bound to this controller: once it is destroyed the caller is never resumed.
    template <class T>
    QCoro::Task<T> _bound(QCoro::Task<T> task) {
        auto done = korv::startDetached(std::move(task));
        co_return co_await done->wait(this);
    }
    QCoro::Task<void> _boundVoid(QCoro::Task<void> task);

    std::shared_ptr<KorvChatData> _chatData;
    bool _isNew = false;
    bool _startedNew = false;
    ComposerTextModel* _text = nullptr;
    bool _disposed = false;
    bool _isSending = false;
    ChatMessagePtr _editingMessage;
    // What the composer held when the edit began; a cancelled edit brings it back.
    QString _draftBeforeEdit;
    ChatMessagePtr _replyTarget;

    bool _isPolishing = false;
    quint64 _polishSeq = 0;
    std::optional<korv::TimerId> _blankPolishTimer;
    std::optional<QString> _polishResult;
    std::optional<QString> _polishComment;
    std::optional<QString> _polishNotice;
    bool _polishNoticeIsError = false;
    std::optional<korv::TimerId> _polishNoticeTimer;
    QString _polishSource;
    QStringList _polishPiiValues;
    ComposerPolishHooks _polishHooks;
};
