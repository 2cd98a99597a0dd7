#include "platform/device_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

namespace korv {

namespace device_info_detail {

// KEY=VALUE lines; values may be quoted with " or ' and escape with '\'.
QHash<QString, QString> parseOsRelease(const QByteArray& text) {
    QHash<QString, QString> out;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        QString value = line.mid(eq + 1);
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
            QString unescaped;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) ++i;
                unescaped += value[i];
            }
            value = unescaped;
        }
        out.insert(line.left(eq), value);
    }
    return out;
}

// The first file that holds a well-formed machine id (32 hex digits).
std::optional<std::pair<QString, QString>> readMachineId(const QStringList& paths) {
    static const QRegularExpression wellFormed(QStringLiteral("^[0-9a-fA-F]{32}$"));
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString id = QString::fromLatin1(file.read(256)).trimmed();
        if (wellFormed.match(id).hasMatch()) return std::make_pair(id.toLower(), path);
    }
    return std::nullopt;
}

int versionPart(const QStringList& parts, qsizetype index) {
    bool ok = false;
    const int value = parts.value(index).toInt(&ok);
    return ok ? value : 0;
}

}  // namespace device_info_detail

DeviceInfoRecord LinuxDeviceInfoSource::read() {
    using namespace device_info_detail;
    QHash<QString, QString> release;
    bool haveRelease = false;
    for (const QString& path : _paths.osRelease) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        release = parseOsRelease(file.readAll());
        haveRelease = true;
        break;
    }
    if (!haveRelease) throw DevicePlatformError("no os-release information");

    DeviceInfoRecord r;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    r.numberOfCores = cores > 0 ? int(cores) : 0;
    r.computerName = QSysInfo::machineHostName();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) r.systemMemoryInMegabytes = qint64(pages) * pageSize / (1024 * 1024);

    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        r.userName = QString::fromLocal8Bit(found->pw_name);
        // The full name is the first field of GECOS.
        r.registeredOwner = QString::fromLocal8Bit(found->pw_gecos).section(QLatin1Char(','), 0, 0);
    }
    if (r.userName.isEmpty()) r.userName = qEnvironmentVariable("USER");

    const QString versionId = release.value(QStringLiteral("VERSION_ID"));
    const QStringList parts = versionId.split(QLatin1Char('.'));
    r.majorVersion = versionPart(parts, 0);
    r.minorVersion = versionPart(parts, 1);
    r.buildNumber = versionPart(parts, 2);
    r.releaseId = versionId;
    r.displayVersion = release.value(QStringLiteral("VERSION"));
    r.editionId = release.value(QStringLiteral("ID"));
    r.productId = release.value(QStringLiteral("VARIANT_ID"));
    r.productName = release.value(QStringLiteral("PRETTY_NAME"), release.value(QStringLiteral("NAME")));
    r.buildLab = QSysInfo::kernelVersion();
    utsname uts{};
    if (uname(&uts) == 0) r.buildLabEx = QString::fromLocal8Bit(uts.version);

    if (const auto machine = readMachineId(_paths.machineId)) {
        r.deviceId = machine->first;
        // The machine id is written once, when the system is installed.
        const QFileInfo info(machine->second);
        const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        if (born.isValid()) r.installDate = born.toUTC().toString(Qt::ISODate);
    }
    return r;
}

std::optional<QString> LinuxDeviceInfoSource::systemGuid() {
    if (const auto machine = device_info_detail::readMachineId(_paths.machineId)) return machine->first;
    return std::nullopt;
}

std::unique_ptr<DeviceInfoSource> DeviceInfoSource::createDefault() { return std::make_unique<LinuxDeviceInfoSource>(); }

}  // namespace korv
