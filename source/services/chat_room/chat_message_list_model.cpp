#include "services/chat_room/chat_message_list_model.h"

#include "models/chat_message.h"
#include "services/chat_room/chat_message_list_controller.h"

namespace chat_room_model_detail {

// Where old sits inside next as one unbroken run (by object identity), or -1.
qsizetype runOffset(const QList<ChatMessagePtr>& outer, const QList<ChatMessagePtr>& inner) {
    if (inner.isEmpty()) return 0;
    const qsizetype at = outer.indexOf(inner.first());
    if (at < 0 || at + inner.size() > outer.size()) return -1;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (outer[at + i] != inner[i]) return -1;
    }
    return at;
}

}  // namespace chat_room_model_detail

using chat_room_model_detail::runOffset;

ChatMessageListModel::ChatMessageListModel(ChatMessageListController* controller, QObject* parent)
    : QAbstractListModel(parent), _controller(controller) {
    if (!controller) return;
    _rows = controller->messages();
    connect(controller, &ChatMessageListController::changed, this, &ChatMessageListModel::follow);
}

int ChatMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

ChatMessagePtr ChatMessageListModel::messageAt(int row) const {
    return row >= 0 && row < _rows.size() ? _rows[row] : nullptr;
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    const ChatMessagePtr m = messageAt(index.row());
    if (!m || !index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return m->message();
        case MessageRole:
            return QVariant::fromValue(m);
        case CodeRole:
            return m->msgcode;
        case OptimisticRole:
            return m->msgcode.startsWith(QLatin1String("temporary_code_"));
        case LastReadMarkerRole:
            return _controller && _controller->lastReadMarkerCode() == m->msgcode;
        case SearchMatchRole:
            return _controller && _controller->searchMatchCodes().contains(m->msgcode);
        default:
            return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const {
    auto names = QAbstractListModel::roleNames();
    names.insert(MessageRole, "message");
    names.insert(CodeRole, "code");
    names.insert(OptimisticRole, "optimistic");
    names.insert(LastReadMarkerRole, "lastReadMarker");
    names.insert(SearchMatchRole, "searchMatch");
    return names;
}

int ChatMessageListModel::rowOf(const QString& msgCode) const {
    const QString wanted = msgCode.trimmed();
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (_rows[i]->msgcode.trimmed() == wanted) return static_cast<int>(i);
    }
    return -1;
}

QCoro::Task<std::optional<int>> ChatMessageListModel::jumpTo(QString msgCode, std::optional<int> maxServerPages) {
    QPointer<ChatMessageListModel> self(this);
    if (!_controller) co_return std::nullopt;
    QPointer<ChatMessageListController> controller = _controller;
    const auto index = co_await controller->ensureLoadedAndIndexOf(msgCode, maxServerPages);
    if (!self || !index) co_return std::nullopt;
    // The model follows the controller synchronously, so its rows are the controller's.
    const int row = self->rowOf(msgCode);
    co_return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

void ChatMessageListModel::setOnScreenRows(int first, int last) {
    if (first < 0 || last < first) {
        _onScreen.reset();
        return;
    }
    _onScreen = std::make_pair(first, last);
}

QStringList ChatMessageListModel::onScreenCodes() const {
    QStringList out;
    if (!_onScreen) return out;
    for (int r = _onScreen->first; r <= _onScreen->second && r < _rows.size(); ++r) out << _rows[r]->msgcode;
    return out;
}

void ChatMessageListModel::follow() {
    if (!_controller) return;
    const QList<ChatMessagePtr>& next = _controller->messages();
    if (next.size() >= _rows.size()) {
        if (const qsizetype at = runOffset(next, _rows); at >= 0) {
            const qsizetype below = next.size() - at - _rows.size();
            if (at > 0) {
                beginInsertRows({}, 0, static_cast<int>(at - 1));
                _rows = next.mid(0, at + _rows.size());
                endInsertRows();
                ++_log.inserts;
            }
            if (below > 0) {
                const int from = static_cast<int>(_rows.size());
                beginInsertRows({}, from, static_cast<int>(from + below - 1));
                _rows = next;
                endInsertRows();
                ++_log.inserts;
            }
            _rows = next;
        } else {
            beginResetModel();
            _rows = next;
            endResetModel();
            ++_log.resets;
        }
    } else if (const qsizetype at = runOffset(_rows, next); at >= 0) {
        const qsizetype below = _rows.size() - at - next.size();
        if (below > 0) {
            beginRemoveRows({}, static_cast<int>(_rows.size() - below), static_cast<int>(_rows.size() - 1));
            _rows.resize(_rows.size() - below);
            endRemoveRows();
            ++_log.removals;
        }
        if (at > 0) {
            beginRemoveRows({}, 0, static_cast<int>(at - 1));
            _rows.remove(0, at);
            endRemoveRows();
            ++_log.removals;
        }
    } else {
        beginResetModel();
        _rows = next;
        endResetModel();
        ++_log.resets;
    }
    // Content of the messages on screen may have changed in place (events,
    // read counts, search marks): repaint those rows only.
    if (_onScreen && !_rows.isEmpty()) {
        const int first = std::min<int>(_onScreen->first, static_cast<int>(_rows.size() - 1));
        const int last = std::min<int>(_onScreen->second, static_cast<int>(_rows.size() - 1));
        Q_EMIT dataChanged(index(first), index(last));
    }
}
