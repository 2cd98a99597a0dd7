#pragma once
// Finding the schedules of one chat message: reuse the known ones, or ask the
// AI proxy (message text with the dated lines of its PDF, its link-preview or
// image addresses), validate the answer, register the schedules on the
// server, store them and tell the room. An extraction is current while the
// extraction epoch and the signed-in user it started with hold; a stale one
// touches no shared state.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/korv_schedule.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

enum class ExtractionStatus {
    success,
    existingSchedules,
    alreadyProcessing,
    noScheduleFound,
    noContent,
    allPastSchedules,
    registrationFailed,
    error,
};

struct ExtractionResult {
    ExtractionStatus status = ExtractionStatus::error;
    QList<KorvSchedule> schedules;

    bool hasSchedules() const { return !schedules.isEmpty(); }
    // The text to show when nothing came back; none with schedules.
    std::optional<QString> guidanceMessage(bool hasImages) const;
};

enum class ScheduleRegistrationStatus { saved, failed, cancelled };

template <class T>
struct ScheduleRegistrationResult {
    ScheduleRegistrationStatus status = ScheduleRegistrationStatus::cancelled;
    QList<T> records;
    bool localFollowUpFailed = false;
};

template <class T>
struct ScheduleBatchRegistration {
    std::function<QCoro::Task<QList<T>>()> registerRemotely;
    std::function<bool(const QList<T>&)> acceptRecords;
    std::function<bool()> isCurrent;
    std::function<void(const QList<T>&)> commitLocally;
    std::function<QCoro::Task<void>(QList<T>)> persistAndSignal;
};

void logRegistrationFailure(const char* step, const std::exception& e);

// Registers one batch; never fails: failures become its status.
template <class T>
QCoro::Task<ScheduleRegistrationResult<T>> registerExtractedScheduleBatch(ScheduleBatchRegistration<T> r) {
    ScheduleRegistrationResult<T> out;
    if (!r.isCurrent()) co_return out;
    QList<T> records;
    bool accepted = false;
    bool failed = false;
    try {
        records = co_await r.registerRemotely();
        accepted = r.isCurrent() && r.acceptRecords(records);
    } catch (const std::exception& e) {
        logRegistrationFailure("register", e);
        failed = true;
    }
    if (!r.isCurrent()) co_return out;
    if (failed || !accepted) {
        out.status = ScheduleRegistrationStatus::failed;
        co_return out;
    }
    try {
        r.commitLocally(records);
    } catch (const std::exception& e) {
        logRegistrationFailure("commit", e);
        out.localFollowUpFailed = true;
    }
    if (r.isCurrent()) {
        try {
            co_await r.persistAndSignal(records);
        } catch (const std::exception& e) {
            logRegistrationFailure("persist", e);
            out.localFollowUpFailed = true;
        }
    }
    out.status = ScheduleRegistrationStatus::saved;
    out.records = records;
    co_return out;
}

// A non-blank "title", a "start" that is a date-time, and an "end" that is
// absent or a date-time not before the start.
bool isValidExtractedScheduleJson(const korv::Json& map);

class ScheduleExtractionService {
public:
    static QCoro::Task<ExtractionResult> extract(ChatMessagePtr message);
    static bool isExtracting(const QString& msgCode);
    // Logout: every running extraction becomes stale.
    static void clearExtracting();
    static qint64 extractionEpoch() { return epoch(); }
    // Takes a finished extraction's message out of the running set.
    static void _finish(const QString& msgCode);

    static QCoro::Task<QString> _extractPdfText(ChatMessagePtr message);
    static QCoro::Task<QList<KorvSchedule>> _callGptForSchedule(ChatMessagePtr message, QString text);
    // Throws std::runtime_error with the contract's failure text.
    static QList<KorvSchedule> _parseGptResponse(const QString& answer, const QString& messageText);

    // The AI request, the PDF reader and the room signal; tests replace them
    // (empty: the AI service, the PDF reader and the real-time link).
    struct Seams {
        std::function<QCoro::Task<korv::rest::Result<QString>>(QString writingTime, QString text, QString kind,
                                                               QStringList urls)>
            ask;
        std::function<QCoro::Task<QString>(QString fileLink)> pdfText;
        std::function<QCoro::Task<void>(korv::Json data, QString roomCode)> signalRoom;
    };
    static Seams& seams();

private:
    static QSet<QString>& extracting();
    static qint64& epoch();
};
