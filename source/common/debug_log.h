#pragma once
// Per-area debug log: one function per area, each gated by its own flag, and
// the in-memory report kept while the master flag DEBUGFLAG is on.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QByteArray>
#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

// Master debug flag; off at start.
extern bool DEBUGFLAG;

enum class DebugArea : int {
    PRINT,
    BOX,
    BOXDASH,
    ROOMANALYTICS,
    CHATEXPORT,
    VERIFY,
    PHOTOEDIT,
    BADGE,
    EDR,
    CIF,
    CHAT_EVENT,
    MESSAGE,
    BOARD,
    TRANSFER,
    SCHEDULE,
    EMOTION,
    SOCKET,
    SOCIAL_LOGIN,
    WEB,
    LOCAL_DB,
    AIASSISTANT,
    VOIP,
    CAR,
    TELECOM,
    KEYBOARD,
    SCHOOL,
    MEDIA,
    AUXWINDOW,
    AUDIENCE,
    AUTH,
    TRANSLATE,
    OUTBOX,
    BUDGET,
    CALLSESSION,  // no category: keeps the value of its first read
    Count
};

// The flag DEBUGFLAG_<AREA>. Its first read takes the master flag's value.
bool debugAreaFlag(DebugArea area);
void setDebugAreaFlag(DebugArea area, bool on);
// Name of the flag, e.g. "DEBUGFLAG_LOCAL_DB".
QString debugAreaFlagName(DebugArea area);

struct DebugFlagCategory {
    QString label;
    std::function<bool()> getter;
    std::function<void(bool)> setter;
};

// The 33 switchable areas in the order the debug page lists them.
const std::vector<DebugFlagCategory>& debugFlagCategories();

class DebugReportsNotifier : public QObject {
    Q_OBJECT
public:
    const QStringList& value() const { return _lines; }
    QStringList& mutableValue() { return _lines; }
    void notifyListeners() { Q_EMIT changed(); }
    void clear();

Q_SIGNALS:
    void changed();

private:
    QStringList _lines;
};

DebugReportsNotifier& debugReportsNotifier();

inline constexpr int kDebugReportMaxLines = 4096;

void debugReport(const QString& line);
void setDebugPrintFlag(bool on);
void setDebugFlagCategory(const DebugFlagCategory& category, bool on);
QCoro::Task<void> restoreDebugFlagFromPrefs();

// Where console lines go; stderr unless a test installs its own sink.
void setDebugConsoleSink(std::function<void(const QString&)> sink);
// Writes one line to the console whatever the flags (diagnostics that always print).
void writeDebugConsole(const QString& line);

namespace korv::debug_detail {

template <class T>
QString toDebugText(const T& value);

inline QString toDebugText(const QString& v) { return v; }
inline QString toDebugText(QStringView v) { return v.toString(); }
inline QString toDebugText(const char* v) { return v ? QString::fromUtf8(v) : QStringLiteral("null"); }
inline QString toDebugText(const std::string& v) { return QString::fromStdString(v); }
inline QString toDebugText(std::string_view v) {
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}
inline QString toDebugText(const QByteArray& v) { return QString::fromUtf8(v); }
inline QString toDebugText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString toDebugText(std::nullptr_t) { return QStringLiteral("null"); }
inline QString toDebugText(const korv::Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>())
                         : QString::fromStdString(v.dump());
}
inline QString toDebugText(const std::exception& e) { return QString::fromUtf8(e.what()); }
inline QString toDebugText(const QStringList& v) { return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']'); }
QString toDebugText(const QVariant& v);

template <class T>
QString toDebugText(const T& value) {
    if constexpr (std::is_same_v<T, char>) {
        return QString(QChar(value));
    } else if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return QString::number(static_cast<double>(value), 'g', 17);
    } else if constexpr (std::is_enum_v<T>) {
        return QString::number(static_cast<long long>(value));
    } else if constexpr (std::is_convertible_v<const T&, QString>) {
        return QString(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return toDebugText(std::string_view(value));
    } else {
        QString out;
        QDebug(&out).noquote().nospace() << value;
        return out;
    }
}

// Everything after the cheap gate: builds the line, prints, reports.
void emitLine(DebugArea area, const QString& message, const QString* description);

inline bool wanted(DebugArea area) {
    // Reading the area flag first fixes its value on first use.
    const bool areaOn = debugAreaFlag(area);
    return areaOn || DEBUGFLAG;
}

template <class M>
inline void log(DebugArea area, const M& message) {
    if (!wanted(area)) return;
    emitLine(area, toDebugText(message), nullptr);
}

template <class M, class D>
inline void log(DebugArea area, const M& message, const D& description) {
    if (!wanted(area)) return;
    if constexpr (std::is_same_v<D, std::nullopt_t>) {
        emitLine(area, toDebugText(message), nullptr);
    } else {
        const QString d = toDebugText(description);
        emitLine(area, toDebugText(message), &d);
    }
}

}  // namespace korv::debug_detail

#define KORV_DEBUG_AREA_FUNCTION(fn, area)                                    \
    template <class M>                                                        \
    inline void fn(const M& message) {                                        \
        korv::debug_detail::log(DebugArea::area, message);                    \
    }                                                                         \
    template <class M, class D>                                               \
    inline void fn(const M& message, const D& description) {                  \
        korv::debug_detail::log(DebugArea::area, message, description);       \
    }

KORV_DEBUG_AREA_FUNCTION(qaivDebugPrint, PRINT)
KORV_DEBUG_AREA_FUNCTION(qaivDebugTELECOM, TELECOM)
KORV_DEBUG_AREA_FUNCTION(qaivDebugAUTH, AUTH)
KORV_DEBUG_AREA_FUNCTION(qaivDebugWEB, WEB)
KORV_DEBUG_AREA_FUNCTION(qaivDebugCHATMSG, MESSAGE)
KORV_DEBUG_AREA_FUNCTION(qaivDebugBADGE, BADGE)
KORV_DEBUG_AREA_FUNCTION(qaivDebugBUDGET, BUDGET)
KORV_DEBUG_AREA_FUNCTION(qaivDebugAUDIENCE, AUDIENCE)
KORV_DEBUG_AREA_FUNCTION(qaivDebugTRANSFER, TRANSFER)
KORV_DEBUG_AREA_FUNCTION(qaivDebugEMOTION, EMOTION)
KORV_DEBUG_AREA_FUNCTION(qaivDebugTRANSLATE, TRANSLATE)
KORV_DEBUG_AREA_FUNCTION(qaivDebugBOX, BOX)
KORV_DEBUG_AREA_FUNCTION(qaivDebugVERIFY, VERIFY)
KORV_DEBUG_AREA_FUNCTION(qaivDebugROOMANALYTICS, ROOMANALYTICS)
KORV_DEBUG_AREA_FUNCTION(qaivDebugCHATEXPORT, CHATEXPORT)
KORV_DEBUG_AREA_FUNCTION(qaivDebugCALLSESSION, CALLSESSION)
KORV_DEBUG_AREA_FUNCTION(qaivDebugVOIP, VOIP)
KORV_DEBUG_AREA_FUNCTION(qaivDebugKEYBOARD, KEYBOARD)
KORV_DEBUG_AREA_FUNCTION(qaivDebug_AI_ASSISTANT, AIASSISTANT)
KORV_DEBUG_AREA_FUNCTION(qaivDebugSOCKET, SOCKET)
KORV_DEBUG_AREA_FUNCTION(qaivDebug_BOARD, BOARD)
KORV_DEBUG_AREA_FUNCTION(qaivDebugEDR, EDR)
KORV_DEBUG_AREA_FUNCTION(qaivDebugSCHOOL, SCHOOL)
KORV_DEBUG_AREA_FUNCTION(qaivDebugBOXDASH, BOXDASH)
KORV_DEBUG_AREA_FUNCTION(qaivDebugCIF, CIF)
KORV_DEBUG_AREA_FUNCTION(qaivDebugLOCALDB, LOCAL_DB)
KORV_DEBUG_AREA_FUNCTION(qaivDebugCHAT_EVENT, CHAT_EVENT)
KORV_DEBUG_AREA_FUNCTION(qaivDebugSOCIAL_LOGIN, SOCIAL_LOGIN)
KORV_DEBUG_AREA_FUNCTION(qaivDebugMEDIA, MEDIA)
KORV_DEBUG_AREA_FUNCTION(qaivDebugCAR, CAR)
KORV_DEBUG_AREA_FUNCTION(qaivDebugOUTBOX, OUTBOX)
KORV_DEBUG_AREA_FUNCTION(qaivDebugSCHEDULE, SCHEDULE)

#undef KORV_DEBUG_AREA_FUNCTION

// These two take one text and no description.
inline void qaivDebugPHOTOEDIT(const QString& message) { korv::debug_detail::log(DebugArea::PHOTOEDIT, message); }
inline void qaivDebugAUXWINDOW(const QString& message) { korv::debug_detail::log(DebugArea::AUXWINDOW, message); }

// Area log functions as one-text callbacks, for modules that take a logger.
using DebugLogCallback = std::function<void(const QString&)>;
DebugLogCallback debugLogCallback(DebugArea area);
