#include "services/schedule/schedule_calendar_export.h"

#include <stdexcept>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "platform/file_launcher.h"

namespace generateICSContent {

namespace ics_export_detail {

struct IcsWrite {
    QString path;
    QByteArray bytes;
};

// Empty on success, else why the file could not be written.
QString writeIcsSync(const IcsWrite& w) {
    const QFileInfo info(w.path);
    QDir dir(info.absolutePath());
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) return QStringLiteral("cannot create ") + dir.path();
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(w.path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(w.bytes) != w.bytes.size()) {
        file.cancelWriting();
        return file.errorString();
    }
    if (!file.commit()) return file.errorString();
    QFile::setPermissions(w.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QString();
}

}  // namespace ics_export_detail

QString formatIcsUtc(korv::TimePoint t) {
    using namespace std::chrono;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count(), Qt::UTC);
    return utc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString escapeIcsText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (c == QLatin1Char(';')) {
            out += QStringLiteral("\\;");
        } else if (c == QLatin1Char(',')) {
            out += QStringLiteral("\\,");
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray foldIcsLine(const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    QByteArray out;
    qsizetype pos = 0;
    qsizetype room = 75;
    while (utf8.size() - pos > room) {
        qsizetype cut = pos + room;
        // Back off to the first byte of a UTF-8 sequence.
        while (cut > pos && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
        out += utf8.mid(pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = 74;
    }
    out += utf8.mid(pos);
    out += "\r\n";
    return out;
}

QString generateICSContent(const QString& title, korv::TimePoint start, std::optional<korv::TimePoint> end,
                           const std::optional<QString>& location, const std::optional<QString>& description,
                           korv::TimePoint now) {
    using namespace std::chrono;
    const korv::TimePoint until = end ? *end : start + hours(1);
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Halvek Corp.//Korv Schedule//EN"), QStringLiteral("BEGIN:VEVENT"),
                      QStringLiteral("UID:") + QString::number(duration_cast<milliseconds>(now.time_since_epoch()).count()) +
                          QStringLiteral("@com.halvek.korv.app"),
                      QStringLiteral("DTSTAMP:") + formatIcsUtc(now), QStringLiteral("DTSTART:") + formatIcsUtc(start),
                      QStringLiteral("DTEND:") + formatIcsUtc(until), QStringLiteral("SUMMARY:") + escapeIcsText(title)};
    if (location) lines << QStringLiteral("LOCATION:") + escapeIcsText(*location);
    if (description) lines << QStringLiteral("DESCRIPTION:") + escapeIcsText(*description);
    lines << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    QByteArray out;
    for (const QString& l : lines) out += foldIcsLine(l);
    return QString::fromUtf8(out);
}

QString generateICSContent(const QString& title, korv::TimePoint start, std::optional<korv::TimePoint> end,
                           const std::optional<QString>& location, const std::optional<QString>& description) {
    return generateICSContent(title, start, end, location, description, korv::nowMicros());
}

QString calendarExportFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/calendar_export");
}

QCoro::Task<void> saveAndOpenICS(QString content, QString folder) {
    const QString dir = folder.isEmpty() ? calendarExportFolder() : folder;
    const ics_export_detail::IcsWrite write{dir + QStringLiteral("/schedule_event.ics"), content.toUtf8()};
    const QString failure = co_await QtConcurrent::run(ics_export_detail::writeIcsSync, write);
    if (!failure.isEmpty()) {
        qaivDebugSCHEDULE(QStringLiteral("[ics] write failed: ") + failure);
        throw std::runtime_error("calendar file not written: " + failure.toStdString());
    }
    co_await korv::FileLauncher::instance().open(write.path);
}

}  // namespace generateICSContent
