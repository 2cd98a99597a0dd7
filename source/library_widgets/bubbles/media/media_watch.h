#pragma once
// What makes a media row change without its screen rebuilding it: an
// attachment the server no longer keeps (found by a HEAD probe, at most once
// per address per run) and a copy saved on this computer. Kinds register the
// row they lay out; when either set changes the row is laid out again.
#include <functional>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/bubbles/bubble_block.h"

class QNetworkAccessManager;

namespace bubbles::media {

class AttachmentProbe : public QObject {
    Q_OBJECT
public:
    static AttachmentProbe& instance();
    // Sends one HEAD request for an https attachment address on the server
    // host that is neither expired nor probed in this run; 404 and 410 mark
    // it expired, a failure forgets it so that a later probe may retry.
    static void probe(const QString& url);
    static bool wasProbed(const QString& url);
    // Logout: every address may be probed again.
    static void clearSeenChecks();
    static void clearForTesting();

Q_SIGNALS:
    void probed(const QString& url, int status);

private:
    AttachmentProbe() = default;
    QCoro::Task<void> send(QString url);
    QSet<QString> _probed;
    QNetworkAccessManager* _network = nullptr;
};

class MediaRowWatch : public QObject {
    Q_OBJECT
public:
    static MediaRowWatch& instance();
    // The row of `msgcode` is laid out again (ctx.relayout) when the expired
    // set or the saved copies change. The latest context of a row wins.
    static void watch(const BubbleContext& ctx, const QString& msgcode);
    static void clearForTesting();

private:
    MediaRowWatch();
    void relayoutAll();
    struct Row {
        QPointer<QWidget> host;
        bool hadHost = false;
        std::function<void()> relayout;
    };
    QHash<QString, Row> _rows;  // host address + message code
};

}  // namespace bubbles::media
