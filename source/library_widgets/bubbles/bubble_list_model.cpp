#include "library_widgets/bubbles/bubble_list_model.h"

namespace bubbles {

int BubbleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_records.size());
}

QVariant BubbleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const ChatBubbleData& record = *_records[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return record.userName.isEmpty() ? record.text : record.userName + QStringLiteral(": ") + record.text;
    case CodeRole:
        return record.msgcode;
    case TypeRole:
        return static_cast<int>(record.type);
    default:
        return {};
    }
}

void BubbleListModel::setRecords(std::vector<BubbleRecord> records) {
    beginResetModel();
    _records = std::move(records);
    std::erase_if(_records, [](const BubbleRecord& r) { return !r; });
    endResetModel();
    announceUploads(0, rowCount() - 1);
}

void BubbleListModel::upsert(BubbleRecord record) {
    if (!record) return;
    const int row = rowOf(record->msgcode);
    if (row >= 0) {
        _records[size_t(row)] = std::move(record);
        emit dataChanged(index(row), index(row));
        announceUploads(row, row);
        return;
    }
    const int end = rowCount();
    beginInsertRows({}, end, end);
    _records.push_back(std::move(record));
    endInsertRows();
    announceUploads(end, end);
}

void BubbleListModel::removeCode(const QString& msgcode) {
    const int row = rowOf(msgcode);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    _records.erase(_records.begin() + row);
    endRemoveRows();
}

BubbleRecord BubbleListModel::recordAt(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return _records[size_t(row)];
}

int BubbleListModel::rowOf(const QString& msgcode) const {
    for (size_t i = 0; i < _records.size(); ++i)
        if (_records[i]->msgcode == msgcode) return int(i);
    return -1;
}

void BubbleListModel::announceUploads(int first, int last) {
    for (int row = first; row <= last && row < rowCount(); ++row)
        if (const auto& upload = _records[size_t(row)]->upload) emit uploadStateSeen(upload.get());
}

}  // namespace bubbles
