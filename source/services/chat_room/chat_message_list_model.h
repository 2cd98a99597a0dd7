#pragma once
// The open room's visible messages as a list model, newest at row 0 (the view
// draws it bottom-up). It mirrors the controller's window of a few hundred
// rows: a rebuild that adds rows at either end or drops them becomes row
// inserts and removals, never a reset, so a live message costs one row.
// The view reports which rows are on screen; in-place changes repaint those.
#include <memory>
#include <optional>

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class ChatMessageListController;

class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        MessageRole = Qt::UserRole + 1,  // QVariant holding a ChatMessagePtr
        CodeRole,
        OptimisticRole,
        LastReadMarkerRole,
        SearchMatchRole,
    };

    explicit ChatMessageListModel(ChatMessageListController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChatMessagePtr messageAt(int row) const;
    // The row of a message code, -1 when it is not in the window.
    int rowOf(const QString& msgCode) const;
    // Brings the message into the window (local store, then server pages) and
    // answers its row, none when it cannot be had.
    QCoro::Task<std::optional<int>> jumpTo(QString msgCode, std::optional<int> maxServerPages = std::nullopt);

    // The rows the view shows now (inclusive); empty when nothing is shown.
    void setOnScreenRows(int first, int last);
    std::optional<std::pair<int, int>> onScreenRows() const { return _onScreen; }
    // The on-screen messages' codes, top row first.
    QStringList onScreenCodes() const;

    // Counts of the model signals emitted, for the view's scroll anchoring.
    struct ChangeLog {
        int inserts = 0;
        int removals = 0;
        int resets = 0;
    };
    const ChangeLog& changeLog() const { return _log; }

private:
    void follow();

    QPointer<ChatMessageListController> _controller;
    QList<ChatMessagePtr> _rows;
    std::optional<std::pair<int, int>> _onScreen;
    ChangeLog _log;
};
