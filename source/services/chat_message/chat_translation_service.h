#pragma once
// Translations of chat messages. So far: forgetting a message's translations
// and which messages the user toggled to their translation; the cache and the
// stored translations grow with the feature.
#include <optional>

#include <QHash>
#include <QSet>
#include <QStringList>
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

    // ---- what the text bubbles ask (memory cache and script detection)
    // A translation of the message into the current app language is held.
    bool hasLocalTranslation(const QString& msgCode) const;
    // The held translation into a language, or none.
    std::optional<QString> memTranslation(const QString& msgCode, const QString& lang) const;
    void putTranslation(const QString& msgCode, const QString& lang, const QString& translated);
    // The detected language of the text (cached per message; on the desktop
    // the script guess alone), or none for an empty or unknown text.
    std::optional<QString> detectedLangFor(const QString& msgCode, const QString& text);
    // The source language to send with a request: only a certain guess.
    std::optional<QString> preciseSourceLangFor(const QString& msgCode, const QString& text);

    // ---- the guide shown before the first server translation in a room
    // False for an empty room, when muted for today, or once shown in the
    // room during this run.
    bool shouldShowGuide(const QString& roomCode) const;
    void markGuideShown(const QString& roomCode);
    // Mutes the guide in every room until the local date changes.
    void muteGuideToday();
    // The same for the guide before handing a long text to a web translator.
    bool shouldShowExtGuide(const QString& roomCode) const;
    void markExtGuideShown(const QString& roomCode);
    void muteExtGuideToday();
    // Today's local date as "2025-03-07".
    static QString todayStamp();

Q_SIGNALS:
    void translationChanged(const QString& msgCode);

private:
    // Drops the message's held translations and detected language.
    void forgetMemory(const QString& msgCode);

    QHash<QString, QString> _shownTranslations;
    // Translations held in memory, keyed message code, "|", language.
    QHash<QString, QString> _memCache;
    struct Detected {
        std::optional<QString> lang;
        bool precise = false;
    };
    QHash<QString, Detected> _detectedLang;
    QStringList _detectedOrder;  // oldest first, bounded
    QSet<QString> _guideShown;   // rooms whose guide was offered this run
    QSet<QString> _extGuideShown;
};
