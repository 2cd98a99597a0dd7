#include "services/schedule/schedule_extraction_service.h"

#include <stdexcept>

#include <QDateTime>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_schedule_helper.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/app_settings.h"
#include "services/ai_service/open_ai_service.h"
#include "services/schedule/schedule_parser.h"

namespace schedule_extraction_detail {

namespace jr = korv::json;

const QString kTempKey = QStringLiteral("chat_TempKorvSchedule");

std::optional<qint64> positive(const QString& text) {
    const auto v = jr::parseInt(QStringView(text));
    return v && *v > 0 ? v : std::nullopt;
}

void notifyProvider() { Q_EMIT SCHEDULE_INTERFACE_PROVIDER::instance().changed(); }

QString messageText(const ChatMessage& m) {
    return m.isDeleted ? korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")) : m.message();
}

QString schedulesJson(const QList<KorvSchedule>& list) {
    korv::Json out = korv::Json::array();
    for (const KorvSchedule& s : list) out.push_back(s.toJson());
    return QString::fromStdString(out.dump());
}

// The state one extraction carries through its awaits.
struct Run {
    ChatMessagePtr message;
    qint64 msgNo = 0;
    qint64 roomNo = 0;
    User user;
    qint64 epoch = 0;
    QString groupCode;

    bool current() const {
        return ScheduleExtractionService::extractionEpoch() == epoch &&
               KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode == user.userCode;
    }
    // A stale extraction leaves the running set and the listeners alone.
    ExtractionResult finish(ExtractionStatus status, QList<KorvSchedule> schedules = {}) const {
        if (current()) {
            ScheduleExtractionService::_finish(message->msgcode);
            notifyProvider();
        }
        return ExtractionResult{status, std::move(schedules)};
    }
};

bool acceptable(const QList<KorvSchedule>& records, const QList<KorvSchedule>& sent, const Run& run) {
    if (records.size() != sent.size()) return false;
    QSet<qint64> ids;
    for (const KorvSchedule& r : records) {
        if (!r.id() || *r.id() <= 0 || ids.contains(*r.id())) return false;
        ids.insert(*r.id());
        if (r.parentType() != QLatin1String("CHAT") || r.parentCode() != run.msgNo || r.originCode() != run.roomNo ||
            r.userCode() != run.user.userCode || r.isDeleted() || r.title().trimmed().isEmpty()) {
            return false;
        }
    }
    return true;
}

QCoro::Task<QList<KorvSchedule>> registerRemotely(Run run, QList<KorvSchedule> candidates) {
    HttpScheduleHelper client;
    const std::optional<korv::Json> answer = co_await client.setSchedules(run.roomNo, run.msgNo, QStringLiteral("CHAT"),
                                                                          candidates, run.user.userCode);
    QList<KorvSchedule> out;
    if (!answer || jr::stringMember(*answer, "result") != QLatin1String("ok")) co_return out;
    const korv::Json* list = jr::member(*answer, "schedules");
    if (!list || !list->is_array()) co_return out;
    for (const korv::Json& e : *list) out << KorvSchedule::fromJson(e);
    co_return out;
}

QCoro::Task<void> persistAndSignal(Run run, QList<KorvSchedule> records) {
    std::exception_ptr failure;
    bool stored = false;
    try {
        stored = co_await SCHEDULE_INTERFACE_PROVIDER::instance().recordKorvSchedule(records);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (run.current()) {
        const korv::Json data{{"method", "SCHEDULE"},
                              {"groupcode", run.groupCode.toStdString()},
                              {"roomcode", run.message->roomcode.toStdString()},
                              {"usercode", run.user.userCode.toStdString()}};
        auto& seams = ScheduleExtractionService::seams();
        if (seams.signalRoom) {
            co_await seams.signalRoom(data, run.message->roomcode);
        } else {
            const QStringList targets{run.message->roomcode};
            co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal(run.user, QStringList(), data,
                                                                            QStringLiteral("SCHEDULE"), targets);
        }
    }
    if (failure) std::rethrow_exception(failure);
    if (!stored) throw std::runtime_error("local schedule write refused");
}

}  // namespace schedule_extraction_detail

namespace sed = schedule_extraction_detail;

QSet<QString>& ScheduleExtractionService::extracting() {
    static QSet<QString> codes;
    return codes;
}

qint64& ScheduleExtractionService::epoch() {
    static qint64 value = 0;
    return value;
}

ScheduleExtractionService::Seams& ScheduleExtractionService::seams() {
    static Seams s;
    return s;
}

bool ScheduleExtractionService::isExtracting(const QString& msgCode) {
    return !msgCode.isEmpty() && extracting().contains(msgCode);
}

void ScheduleExtractionService::clearExtracting() {
    ++epoch();
    extracting().clear();
}

void ScheduleExtractionService::_finish(const QString& msgCode) { extracting().remove(msgCode); }

std::optional<QString> ExtractionResult::guidanceMessage(bool hasImages) const {
    if (hasSchedules()) return std::nullopt;
    const auto label = [](const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); };
    switch (status) {
        case ExtractionStatus::alreadyProcessing: return label("schedule_extracting");
        case ExtractionStatus::noScheduleFound:
        case ExtractionStatus::noContent:
            return label(hasImages ? "schedule_none_found_image" : "schedule_none_found");
        case ExtractionStatus::allPastSchedules: return label("schedule_all_past");
        case ExtractionStatus::registrationFailed: return label("schedule_registration_unconfirmed");
        case ExtractionStatus::error: return label("schedule_extract_error");
        case ExtractionStatus::success:
        case ExtractionStatus::existingSchedules: break;
    }
    return std::nullopt;
}

void logRegistrationFailure(const char* step, const std::exception& e) {
    qaivDebugSCHEDULE(QStringLiteral("[schedule-register] ") + QString::fromLatin1(step) + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
}

bool isValidExtractedScheduleJson(const korv::Json& map) {
    const korv::Json* title = sed::jr::member(map, "title");
    if (!title || !title->is_string() || sed::jr::qstr(title->get_ref<const std::string&>()).trimmed().isEmpty()) return false;
    const korv::Json* start = sed::jr::member(map, "start");
    if (sed::jr::isNone(start)) return false;
    const QString startText = sed::jr::textForm(*start);
    const auto s = korv::parseDateTime(QStringView(startText));
    if (!s) return false;
    const korv::Json* end = sed::jr::member(map, "end");
    if (sed::jr::isNone(end)) return true;
    const QString endText = sed::jr::textForm(*end);
    const auto e = korv::parseDateTime(QStringView(endText));
    return e && !(*e < *s);
}

QList<KorvSchedule> ScheduleExtractionService::_parseGptResponse(const QString& answer, const QString& messageText) {
    try {
        const QString trimmed = answer.trimmed();
        const qsizetype open = trimmed.indexOf(QLatin1Char('['));
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        if (open < 0 || close <= open) throw std::runtime_error("Invalid schedule response");
        const korv::Json list = korv::Json::parse(trimmed.mid(open, close - open + 1).toStdString(), nullptr, false);
        if (!list.is_array()) throw std::runtime_error("Invalid schedule list");
        QList<KorvSchedule> out;
        for (const korv::Json& e : list) {
            if (!e.is_object()) throw std::runtime_error("Invalid schedule item");
            if (!isValidExtractedScheduleJson(e)) throw std::runtime_error("Invalid schedule fields");
            korv::Json copy = e;
            copy.erase("id");
            copy["message"] = messageText.toStdString();
            out << KorvSchedule::fromJson(copy);
        }
        return out;
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("Schedule response validation failed: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<QString> ScheduleExtractionService::_extractPdfText(ChatMessagePtr message) {
    try {
        if (message->msgAttachmentDocuments.isEmpty()) co_return QString();
        const korv::Json& doc = message->msgAttachmentDocuments.first();
        const korv::Json* info = sed::jr::member(doc, "infomation");
        const QString extension = info ? sed::jr::textForm(sed::jr::member(*info, "extension"), QString()) : QString();
        const QString file = sed::jr::textForm(sed::jr::member(doc, "file"), QString());
        if (extension.toLower() != QLatin1String("pdf") || file.isEmpty()) co_return QString();
        if (seams().pdfText) co_return co_await seams().pdfText(file);
        co_return co_await parser_pdf::extractPdfTextFromZelt(file);
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("Schedule PDF extraction failed: ") + QString::fromUtf8(e.what()));
    }
    co_return QString();
}

QCoro::Task<QList<KorvSchedule>> ScheduleExtractionService::_callGptForSchedule(ChatMessagePtr message, QString text) {
    try {
        QStringList urls;
        QString kind = OpenAIService::kText;
        // The kind names what is sent: preview addresses are links, even
        // when the message also carries images.
        if (!message->msglinkDatas.isEmpty()) {
            kind = OpenAIService::kTextLink;
            for (const korv::Json& link : message->msglinkDatas) urls << sed::jr::textForm(sed::jr::member(link, "url"), QString());
        } else if (!message->msgAttachmentImages.isEmpty()) {
            kind = OpenAIService::kImageUrl;
            const QString host = korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
            for (const korv::Json& image : message->msgAttachmentImages) {
                urls << QStringLiteral("https://") + host + QStringLiteral("/images/chat/") +
                            sed::jr::textForm(sed::jr::member(image, "filename"), QString());
            }
        }
        const QString writingTime = korv::formatIsoDateTime(message->insertDate, false);
        korv::rest::Result<QString> answer;
        if (seams().ask) {
            answer = co_await seams().ask(writingTime, text, kind, urls);
        } else {
            OpenAIService service;
            answer = co_await service.getChatGptResponseForKorvSchedule(writingTime, text, kind, urls);
        }
        // A failed request is a failure, never an answer to search for brackets.
        if (!answer.ok() || answer.value.isEmpty()) throw std::runtime_error("Missing schedule response");
        co_return _parseGptResponse(answer.value, sed::messageText(*message));
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("Schedule AI extraction failed: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<ExtractionResult> ScheduleExtractionService::extract(ChatMessagePtr message) {
    if (!message) co_return ExtractionResult{};
    sed::Run run;
    run.message = message;
    run.user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    run.epoch = epoch();
    const auto msgNo = sed::positive(message->msgcode);
    const auto roomNo = sed::positive(message->roomcode);
    if (!msgNo || !roomNo || !sed::positive(run.user.userCode)) co_return ExtractionResult{};
    run.msgNo = *msgNo;
    run.roomNo = *roomNo;
    if (extracting().contains(message->msgcode)) co_return ExtractionResult{ExtractionStatus::alreadyProcessing, {}};
    extracting().insert(message->msgcode);
    sed::notifyProvider();
    try {
        const auto chat = KORV_INTERFACE_PROVIDER::instance().getChatDataByRoomCode(message->roomcode);
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (!room) co_return run.finish(ExtractionStatus::error);
        run.groupCode = room->groupcode;

        const QList<KorvSchedule> known =
            SCHEDULE_INTERFACE_PROVIDER::instance().get_ChatSchedulesWithCache(message->roomcode, message->msgcode);
        QList<KorvSchedule> registered;
        QList<KorvSchedule> candidates;
        for (const KorvSchedule& s : known) (s.id() && *s.id() > 0 ? registered : candidates) << s;
        if (!known.isEmpty()) {
            if (candidates.isEmpty()) {
                message->korvSchedule = registered;
                message->schedulesLoaded = true;
                co_return run.finish(ExtractionStatus::existingSchedules, registered);
            }
            // An unconfirmed schedule without a title cannot be registered:
            // it leaves the retry and the cache instead of failing every time.
            candidates.removeIf([](const KorvSchedule& s) { return s.title().trimmed().isEmpty(); });
            if (candidates.isEmpty()) {
                removeKorvPreferRecord(sed::kTempKey, message->roomcode, message->msgcode);
                message->korvSchedule = registered;
                message->schedulesLoaded = !registered.isEmpty();
                if (!registered.isEmpty()) co_return run.finish(ExtractionStatus::existingSchedules, registered);
                co_return run.finish(ExtractionStatus::noScheduleFound);
            }
        } else {
            if (message->schedulesLoaded == std::optional<bool>(false)) co_return run.finish(ExtractionStatus::noScheduleFound);
            QString text = message->message();
            if (!message->msgAttachmentDocuments.isEmpty()) {
                const QString pdf = co_await _extractPdfText(message);
                if (!run.current()) co_return run.finish(ExtractionStatus::error);
                if (!pdf.isEmpty()) {
                    const QString contexts = co_await ScheduleParser::extractScheduleContextsInBackground(pdf);
                    if (!run.current()) co_return run.finish(ExtractionStatus::error);
                    if (!contexts.isEmpty()) text = text + QLatin1Char(' ') + contexts;
                }
            }
            if (text.trimmed().isEmpty() && message->msglinkDatas.isEmpty() && message->msgAttachmentImages.isEmpty()) {
                message->schedulesLoaded = false;
                co_return run.finish(ExtractionStatus::noContent);
            }
            candidates = co_await _callGptForSchedule(message, text);
            if (!run.current()) co_return ExtractionResult{};
            if (candidates.isEmpty()) {
                message->schedulesLoaded = false;
                co_return run.finish(ExtractionStatus::noScheduleFound);
            }
        }
        for (const KorvSchedule& c : candidates) {
            if (c.title().trimmed().isEmpty() || (c.end() && *c.end() < c.start())) {
                co_return run.finish(ExtractionStatus::error);
            }
        }
        for (KorvSchedule& c : candidates) {
            c.setId(std::nullopt);
            c.setTitle(c.title().trimmed());
            c.setParent(QStringLiteral("CHAT"), run.msgNo, run.roomNo, run.groupCode);
            c.setUserCode(run.user.userCode);
            c.setDeleted(false);
        }
        candidates.removeIf([](const KorvSchedule& s) { return s.checkPastSchedule(); });
        if (candidates.isEmpty()) {
            removeKorvPreferRecord(sed::kTempKey, message->roomcode, message->msgcode);
            message->korvSchedule = registered;
            message->schedulesLoaded = !registered.isEmpty();
            if (!registered.isEmpty()) co_return run.finish(ExtractionStatus::existingSchedules, registered);
            co_return run.finish(ExtractionStatus::allPastSchedules);
        }
        message->korvSchedule = registered + candidates;
        message->schedulesLoaded = true;
        setKorvPreferString(sed::kTempKey, message->roomcode, message->msgcode, sed::schedulesJson(candidates));

        ScheduleBatchRegistration<KorvSchedule> batch;
        batch.isCurrent = [run] { return run.current(); };
        batch.registerRemotely = [run, candidates] { return sed::registerRemotely(run, candidates); };
        batch.acceptRecords = [run, candidates](const QList<KorvSchedule>& records) {
            return sed::acceptable(records, candidates, run);
        };
        batch.commitLocally = [run, registered](const QList<KorvSchedule>& records) {
            QList<KorvSchedule> held = records;
            for (KorvSchedule& r : held) {
                if (!r.groupCode()) r.setParent(r.parentTypeOrNone(), r.parentCode(), r.originCode(), run.groupCode);
            }
            run.message->korvSchedule = registered + held;
            removeKorvPreferRecord(sed::kTempKey, run.message->roomcode, run.message->msgcode);
            SCHEDULE_INTERFACE_PROVIDER::instance().updateOrAdd(held);
        };
        batch.persistAndSignal = [run](QList<KorvSchedule> records) { return sed::persistAndSignal(run, std::move(records)); };
        const ScheduleRegistrationResult<KorvSchedule> outcome = co_await registerExtractedScheduleBatch(std::move(batch));
        if (!run.current()) co_return ExtractionResult{};
        if (outcome.status != ScheduleRegistrationStatus::saved) co_return run.finish(ExtractionStatus::registrationFailed);
        if (outcome.localFollowUpFailed) qaivDebugSCHEDULE(QStringLiteral("Schedule registered; local refresh or signal failed"));
        co_return run.finish(ExtractionStatus::success, registered + outcome.records);
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("Schedule extraction or registration failed: ") + QString::fromUtf8(e.what()));
    }
    co_return run.finish(ExtractionStatus::error);
}
