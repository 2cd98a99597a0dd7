#pragma once
// Reactions under a bubble and the sheet listing who reacted with what.
// The reaction provider is reached through BubbleReactionSource (installed by
// the reactions' owner); the bottom row's source built on it also answers the
// schedule chip from the schedule provider.
#include <functional>

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "library_widgets/bubbles/bubble_frame.h"
#include "models/chat_event.h"

namespace bubbles {

// What the bubbles read and change of the reaction provider.
class BubbleReactionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // getSummaryForMSG: the message's live reactions grouped by expression.
    virtual QList<EmotionGroup> summaryFor(const QString& roomcode, const QString& msgcode) const = 0;
    // setEmotionAsList; completes once the server answered and the list merged.
    virtual QCoro::Task<void> setEmotionAsList(QString method, QString usercode, QString msgcode, QString emotionJson,
                                               QString roomcode, QString delYn, QString emotioncode) = 0;

Q_SIGNALS:
    // The provider merged reactions.
    void changed();
};

// The sheet's rows, taken once when it opens.
struct ReactionSheetRow {
    QString usercode;
    QString name;
    QString thumb;
    bool mine = false;
    QString emotioncode;  // empty when the group's code list is shorter
};
struct ReactionSheetSection {
    QString expression;
    QString countLabel;  // "person_count" with more than 3 users, else empty
    QList<ReactionSheetRow> rows;
};
// Users are copies of the group's pool records (unknown ones: the pool's placeholder).
QList<ReactionSheetSection> reactionSheetSections(const QList<EmotionGroup>& groups, const QString& groupCode,
                                                  const QString& myUsercode);
// The room's group code, else the signed-in user's.
QString reactionSheetGroupCode(const QString& roomcode);

struct ReactionSheetContext {
    QString roomcode;
    QString msgcode;
    QString groupCode;
    QString myUsercode;
    BubbleReactionSource* source = nullptr;
    // Sends the "EMOTION" task signal to the room (the socket's by default).
    std::function<void(const korv::Json& payload, const QString& roomcode)> sendSignal;
};
// Takes back the signed-in user's reaction: the change first, then the
// signal so the other members refresh; a failed change sends nothing.
QCoro::Task<void> takeBackReaction(ReactionSheetContext context, ReactionSheetSection section, ReactionSheetRow row);

// The sheet's content: one expandable section per group.
class BubbleReactionSheetPanel : public QWidget {
    Q_OBJECT
public:
    BubbleReactionSheetPanel(ReactionSheetContext context, QList<ReactionSheetSection> sections,
                             QWidget* parent = nullptr);
    const QList<ReactionSheetSection>& sections() const { return _sections; }

Q_SIGNALS:
    // A take-back completed: the sheet closes.
    void finished();

private:
    void cancel(int section, int row);

    ReactionSheetContext _context;
    QList<ReactionSheetSection> _sections;
};

// Opens the sheet over the context's window for the message's groups.
void showReactionSheet(QWidget* context, const ChatBubbleData& data, const QList<EmotionGroup>& groups);

// The bottom row's source over the reaction source and the schedule provider.
class ProviderBottomSource : public BubbleBottomSource {
public:
    QList<BubbleReaction> reactions(const QString& roomcode, const QString& msgcode) const override;
    BubbleScheduleChip schedules(const QString& roomcode, const QString& msgcode) const override;
    void openReactionSheet(const ChatBubbleData& data, QWidget* context) override;
};

void setBubbleReactionSource(BubbleReactionSource* source);
BubbleReactionSource* bubbleReactionSource();

}  // namespace bubbles
