#pragma once
// One running copy per user: a lock file and a local server in the user's
// runtime folder. Two users of one machine each run their own copy; a second
// copy of the same user asks the first to raise its window and ends; links of
// the app's scheme on its command line (a sign-in page's answer) go along.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // This process is the first copy and holds the lock.
        first,
        // Another copy holds the lock; it was asked to raise its window (or
        // could not be reached) and this process should end with 0.
        handedOver,
        // The lock could not be taken or tested (no access, bad folder): this
        // process must not run as the first copy.
        denied,
    };

    // folder: where the lock and the server live; empty for the user's
    // runtime folder. The names carry the user id as well, so a shared
    // folder still keeps users apart.
    explicit SingleInstanceGuard(QString folder = QString(), QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // links: what a later copy hands to the first one (only texts of the app's
    // link scheme are sent and taken in).
    Outcome acquire(const QStringList& links = {});

    QString lockPath() const;
    QString serverPath() const;

Q_SIGNALS:
    // A later copy asked the first copy to come forward.
    void raiseRequested();
    // Links a later copy handed over, in its order.
    void linksReceived(const QStringList& links);

private:
    bool tellFirstCopyToRaise(const QStringList& links = {}) const;
    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    std::unique_ptr<QLocalServer> _server;
};
