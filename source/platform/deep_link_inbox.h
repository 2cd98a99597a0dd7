#pragma once
// Links of the app's own scheme ("korvani://...") handed to this process: on
// the command line of its start, or by a later start that passed its links on
// to this copy. Whoever waits for a link (an outside sign-in page's answer)
// listens to linkArrived and checks it; a link nobody waits for is dropped.
// Links are untrusted input: any local program can start one.
#include <QObject>
#include <QStringList>
#include <QUrl>

class DeepLinkInbox : public QObject {
    Q_OBJECT
public:
    static DeepLinkInbox& instance();
    static QString scheme() { return QStringLiteral("korvani"); }
    // The link's scheme, host and path, without the query a secret may ride in.
    static QString describe(const QUrl& link);

    // Takes the arguments that are links of the app's scheme; answers how many.
    int offer(const QStringList& arguments);

Q_SIGNALS:
    void linkArrived(const QUrl& link);
};
