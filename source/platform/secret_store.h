#pragma once
// Secure credential storage: text values by key that survive restarts. The
// program uses the desktop keyring; tests install an in-memory store so that
// no keyring is ever asked (and no unlock prompt can appear).
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

namespace korv {

class SecretStoreError : public std::runtime_error {
public:
    SecretStoreError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), code(code) {}
    int code;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when the key holds nothing.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // False once values only live as long as this process (no keyring
    // answered). Whoever must find a value again next run checks it after
    // each operation.
    virtual bool isPersistent() const { return true; }

    // The process's store: the keyring store unless one was installed.
    static std::shared_ptr<SecretStore> instance();
    static void setInstance(std::shared_ptr<SecretStore> store);
};

// Values in memory for the life of the object. The fault hook lets tests make
// single operations fail: it is called before each operation and may throw.
class MemorySecretStore : public SecretStore {
public:
    enum class Op { read, write, remove };
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    std::optional<QString> peek(const QString& key) const;
    void put(const QString& key, const QString& value) { _values[key] = value; }
    bool contains(const QString& key) const { return _values.count(key) > 0; }
    int operationCount(Op op) const;

    std::function<void(Op, const QString& key)> fault;
    // Tests: false stands for a keyring store that fell back to memory.
    bool persistent = true;
    bool isPersistent() const override { return persistent; }

private:
    void before(Op op, const QString& key);
    std::map<QString, QString> _values;
    int _counts[3] = {0, 0, 0};
};

// The desktop keyring (Secret Service on Linux) under the service "Korvani".
// When no keyring answers at all, values are kept in memory for this run and
// one log line says so; nothing is ever written in the clear.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Korvani"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    bool isMemoryOnly() const { return _memoryOnly; }
    bool isPersistent() const override { return !_memoryOnly; }

private:
    // Whether the job's error means that there is no keyring to talk to.
    bool noBackend(int error) const;
    void switchToMemory(const QString& why);

    QString _service;
    bool _memoryOnly = false;
    MemorySecretStore _memory;
};

}  // namespace korv
