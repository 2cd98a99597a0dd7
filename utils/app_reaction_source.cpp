#include "utils/app_reaction_source.h"

#include "library_statusManager/emotion_interface_provider.h"

namespace korv {

AppReactionSource::AppReactionSource() {
    connect(&EMOTION_INTERFACE_PROVIDER::instance(), &EMOTION_INTERFACE_PROVIDER::changed, this,
            &bubbles::BubbleReactionSource::changed);
}

QList<EmotionGroup> AppReactionSource::summaryFor(const QString& roomcode, const QString& msgcode) const {
    return EMOTION_INTERFACE_PROVIDER::instance().getSummaryForMSG(roomcode, msgcode);
}

QCoro::Task<void> AppReactionSource::setEmotionAsList(QString method, QString usercode, QString msgcode,
                                                      QString emotionJson, QString roomcode, QString delYn,
                                                      QString emotioncode) {
    co_await EMOTION_INTERFACE_PROVIDER::instance().setEmotionAsList(method, usercode, msgcode, emotionJson, roomcode,
                                                                     delYn, emotioncode);
}

bool AppReactionSource::hasReactionUsers(const QString& roomCode, const QString& msgCode) {
    return EMOTION_INTERFACE_PROVIDER::instance().hasReactionUsers(roomCode, msgCode);
}

}  // namespace korv
