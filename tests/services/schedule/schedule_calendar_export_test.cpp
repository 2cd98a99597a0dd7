// Calendar files read back by an independent iCalendar parser: one valid
// VEVENT, hostile titles unchanged, CRLF lines within 75 octets; the file is
// written privately and handed to the launcher, and a failed write is an error.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/file_launcher.h"
#include "services/schedule/schedule_calendar_export.h"
#include "support/scoped_time_zone.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace icsgen = generateICSContent;

namespace {

korv::TimePoint localTime(int y, int mo, int d, int h, int mi) {
    return korv::TimePoint(std::chrono::milliseconds(QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch()));
}

// The parsed calendar; checks that it holds exactly one error-free VEVENT.
struct Parsed {
    icalcomponent* calendar = nullptr;
    icalcomponent* event = nullptr;
    explicit Parsed(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        calendar = icalparser_parse_string(bytes.constData());
        if (calendar) event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    }
    ~Parsed() {
        if (calendar) icalcomponent_free(calendar);
    }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    QString text(icalproperty_kind kind) const {
        icalproperty* p = icalcomponent_get_first_property(event, kind);
        return p ? QString::fromUtf8(icalproperty_get_value_as_string(p)) : QString();
    }
};

class LauncherSpy : public korv::FileLauncher {
public:
    QCoro::Task<void> open(QString path) override {
        opened << path;
        co_return;
    }
    QCoro::Task<void> reveal(QString) override { co_return; }
    QCoro::Task<void> share(QString, QString, QString, QRect) override { co_return; }
    QStringList opened;
};

}  // namespace

TEST(CalendarExport, HostileTextsComeBackUnchangedFromOneValidEvent) {
    korvtest::ScopedTimeZone zone{"KST-9"};
    QString hangul;
    for (int i = 0; i < 200; ++i) hangul += QChar(0xAC00 + i);
    const QString titles[] = {
        QStringLiteral("회의\n2부\r\n3부"),
        QStringLiteral("END:VEVENT\nBEGIN:VEVENT"),
        QStringLiteral("a;b,c\\d\\n"),
        hangul,
        QStringLiteral("가") + QString(100, QLatin1Char('x')),  // a 3-octet letter before a fold
    };
    const korv::TimePoint start = localTime(2025, 3, 5, 9, 0);
    for (const QString& title : titles) {
        SCOPED_TRACE(title.left(20).toStdString());
        const QString ics = icsgen::generateICSContent(title, start, std::nullopt, title, title, start);
        Parsed parsed(ics);
        ASSERT_NE(parsed.calendar, nullptr);
        ASSERT_NE(parsed.event, nullptr);
        EXPECT_EQ(icalcomponent_count_components(parsed.calendar, ICAL_VEVENT_COMPONENT), 1);
        EXPECT_EQ(icalcomponent_count_errors(parsed.calendar), 0);
        EXPECT_EQ(icalrestriction_check(parsed.calendar), 1);
        // Line breaks come back as the LF the text form knows.
        QString expected = title;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(QString::fromUtf8(icalcomponent_get_summary(parsed.event)), expected);
        EXPECT_EQ(QString::fromUtf8(icalcomponent_get_location(parsed.event)), expected);
        EXPECT_EQ(QString::fromUtf8(icalcomponent_get_description(parsed.event)), expected);

        const QByteArray bytes = ics.toUtf8();
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty()) continue;
            EXPECT_TRUE(line.endsWith('\r')) << line.constData();
            EXPECT_LE(line.size() - 1, 75) << line.constData();
        }
    }
}

TEST(CalendarExport, TimesAreCompactUtcAndAbsentFieldsAreLeftOut) {
    korvtest::ScopedTimeZone zone{"KST-9"};
    const korv::TimePoint start = localTime(2025, 3, 5, 9, 0);
    const QString ics = icsgen::generateICSContent(QStringLiteral("t"), start, std::nullopt, std::nullopt, std::nullopt, start);
    Parsed parsed(ics);
    ASSERT_NE(parsed.event, nullptr);
    EXPECT_EQ(parsed.text(ICAL_DTSTART_PROPERTY), QStringLiteral("20250305T000000Z"));
    // Without an end the event lasts one hour, even from midnight.
    EXPECT_EQ(parsed.text(ICAL_DTEND_PROPERTY), QStringLiteral("20250305T010000Z"));
    EXPECT_FALSE(ics.contains(QStringLiteral("LOCATION")));
    EXPECT_FALSE(ics.contains(QStringLiteral("DESCRIPTION")));
    EXPECT_TRUE(ics.contains(QStringLiteral("UID:") + QString::number(QDateTime(QDate(2025, 3, 5), QTime(9, 0)).toMSecsSinceEpoch()) +
                             QStringLiteral("@com.halvek.korv.app\r\n")));
    EXPECT_EQ(generateICSContent::formatIcsUtc(start + std::chrono::milliseconds(999)), QStringLiteral("20250305T000000Z"));
}

TEST(CalendarExport, SavesPrivatelyOpensAndReportsAFailedWrite) {
    korvtest::TempDir dir;
    LauncherSpy launcher;
    korv::FileLauncher::setInstance(&launcher);
    const QString folder = dir.file(QStringLiteral("calendar"));
    korvtest::runTask(generateICSContent::saveAndOpenICS(QStringLiteral("first"), folder));
    korvtest::runTask(generateICSContent::saveAndOpenICS(QStringLiteral("second"), folder));
    const QString path = folder + QStringLiteral("/schedule_event.ics");
    EXPECT_EQ(launcher.opened, (QStringList{path, path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // A folder that cannot be made (a file stands in its way): the caller hears of it, nothing opens.
    QFile blocker(dir.file(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(korvtest::runTask(generateICSContent::saveAndOpenICS(QStringLiteral("x"), blocker.fileName() + QStringLiteral("/sub"))),
                 std::runtime_error);
    EXPECT_EQ(launcher.opened.size(), 2);
    korv::FileLauncher::setInstance(nullptr);
    EXPECT_TRUE(generateICSContent::calendarExportFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
}
