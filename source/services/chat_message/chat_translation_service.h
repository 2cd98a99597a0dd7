#pragma once
// Translations of chat messages. Only forgetting a message's translations is
// here so far; the cache and the stored translations grow with the feature.
#include <QObject>
#include <QString>

class ChatTranslationService : public QObject {
    Q_OBJECT
public:
    static ChatTranslationService& instance();

    // Forgets every translation of the message and tells listeners; nothing
    // for an empty code.
    void invalidate(const QString& msgCode);

Q_SIGNALS:
    void translationChanged(const QString& msgCode);
};
