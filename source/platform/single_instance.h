#pragma once
// One running copy per user: a lock file and a local server in the user's
// runtime folder. Two users of one machine each run their own copy; a second
// copy of the same user asks the first to raise its window and ends.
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

    Outcome acquire();

    QString lockPath() const;
    QString serverPath() const;

Q_SIGNALS:
    // A later copy asked the first copy to come forward.
    void raiseRequested();

private:
    bool tellFirstCopyToRaise() const;
    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    std::unique_ptr<QLocalServer> _server;
};
