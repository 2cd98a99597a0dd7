#pragma once
// The schedule chip of the older chat bubble: its face, and the tap that
// opens a message's schedules or asks the language model to find them.
//
// Everything lives on the shared message (its schedules, schedulesLoaded
// and the busy mark isBusy) and in the preference "chat_TempKorvSchedule",
// so every bubble of one message sees the same chip. The message's own text
// is never replaced by a PDF's text, and no message or document text goes
// to the log.
#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "common/sink_slot.h"
#include "lib_data/http_helpers/rest_result.h"

class ChatMessage;
class KorvSchedule;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace korv_chat_bubble {

// What the chip opens or reads that lives with the schedule screens and the
// PDF reader; installed at start-up by their owners. Until then the list
// does not open and a PDF has no page texts.
class KorvBubbleScheduleScreens : public SinkSlot<KorvBubbleScheduleScreens> {
public:
    static constexpr const char* kSinkName = "KorvBubbleScheduleScreens";
    virtual ~KorvBubbleScheduleScreens() = default;
    // The message's schedule list; completes when the user has left it.
    virtual QCoro::Task<void> openScheduleList(QWidget* context, ChatMessagePtr message) {
        notWired("openScheduleList");
        co_return;
    }
    // The text of every page of the PDF at the URL, first page first.
    virtual QCoro::Task<QStringList> pdfPageTexts(QWidget* context, QString url, QString fileName) {
        notWired("pdfPageTexts");
        co_return QStringList();
    }
};

// ---- the chip's face

enum class ScheduleChipFace { none, spinner, count };

// Over the bubble: a spinner only while the message is busy and marked as
// having schedules none of which are known yet.
ScheduleChipFace overBubbleChipFace(const ChatMessage& message);
// In the row under a link bubble: nothing without schedules, else the count
// (the spinner while the message is busy).
ScheduleChipFace underLinkChipFace(const ChatMessage& message);
// Every schedule of the list has ended (an empty list is not past).
bool isPastSchedule(const QList<KorvSchedule>& schedules, korv::TimePoint now);

struct ScheduleChipColors {
    QColor fill;
    QColor ink;
};
// Upcoming: black with near-white ink; past: near-white with black ink.
ScheduleChipColors scheduleChipColors(bool past);
// A space and the number of schedules.
QString scheduleChipText(qsizetype count);

// ---- the language model's answer

struct ScheduleAnswer {
    enum class Kind { noAnswer, notArray, notList, notMaps, ok };
    Kind kind = Kind::noAnswer;
    QList<korv::Json> items;
};
// The part from the first "[" to the last "]" decoded as a list of maps.
ScheduleAnswer parseScheduleAnswer(const std::optional<QString>& answer);

// The schedules of an ok answer, completed for the message ("CHAT", the
// message and room codes as numbers, the signed-in user as owner); none when
// an element cannot be read as a schedule.
std::optional<QList<KorvSchedule>> schedulesFromAnswer(const QList<korv::Json>& items, const ChatMessage& message,
                                                       const QString& ownerCode);

// ---- the request

struct ScheduleRequest {
    QString writingTime;  // the message's local time, ISO 8601
    QString text;
    QString kind;  // "image_url", "text_link" or "text"
    QStringList urls;
};
// What goes to the model: the message's own text followed by the schedule
// context of its PDF (the PDF's text when no context was found); none when
// there is nothing to analyse.
std::optional<ScheduleRequest> scheduleRequestFor(const ChatMessage& message, const QString& pdfText,
                                                  const QString& pdfContext, const QString& serverHost);

// ---- the tap

// The services the analysis uses; defaultScheduleAnalysisEnv() gives the
// program's own. Tests replace single members.
struct ScheduleAnalysisEnv {
    // The server's text of the PDF an attachment link names; empty when none.
    std::function<QCoro::Task<QString>(QString)> pdfText;
    std::function<QCoro::Task<QStringList>(QWidget*, QString, QString)> pdfPageTexts;
    std::function<QCoro::Task<QString>(QString)> scheduleContexts;
    std::function<QCoro::Task<korv::rest::Result<QString>>(ScheduleRequest)> ask;
    std::function<QCoro::Task<void>(QWidget*, ChatMessagePtr)> openList;
    QString serverHost;
    QString ownerCode;  // the signed-in user
};
ScheduleAnalysisEnv defaultScheduleAnalysisEnv();

enum class ScheduleTapResult {
    busy,              // another action of the message runs
    listOpened,        // the message had schedules
    found,             // the model found some; stored and listed
    noneFound,         // the model found none
    nothingToAnalyse,  // no text, links or pictures
    pdfWithoutText,
    failed,  // no answer, a malformed answer or a failed request
};

// The chip's tap. context: the bubble (dialogs and the list open over it
// while it is shown); redraw: the bubble's redraw, called while the mark
// changes.
QCoro::Task<ScheduleTapResult> onScheduleChipTap(ChatMessagePtr message, QPointer<QWidget> context,
                                                 std::function<void()> redraw, ScheduleAnalysisEnv env);

// The chip itself: paints its face and runs the tap on a click.
class KorvScheduleChip : public QWidget {
    Q_OBJECT
public:
    enum class Placement { overBubble, underLink };
    KorvScheduleChip(ChatMessagePtr message, Placement placement, QWidget* parent = nullptr);

    ScheduleChipFace face() const { return _face; }
    bool past() const { return _past; }
    // Reads the message's schedules again and redraws.
    void refresh();
    void setAnalysisEnv(ScheduleAnalysisEnv env) { _env = std::move(env); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapFinished(korv_chat_bubble::ScheduleTapResult result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> runTap();
    ChatMessagePtr _message;
    Placement _placement;
    ScheduleChipFace _face = ScheduleChipFace::none;
    bool _past = false;
    ScheduleAnalysisEnv _env;
};

}  // namespace korv_chat_bubble
