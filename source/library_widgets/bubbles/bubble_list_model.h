#pragma once
// The rows of a chat list: one immutable bubble record per row, shared with
// the delegate's layout cache (never changed once handed in).
#include <memory>
#include <vector>

#include <QAbstractListModel>

#include "services/chat_bubble/chat_bubble_data.h"

namespace bubbles {

using BubbleRecord = std::shared_ptr<const ChatBubbleData>;

class BubbleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CodeRole = Qt::UserRole + 1, TypeRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces every row (a build pass of the screen).
    void setRecords(std::vector<BubbleRecord> records);
    // Replaces the row of the record's code, or appends it when new.
    void upsert(BubbleRecord record);
    void removeCode(const QString& msgcode);

    BubbleRecord recordAt(int row) const;
    int rowOf(const QString& msgcode) const;

signals:
    // A record with upload progress arrived; the view redraws on its changes.
    void uploadStateSeen(BubbleUploadState* state);

private:
    void announceUploads(int first, int last);
    std::vector<BubbleRecord> _records;
};

}  // namespace bubbles
