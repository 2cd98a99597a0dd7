#pragma once
// The reaction provider as the chat screens reach it: the bubbles' reaction
// source (summaries, sending, change notices) and the room rules' question
// whether a message has reactions.
#include "library_widgets/bubbles/reaction_sheet.h"
#include "services/chat_room/image_coalesce_rule.h"

namespace korv {

class AppReactionSource : public bubbles::BubbleReactionSource, public ChatReactionsSink {
public:
    AppReactionSource();
    QList<EmotionGroup> summaryFor(const QString& roomcode, const QString& msgcode) const override;
    QCoro::Task<void> setEmotionAsList(QString method, QString usercode, QString msgcode, QString emotionJson,
                                       QString roomcode, QString delYn, QString emotioncode) override;
    bool hasReactionUsers(const QString& roomCode, const QString& msgCode) override;
};

}  // namespace korv
