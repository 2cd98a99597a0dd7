#include "services/board/board_context.h"

#include "lib_data/board_database_helper.h"
#include "platform/async.h"
#include "platform/connectivity.h"
#include "services/board/board_attachments.h"
#include "services/board/board_blocs.h"
#include "services/board/board_repository.h"
#include "services/board/local_board_data_source.h"
#include "services/board/remote_board_data_source.h"

namespace board {

namespace context_detail {
BoardContext*& installedContext() {
    static BoardContext* context = nullptr;
    return context;
}
QCoro::Task<void> replay(BoardRepositoryImpl* repository) { co_await repository->replayOfflineQueue(); }
}  // namespace context_detail

BoardContext::BoardContext(QObject* parent) : QObject(parent) {}

BoardContext::BoardContext(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {}

BoardContext::~BoardContext() {
    if (context_detail::installedContext() == this) context_detail::installedContext() = nullptr;
    // Machines first: they listen to the repository, which listens to the rest.
    _commentBlocs.clear();
    _boardBlocs.clear();
    _repository.reset();
}

BoardContext* BoardContext::current() { return context_detail::installedContext(); }

void BoardContext::install(BoardContext* context) { context_detail::installedContext() = context; }

BoardDatabaseHelper& BoardContext::databaseHelper() {
    if (!_helper) _helper = std::make_unique<BoardDatabaseHelper>();
    return *_helper;
}

LocalBoardDataSource& BoardContext::localStore() {
    if (!_local) _local = std::make_unique<LocalBoardDataSource>(&databaseHelper());
    return *_local;
}

RemoteBoardDataSource& BoardContext::remote() {
    if (!_remote) _remote = std::make_unique<RemoteBoardDataSource>();
    return *_remote;
}

NetworkInfo& BoardContext::networkInfo() {
    if (!_network) {
        korv::Connectivity* monitor = _options.monitor ? _options.monitor : &korv::Connectivity::instance();
        NetworkInfo::Probe probe = _options.probe ? _options.probe : NetworkInfo::appServerProbe();
        _network = std::make_unique<NetworkInfo>(monitor, std::move(probe));
    }
    return *_network;
}

OfflineQueueService& BoardContext::offlineQueue() {
    if (!_queue) _queue = std::make_unique<OfflineQueueService>(&databaseHelper());
    return *_queue;
}

BoardRepositoryImpl& BoardContext::repositoryImpl() {
    if (!_repository) {
        _repository = std::make_unique<BoardRepositoryImpl>(&databaseHelper(), &localStore(), &networkInfo(),
                                                             &offlineQueue(), &remote());
        connect(&networkInfo(), &NetworkInfo::connectionChanged, this, [this](bool online) {
            if (online) startReplay();
        });
        startReplay();
    }
    return *_repository;
}

BoardRepository& BoardContext::repository() { return repositoryImpl(); }

void BoardContext::startReplay() {
    korv::runDetached(context_detail::replay(&repositoryImpl()), "board offline replay");
}

BoardBloc& BoardContext::boardBloc(qint64 boardId) {
    auto& slot = _boardBlocs[boardId];
    if (!slot) slot = std::make_unique<BoardBloc>(boardId, &repository());
    return *slot;
}

BoardAttachmentRepository& BoardContext::attachmentRepository() {
    if (!_attachmentRepository) {
        _remoteAttachments = std::make_unique<RemoteAttachmentDataSource>();
        _localAttachments = std::make_unique<LocalAttachmentDataSource>(&databaseHelper());
        _attachmentRepository =
            std::make_unique<BoardAttachmentRepositoryImpl>(_remoteAttachments.get(), _localAttachments.get());
    }
    return *_attachmentRepository;
}

CommentBloc& BoardContext::commentBloc(const QString& articleId) {
    auto& slot = _commentBlocs[articleId];
    if (!slot) slot = std::make_unique<CommentBloc>(&localStore(), &networkInfo(), &remote());
    return *slot;
}

}  // namespace board
