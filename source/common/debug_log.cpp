#include "common/debug_log.h"

#include <array>
#include <cstdio>

#include <QDateTime>
#include <QJsonDocument>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"

bool DEBUGFLAG = false;

namespace {

constexpr int kAreaCount = static_cast<int>(DebugArea::Count);

// -1: not read yet; 0/1: the flag's value.
std::array<signed char, kAreaCount>& areaStates() {
    static std::array<signed char, kAreaCount> states = [] {
        std::array<signed char, kAreaCount> s{};
        s.fill(-1);
        return s;
    }();
    return states;
}

struct AreaInfo {
    const char* prefix;
    const char* flagName;
};

constexpr std::array<AreaInfo, kAreaCount> kAreas = {{
    {"[DEBUG]", "DEBUGFLAG_PRINT"},
    {"[DEBUG_BOX]", "DEBUGFLAG_BOX"},
    {"[DEBUG_BOXDASH]", "DEBUGFLAG_BOXDASH"},
    {"[DEBUG_ROOMANALYTICS]", "DEBUGFLAG_ROOMANALYTICS"},
    {"[DEBUG_CHATEXPORT]", "DEBUGFLAG_CHATEXPORT"},
    {"[DEBUG_VERIFY]", "DEBUGFLAG_VERIFY"},
    {"[DEBUG_PHOTOEDIT]", "DEBUGFLAG_PHOTOEDIT"},
    {"[DEBUG_BADGE]", "DEBUGFLAG_BADGE"},
    {"[DEBUGFLAG_EDR]", "DEBUGFLAG_EDR"},
    {"[DEBUG_CIF]", "DEBUGFLAG_CIF"},
    {"[DEBUG_CHAT_EVENT]", "DEBUGFLAG_CHAT_EVENT"},
    {"[DEBUG_MESSAGE]", "DEBUGFLAG_MESSAGE"},
    {"[DEBUG_BOARD]", "DEBUGFLAG_BOARD"},
    {"[DEBUG_TRANSFER]", "DEBUGFLAG_TRANSFER"},
    {"[DEBUG_SCHEDULE]", "DEBUGFLAG_SCHEDULE"},
    {"[DEBUG_EMOTION]", "DEBUGFLAG_EMOTION"},
    {"[DEBUGFLAG_SOCKET]", "DEBUGFLAG_SOCKET"},
    {"[DEBUGFLAG_SOCIAL_LOGIN]", "DEBUGFLAG_SOCIAL_LOGIN"},
    {"[DEBUG_WEB]", "DEBUGFLAG_WEB"},
    {"[DEBUG_LOCAL_DB]", "DEBUGFLAG_LOCAL_DB"},
    {"[DEBUG_AI_ASSISTANT]", "DEBUGFLAG_AIASSISTANT"},
    {"[DEBUGFLAG_VOIP]", "DEBUGFLAG_VOIP"},
    {"[DEBUGFLAG_CAR]", "DEBUGFLAG_CAR"},
    {"[DEBUGFLAG_TELECOM]", "DEBUGFLAG_TELECOM"},
    {"[DEBUG_KEYBOARD]", "DEBUGFLAG_KEYBOARD"},
    {"[DEBUG_SCHOOL]", "DEBUGFLAG_SCHOOL"},
    {"[DEBUG_MEDIA]", "DEBUGFLAG_MEDIA"},
    {"[DEBUG_AUXWINDOW]", "DEBUGFLAG_AUXWINDOW"},
    {"[DEBUG_AUDIENCE]", "DEBUGFLAG_AUDIENCE"},
    {"[DEBUG_AUTH]", "DEBUGFLAG_AUTH"},
    {"[DEBUG_TRANSLATE]", "DEBUGFLAG_TRANSLATE"},
    {"[DEBUG_OUTBOX]", "DEBUGFLAG_OUTBOX"},
    {"[DEBUG_BUDGET]", "DEBUGFLAG_BUDGET"},
    {"[DEBUGFLAG_CALLSESSION]", "DEBUGFLAG_CALLSESSION"},
}};

std::function<void(const QString&)>& consoleSink() {
    static std::function<void(const QString&)> sink;
    return sink;
}

void writeConsole(const QString& line) {
    if (auto& sink = consoleSink()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString reportHeader() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("[DEBUG] ===== 디버그 로그 시작 ") + QString::number(d.year()) + QLatin1Char('-') +
           twoDigits(d.month()) + QLatin1Char('-') + twoDigits(d.day()) + QLatin1Char(' ') +
           twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') +
           twoDigits(t.second()) + QStringLiteral(" (로컬 ") + now.timeZoneAbbreviation() +
           QStringLiteral(") · 보관 상한 ") + QString::number(kDebugReportMaxLines) + QStringLiteral("줄 =====");
}

}  // namespace

bool debugAreaFlag(DebugArea area) {
    auto& state = areaStates()[static_cast<int>(area)];
    if (state < 0) state = DEBUGFLAG ? 1 : 0;
    return state == 1;
}

void setDebugAreaFlag(DebugArea area, bool on) { areaStates()[static_cast<int>(area)] = on ? 1 : 0; }

QString debugAreaFlagName(DebugArea area) {
    return QString::fromLatin1(kAreas[static_cast<int>(area)].flagName);
}

const std::vector<DebugFlagCategory>& debugFlagCategories() {
    static const std::vector<DebugFlagCategory> categories = [] {
        const std::pair<const char*, DebugArea> table[] = {
            {"PRINT (일반 qaivDebugPrint)", DebugArea::PRINT},
            {"BOX", DebugArea::BOX},
            {"BOXDASH (보낸 박스 대시보드)", DebugArea::BOXDASH},
            {"ROOMANALYTICS (채팅방 활동 리포트)", DebugArea::ROOMANALYTICS},
            {"CHATEXPORT (대화 내보내기)", DebugArea::CHATEXPORT},
            {"VERIFY (방 상태 검증)", DebugArea::VERIFY},
            {"PHOTOEDIT (사진 편집)", DebugArea::PHOTOEDIT},
            {"BADGE (앱 아이콘 배지)", DebugArea::BADGE},
            {"EDR", DebugArea::EDR},
            {"CIF (채팅)", DebugArea::CIF},
            {"CHAT_EVENT", DebugArea::CHAT_EVENT},
            {"MESSAGE", DebugArea::MESSAGE},
            {"BOARD", DebugArea::BOARD},
            {"TRANSFER (HTTP)", DebugArea::TRANSFER},
            {"SCHEDULE", DebugArea::SCHEDULE},
            {"EMOTION", DebugArea::EMOTION},
            {"SOCKET", DebugArea::SOCKET},
            {"SOCIAL_LOGIN", DebugArea::SOCIAL_LOGIN},
            {"WEB", DebugArea::WEB},
            {"LOCAL_DB", DebugArea::LOCAL_DB},
            {"AI_ASSISTANT", DebugArea::AIASSISTANT},
            {"VOIP (통화·녹음)", DebugArea::VOIP},
            {"CAR (차량 연동·CarPlay/Android Auto)", DebugArea::CAR},
            {"TELECOM (Core-Telecom 브리지·차량 통화)", DebugArea::TELECOM},
            {"KEYBOARD (키보드 높이·앱 복귀 빈자리)", DebugArea::KEYBOARD},
            {"SCHOOL (학교정보)", DebugArea::SCHOOL},
            {"MEDIA (미디어 창·재생)", DebugArea::MEDIA},
            {"AUXWINDOW (독립 도구 창)", DebugArea::AUXWINDOW},
            {"AUDIENCE (권한 정책)", DebugArea::AUDIENCE},
            {"AUTH (토큰 인증)", DebugArea::AUTH},
            {"TRANSLATE (메시지 번역)", DebugArea::TRANSLATE},
            {"OUTBOX (채팅 전송 아웃박스)", DebugArea::OUTBOX},
            {"BUDGET (회선 예산·저대역 양보)", DebugArea::BUDGET},
        };
        std::vector<DebugFlagCategory> out;
        out.reserve(std::size(table));
        for (const auto& [label, area] : table) {
            out.push_back(DebugFlagCategory{QString::fromUtf8(label),
                                            [area] { return debugAreaFlag(area); },
                                            [area](bool on) { setDebugAreaFlag(area, on); }});
        }
        return out;
    }();
    return categories;
}

void DebugReportsNotifier::clear() {
    _lines.clear();
    notifyListeners();
}

DebugReportsNotifier& debugReportsNotifier() {
    static auto* notifier = new DebugReportsNotifier();
    return *notifier;
}

void debugReport(const QString& line) {
    if (!DEBUGFLAG) return;
    auto& notifier = debugReportsNotifier();
    QStringList& lines = notifier.mutableValue();
    if (lines.isEmpty()) lines.append(reportHeader());
    lines.append(line);
    if (lines.size() > kDebugReportMaxLines) lines.removeFirst();
    notifier.notifyListeners();
}

void setDebugPrintFlag(bool on) {
    DEBUGFLAG = on;
    for (const auto& category : debugFlagCategories()) category.setter(on);
}

void setDebugFlagCategory(const DebugFlagCategory& category, bool on) { category.setter(on); }

QCoro::Task<void> restoreDebugFlagFromPrefs() {
    try {
        auto& provider = KORV_INTERFACE_PROVIDER::instance();
        if (!provider.preferenceStore()) provider.loadPreferenceStore();
        if (getKorvPreferBool(QStringLiteral("dev_debug_enable"), QString(), QString(), false)) {
            setDebugPrintFlag(true);
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("restoreDebugFlagFromPrefs 실패: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        qaivDebugPrint(QStringLiteral("restoreDebugFlagFromPrefs 실패: unknown error"));
    }
    co_return;
}

void setDebugConsoleSink(std::function<void(const QString&)> sink) { consoleSink() = std::move(sink); }

void writeDebugConsole(const QString& line) { writeConsole(line); }

DebugLogCallback debugLogCallback(DebugArea area) {
    return [area](const QString& line) { korv::debug_detail::log(area, line); };
}

namespace korv::debug_detail {

QString toDebugText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    if (v.canConvert<QString>()) return v.toString();
    return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

void emitLine(DebugArea area, const QString& message, const QString* description) {
    const AreaInfo& info = kAreas[static_cast<int>(area)];
    QString line = QString::fromLatin1(info.prefix) + QLatin1Char(' ');
    if (description) line += *description + QLatin1Char(' ');
    line += message;
    if (debugAreaFlag(area)) writeConsole(line);
    debugReport(line);
}

}  // namespace korv::debug_detail
