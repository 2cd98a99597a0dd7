#include "library_widgets/korv_chat_bubble/korv_bubble_schedule.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "models/chat_message.h"
#include "models/korv_schedule.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "services/ai_service/open_ai_service.h"

namespace korv_chat_bubble {

namespace schedule_chip_detail {

constexpr QRgb kNearWhite = 0xFFF8F8FF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kGrey = 0xFF9E9E9E;

QString textOf(const korv::Json& map, const char* key) {
    if (!map.is_object()) return QString();
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<qint64> numberOf(const QString& code) {
    bool ok = false;
    const qint64 n = code.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

bool isPdfAttachment(const ChatMessage& m) {
    if (m.msgAttachmentDocuments.isEmpty()) return false;
    const korv::Json& first = m.msgAttachmentDocuments.first();
    const auto info = first.is_object() ? first.find("infomation") : first.end();
    if (!first.is_object() || info == first.end()) return false;
    return textOf(*info, "extension").toLower() == QLatin1String("pdf");
}

QString pdfInfo(const ChatMessage& m, const char* key) {
    const korv::Json& first = m.msgAttachmentDocuments.first();
    const auto info = first.find("infomation");
    return info == first.end() ? QString() : textOf(*info, key);
}

// The log names the message, never its text or the model's answer.
void logSchedule(const ChatMessage& m, const QString& what) {
    qaivDebugSCHEDULE(what + QStringLiteral(" #msgCode: ") + m.msgcode);
}

}  // namespace schedule_chip_detail

using namespace schedule_chip_detail;

// ---- faces

ScheduleChipFace overBubbleChipFace(const ChatMessage& message) {
    if (message.schedulesLoaded != std::optional<bool>(true) || !message.korvSchedule.isEmpty()) {
        return ScheduleChipFace::none;
    }
    return message.isBusy ? ScheduleChipFace::spinner : ScheduleChipFace::none;
}

ScheduleChipFace underLinkChipFace(const ChatMessage& message) {
    if (message.korvSchedule.isEmpty()) return ScheduleChipFace::none;
    return message.isBusy ? ScheduleChipFace::spinner : ScheduleChipFace::count;
}

bool isPastSchedule(const QList<KorvSchedule>& schedules, korv::TimePoint now) {
    if (schedules.isEmpty()) return false;
    for (const KorvSchedule& s : schedules) {
        if (!s.checkPastSchedule(now)) return false;
    }
    return true;
}

ScheduleChipColors scheduleChipColors(bool past) {
    if (past) return {QColor::fromRgba(kNearWhite), QColor::fromRgba(kBlack)};
    return {QColor::fromRgba(kBlack), QColor::fromRgba(kNearWhite)};
}

QString scheduleChipText(qsizetype count) { return QLatin1Char(' ') + QString::number(count); }

// ---- the answer

ScheduleAnswer parseScheduleAnswer(const std::optional<QString>& answer) {
    ScheduleAnswer out;
    if (!answer) return out;
    const QString trimmed = answer->trimmed();
    const qsizetype open = trimmed.indexOf(QLatin1Char('['));
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close < 0 || open > close) {
        out.kind = ScheduleAnswer::Kind::notArray;
        return out;
    }
    const QByteArray part = trimmed.mid(open, close - open + 1).toUtf8();
    const korv::Json decoded = korv::Json::parse(part.constData(), part.constData() + part.size(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array()) {
        out.kind = ScheduleAnswer::Kind::notList;
        return out;
    }
    for (const korv::Json& item : decoded) {
        if (!item.is_object()) {
            out.kind = ScheduleAnswer::Kind::notMaps;
            out.items.clear();
            return out;
        }
        out.items << item;
    }
    out.kind = ScheduleAnswer::Kind::ok;
    return out;
}

std::optional<QList<KorvSchedule>> schedulesFromAnswer(const QList<korv::Json>& items, const ChatMessage& message,
                                                       const QString& ownerCode) {
    QList<KorvSchedule> out;
    const std::optional<qint64> parent = numberOf(message.msgcode);
    const std::optional<qint64> origin = numberOf(message.roomcode);
    for (korv::Json map : items) {
        // The message's own text, never a document's.
        map["message"] = message.message().toStdString();
        map["parent_type"] = "CHAT";
        map["parent_code"] = parent ? korv::Json(*parent) : korv::Json(nullptr);
        map["origin_code"] = origin ? korv::Json(*origin) : korv::Json(nullptr);
        map["owner"] = ownerCode.toStdString();
        try {
            out << KorvSchedule::fromJson(map);
        } catch (const std::exception& e) {
            qaivDebugSCHEDULE(QStringLiteral("event_scheduleWidget.ERROR unreadable schedule: ") +
                              QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }
    return out;
}

// ---- the request

std::optional<ScheduleRequest> scheduleRequestFor(const ChatMessage& message, const QString& pdfText,
                                                  const QString& pdfContext, const QString& serverHost) {
    ScheduleRequest r;
    r.writingTime = QDateTime::fromMSecsSinceEpoch(
                        std::chrono::duration_cast<std::chrono::milliseconds>(message.insertDate.time_since_epoch())
                            .count())
                        .toLocalTime()
                        .toString(Qt::ISODate);
    r.text = message.message();
    const QString extra = !pdfContext.trimmed().isEmpty() ? pdfContext.trimmed() : pdfText.trimmed();
    if (!extra.isEmpty()) r.text = r.text.isEmpty() ? extra : r.text + QLatin1Char(' ') + extra;
    const bool hasLinks = !message.msglinkDatas.isEmpty();
    const bool hasPictures = !message.msgAttachmentImages.isEmpty();
    if (r.text.trimmed().isEmpty() && !hasLinks && !hasPictures) return std::nullopt;
    if (hasPictures) {
        r.kind = OpenAIService::kImageUrl;
    } else if (hasLinks) {
        r.kind = OpenAIService::kTextLink;
    } else {
        r.kind = OpenAIService::kText;
    }
    if (hasLinks) {
        for (const korv::Json& link : message.msglinkDatas) {
            const QString url = textOf(link, "url");
            if (!url.isEmpty()) r.urls << url;
        }
    } else if (hasPictures) {
        for (const korv::Json& picture : message.msgAttachmentImages) {
            r.urls << QStringLiteral("https://") + serverHost + QStringLiteral("/images/chat/") +
                          textOf(picture, "filename");
        }
    }
    return r;
}

ScheduleAnalysisEnv defaultScheduleAnalysisEnv() {
    ScheduleAnalysisEnv env;
    env.pdfText = [](QString link) { return parser_pdf::extractPdfTextFromZelt(std::move(link)); };
    env.pdfPageTexts = [](QWidget* ctx, QString url, QString name) {
        return KorvBubbleScheduleScreens::instance().pdfPageTexts(ctx, std::move(url), std::move(name));
    };
    env.scheduleContexts = [](QString text) {
        return ScheduleContextSink::instance().extractScheduleContexts(std::move(text));
    };
    env.ask = [](ScheduleRequest r) -> QCoro::Task<korv::rest::Result<QString>> {
        OpenAIService service;
        co_return co_await service.getChatGptResponseForKorvSchedule(r.writingTime, r.text, r.kind, r.urls);
    };
    env.openList = [](QWidget* ctx, ChatMessagePtr m) {
        return KorvBubbleScheduleScreens::instance().openScheduleList(ctx, std::move(m));
    };
    env.serverHost = korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
    env.ownerCode = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    return env;
}

// ---- the tap

namespace schedule_chip_detail {

// Clears the message's busy mark however the analysis ends.
struct BusyMark {
    ChatMessagePtr message;
    std::function<void()> redraw;
    ~BusyMark() {
        message->isBusy = false;
        if (redraw) redraw();
    }
};

QCoro::Task<std::optional<QString>> readPdfText(ChatMessagePtr m, QPointer<QWidget> context,
                                                const ScheduleAnalysisEnv& env) {
    const QString url = textOf(m->msgAttachmentDocuments.first(), "file");
    QString text;
    try {
        if (env.pdfText) text = co_await env.pdfText(url);
        if (text.trimmed().isEmpty() && env.pdfPageTexts) {
            const QString name = pdfInfo(*m, "filename");
            QWidget* ctx = context.data();
            const QStringList pages = co_await env.pdfPageTexts(ctx, url, name);
            text = pages.join(QLatin1Char('\n')).trimmed();
        }
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("📅 PDF 파일 내용 파악 중 에러. ") + QString::fromUtf8(e.what()));
        co_return text;
    }
    if (text.trimmed().isEmpty()) co_return std::nullopt;
    co_return text;
}

}  // namespace schedule_chip_detail

QCoro::Task<ScheduleTapResult> onScheduleChipTap(ChatMessagePtr message, QPointer<QWidget> context,
                                                 std::function<void()> redraw, ScheduleAnalysisEnv env) {
    if (!message) co_return ScheduleTapResult::failed;
    if (message->isBusy) co_return ScheduleTapResult::busy;
    message->getSchedulesFromPool();
    if (!message->korvSchedule.isEmpty()) {
        logSchedule(*message, QStringLiteral("일정 등록하기 프로세스...실행"));
        message->isBusy = true;
        // The list is not awaited: the mark only guards the start.
        if (context && env.openList) korv::runDetached(env.openList(context.data(), message), "scheduleChip.openList");
        message->isBusy = false;
        if (redraw) redraw();
        co_return ScheduleTapResult::listOpened;
    }

    message->isBusy = true;
    if (redraw) redraw();
    BusyMark mark{message, redraw};
    const LocalDataFence fence;
    logSchedule(*message, QStringLiteral("📅 #2 스케쥴 정보확인: "));

    QString pdfText;
    QString context2;
    if (isPdfAttachment(*message)) {
        logSchedule(*message, QStringLiteral("📅 PDF attachment"));
        const std::optional<QString> read = co_await readPdfText(message, context, env);
        if (fence.stale()) co_return ScheduleTapResult::failed;
        if (!read) {
            logSchedule(*message, QStringLiteral("📅 PDF 파일 내용 중 스케쥴 정보 확인되지 않음."));
            message->schedulesLoaded = false;
            co_return ScheduleTapResult::pdfWithoutText;
        }
        pdfText = *read;
        try {
            if (env.scheduleContexts) context2 = co_await env.scheduleContexts(pdfText);
        } catch (const std::exception& e) {
            qaivDebugSCHEDULE(QStringLiteral("📅 PDF 파일 내용 파악 중 에러. ") + QString::fromUtf8(e.what()));
        }
    }

    const std::optional<ScheduleRequest> request = scheduleRequestFor(*message, pdfText, context2, env.serverHost);
    if (!request) {
        message->schedulesLoaded = false;
        if (context) {
            const QString title = QStringLiteral("notification");
            const QString text = korv_localization::getLocalizedLabel(QStringLiteral("schedule_not_found_in_message"));
            korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(context.data(), title, text), "scheduleChip.alert");
        }
        co_return ScheduleTapResult::nothingToAnalyse;
    }

    std::optional<QString> answer;
    try {
        if (env.ask) {
            const korv::rest::Result<QString> asked = co_await env.ask(*request);
            if (asked.ok()) answer = asked.value;
        }
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("event_scheduleWidget.ERROR request: ") + QString::fromUtf8(e.what()));
    }
    // A logout or account switch meanwhile: nothing is written.
    if (fence.stale()) co_return ScheduleTapResult::failed;
    const ScheduleAnswer parsed = parseScheduleAnswer(answer);
    switch (parsed.kind) {
    case ScheduleAnswer::Kind::noAnswer:
        logSchedule(*message, QStringLiteral("❌ GPT 응답이 null입니다."));
        co_return ScheduleTapResult::failed;
    case ScheduleAnswer::Kind::notArray:
        logSchedule(*message, QStringLiteral("❌ JSON 배열 형식이 아님. 응답 길이: ") + QString::number(answer->size()));
        co_return ScheduleTapResult::failed;
    case ScheduleAnswer::Kind::notList:
    case ScheduleAnswer::Kind::notMaps:
        logSchedule(*message, QStringLiteral("❌ JSON은 배열이 아닙니다"));
        co_return ScheduleTapResult::failed;
    case ScheduleAnswer::Kind::ok:
        break;
    }

    if (parsed.items.isEmpty()) {
        message->schedulesLoaded = false;
        message->korvSchedule.clear();
        if (context) {
            lib_korv_ui::showKorvSnackBar(
                context.data(), korv_localization::getLocalizedLabel(QStringLiteral("schedule_not_found_in_message")),
                std::chrono::seconds(1));
        }
        logSchedule(*message, QStringLiteral("✅ scheduleResult: 0"));
        co_return ScheduleTapResult::noneFound;
    }
    const std::optional<QList<KorvSchedule>> schedules = schedulesFromAnswer(parsed.items, *message, env.ownerCode);
    if (!schedules) co_return ScheduleTapResult::failed;
    message->korvSchedule = *schedules;
    korv::Json stored = korv::Json::array();
    for (const KorvSchedule& s : *schedules) stored.push_back(s.toJson());
    setKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), message->roomcode, message->msgcode,
                        QString::fromStdString(stored.dump()));
    message->schedulesLoaded = true;
    logSchedule(*message, QStringLiteral("✅ scheduleResult: ") + QString::number(schedules->size()));
    if (context && env.openList) {
        QWidget* ctx = context.data();
        co_await env.openList(ctx, message);
    }
    co_return ScheduleTapResult::found;
}

// ---- the chip

KorvScheduleChip::KorvScheduleChip(ChatMessagePtr message, Placement placement, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _placement(placement), _env(defaultScheduleAnalysisEnv()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    refresh();
}

void KorvScheduleChip::refresh() {
    if (!_message) return;
    _message->getSchedulesFromPool();
    _face = _placement == Placement::overBubble ? overBubbleChipFace(*_message) : underLinkChipFace(*_message);
    _past = isPastSchedule(_message->korvSchedule, korv::nowMicros());
    setVisible(_face != ScheduleChipFace::none);
    updateGeometry();
    update();
}

QSize KorvScheduleChip::sizeHint() const {
    switch (_face) {
    case ScheduleChipFace::none:
        return {0, 0};
    case ScheduleChipFace::spinner:
        return {24, 24};
    case ScheduleChipFace::count: {
        QFont f = font();
        f.setPixelSize(11);
        const int textWidth = QFontMetrics(f).horizontalAdvance(scheduleChipText(_message->korvSchedule.size()));
        return {2 + 8 + 13 + textWidth + 8, 2 + 20};
    }
    }
    return {0, 0};
}

void KorvScheduleChip::paintEvent(QPaintEvent*) {
    if (_face == ScheduleChipFace::none) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_face == ScheduleChipFace::spinner) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_past ? kGrey : kBlack));
        p.drawEllipse(area.center(), 11, 11);
        QPen arc(QColor::fromRgba(kNearWhite), 1.5);
        p.setPen(arc);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(area.center().x() - 6, area.center().y() - 6, 12, 12), 90 * 16, 270 * 16);
        return;
    }
    const ScheduleChipColors colors = scheduleChipColors(_past);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.fill);
    p.drawRoundedRect(area, area.height() / 2, area.height() / 2);
    // A calendar mark: a box with two rings on top.
    const QRectF cal(area.left() + 7, area.center().y() - 5.5, 12, 11);
    p.setPen(QPen(colors.ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(cal, 2, 2);
    p.drawLine(QPointF(cal.left(), cal.top() + 3.5), QPointF(cal.right(), cal.top() + 3.5));
    p.drawLine(QPointF(cal.left() + 3, cal.top() - 1.5), QPointF(cal.left() + 3, cal.top() + 1.5));
    p.drawLine(QPointF(cal.right() - 3, cal.top() - 1.5), QPointF(cal.right() - 3, cal.top() + 1.5));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(colors.ink);
    p.drawText(QRectF(cal.right() + 1, area.top(), area.right() - cal.right() - 1, area.height()),
               Qt::AlignLeft | Qt::AlignVCenter, scheduleChipText(_message->korvSchedule.size()));
}

void KorvScheduleChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        korv::runDetached(runTap(), "scheduleChip.tap");
    }
    QWidget::mouseReleaseEvent(event);
}

QCoro::Task<void> KorvScheduleChip::runTap() {
    QPointer<KorvScheduleChip> self(this);
    std::function<void()> redraw = [self] {
        if (self) self->refresh();
    };
    QPointer<QWidget> context(this);
    const ScheduleTapResult result = co_await onScheduleChipTap(_message, context, redraw, _env);
    if (self) Q_EMIT self->tapFinished(result);
}

}  // namespace korv_chat_bubble
