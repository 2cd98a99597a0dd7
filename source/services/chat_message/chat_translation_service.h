#pragma once
// Translations of chat messages. So far: forgetting a message's translations
// and which messages the user toggled to their translation; the cache and the
// stored translations grow with the feature.
#include <QHash>
#include <QObject>
#include <QString>

class ChatTranslationService : public QObject {
    Q_OBJECT
public:
    static ChatTranslationService& instance();

    // Forgets every translation of the message and tells listeners; nothing
    // for an empty code.
    void invalidate(const QString& msgCode);

    // ---- the text shown for a message
    // The translation while the user has the message toggled to it, else text.
    QString displayText(const QString& msgCode, const QString& text) const;
    // The user toggled the message to this translation (an empty one is ignored).
    void showTranslation(const QString& msgCode, const QString& translated);
    // The user toggled the message back to its own text.
    void showOriginal(const QString& msgCode);

Q_SIGNALS:
    void translationChanged(const QString& msgCode);

private:
    QHash<QString, QString> _shownTranslations;
};
