#pragma once
// The board's debug overlay as the transport reports to it: while the overlay
// is shown each server interaction appears at the top of its list for 3 s;
// while hidden, reports are dropped.
#include <QList>
#include <QString>

enum class DataCategory {
    other,
    articleBody,
    articleList,
    sync,
    boardMetadata,
    fileUpload,
    edr,
    pdf,
    chat,
    box,
    emotion,
    schedule,
};

class BoardDebugOverlay {
public:
    struct Entry {
        QString label;
        DataCategory category;
        qint64 bytes;
        int count;
        quint64 id;
    };

    static void logServerInteraction(const QString& label, DataCategory category, qint64 bytes, int count);

    static bool isShown();
    static void setShown(bool shown);
    // Newest first.
    static const QList<Entry>& entries();
};
