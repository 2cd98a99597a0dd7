#pragma once
// The board's objects of one main window, made on first use and kept until
// the window goes: one database helper, local store, REST client,
// connectivity test, offline queue and repository, one list machine per board
// and one comment machine per article. Sub-windows have none.
#include <map>
#include <memory>

#include <QObject>
#include <QString>

#include "services/board/board_offline.h"

class BoardDatabaseHelper;

namespace korv {
class Connectivity;
}

namespace board {

class BoardAttachmentRepository;
class BoardAttachmentRepositoryImpl;
class BoardBloc;
class LocalAttachmentDataSource;
class RemoteAttachmentDataSource;
class BoardRepository;
class BoardRepositoryImpl;
class CommentBloc;
class LocalBoardDataSource;
class RemoteBoardDataSource;

class BoardContext : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The platform's report; none: korv::Connectivity::instance().
        korv::Connectivity* monitor = nullptr;
        // Whether the app server answers; unset: NetworkInfo::appServerProbe().
        NetworkInfo::Probe probe;
    };

    explicit BoardContext(QObject* parent = nullptr);
    explicit BoardContext(Options options, QObject* parent = nullptr);
    ~BoardContext() override;

    // The window's context, when the composition root installed one.
    static BoardContext* current();
    static void install(BoardContext* context);

    BoardDatabaseHelper& databaseHelper();
    LocalBoardDataSource& localStore();
    RemoteBoardDataSource& remote();
    NetworkInfo& networkInfo();
    OfflineQueueService& offlineQueue();
    BoardRepository& repository();
    BoardBloc& boardBloc(qint64 boardId);
    CommentBloc& commentBloc(const QString& articleId);
    BoardAttachmentRepository& attachmentRepository();

    // Sends what the queue holds (done by itself when the device comes online
    // and when the repository is first made, so a restart resends too).
    void startReplay();

private:
    BoardRepositoryImpl& repositoryImpl();

    Options _options;
    std::unique_ptr<BoardDatabaseHelper> _helper;
    std::unique_ptr<LocalBoardDataSource> _local;
    std::unique_ptr<RemoteBoardDataSource> _remote;
    std::unique_ptr<NetworkInfo> _network;
    std::unique_ptr<OfflineQueueService> _queue;
    std::unique_ptr<BoardRepositoryImpl> _repository;
    std::unique_ptr<RemoteAttachmentDataSource> _remoteAttachments;
    std::unique_ptr<LocalAttachmentDataSource> _localAttachments;
    std::unique_ptr<BoardAttachmentRepositoryImpl> _attachmentRepository;
    std::map<qint64, std::unique_ptr<BoardBloc>> _boardBlocs;
    std::map<QString, std::unique_ptr<CommentBloc>> _commentBlocs;
};

}  // namespace board
