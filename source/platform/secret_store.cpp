#include "platform/secret_store.h"

#include <qt6keychain/keychain.h>

#include "common/debug_log.h"
#include "platform/async.h"

namespace korv {

namespace {
std::shared_ptr<SecretStore>& slot() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

struct JobOutcome {
    int error = 0;
    QString errorString;
    QString text;
};

// Runs a keychain job to its end. The job deletes itself after finished().
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job) {
    auto done = Completer<JobOutcome>::create();
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
        JobOutcome o;
        o.error = static_cast<int>(j->error());
        o.errorString = j->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) o.text = read->textData();
        done->complete(std::move(o));
    });
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    co_return co_await done->wait();
}
}  // namespace

std::shared_ptr<SecretStore> SecretStore::instance() {
    auto& s = slot();
    if (!s) s = std::make_shared<KeychainSecretStore>();
    return s;
}

void SecretStore::setInstance(std::shared_ptr<SecretStore> store) { slot() = std::move(store); }

// ---------------------------------------------------------------------------

void MemorySecretStore::before(Op op, const QString& key) {
    ++_counts[static_cast<int>(op)];
    if (fault) fault(op, key);
}

int MemorySecretStore::operationCount(Op op) const { return _counts[static_cast<int>(op)]; }

std::optional<QString> MemorySecretStore::peek(const QString& key) const {
    auto it = _values.find(key);
    if (it == _values.end()) return std::nullopt;
    return it->second;
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    before(Op::read, key);
    co_return peek(key);
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString value) {
    before(Op::write, key);
    _values[key] = value;
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key) {
    before(Op::remove, key);
    _values.erase(key);
    co_return;
}

// ---------------------------------------------------------------------------

KeychainSecretStore::KeychainSecretStore(QString service) : _service(std::move(service)) {}

bool KeychainSecretStore::noBackend(int error) const {
    // Without a secret service every job fails at once with OtherError.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

void KeychainSecretStore::switchToMemory(const QString& why) {
    if (_memoryOnly) return;
    _memoryOnly = true;
    qaivDebugAUTH(QStringLiteral("보안 저장소 없음 — 이번 실행 동안 토큰은 메모리에만 보관(") + why + QLatin1Char(')'),
                  QStringLiteral("보안 저장소"));
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    if (_memoryOnly) co_return co_await _memory.read(key);
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    const JobOutcome o = co_await runJob(job);
    if (o.error == QKeychain::NoError) co_return o.text;
    if (o.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (noBackend(o.error)) {
        switchToMemory(o.errorString);
        co_return co_await _memory.read(key);
    }
    throw SecretStoreError(o.error, o.errorString);
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value) {
    if (_memoryOnly) co_return co_await _memory.write(key, value);
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome o = co_await runJob(job);
    if (o.error == QKeychain::NoError) co_return;
    if (noBackend(o.error)) {
        switchToMemory(o.errorString);
        co_return co_await _memory.write(key, value);
    }
    throw SecretStoreError(o.error, o.errorString);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key) {
    if (_memoryOnly) co_return co_await _memory.remove(key);
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    const JobOutcome o = co_await runJob(job);
    if (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound) co_return;
    if (noBackend(o.error)) {
        switchToMemory(o.errorString);
        co_return co_await _memory.remove(key);
    }
    throw SecretStoreError(o.error, o.errorString);
}

}  // namespace korv
