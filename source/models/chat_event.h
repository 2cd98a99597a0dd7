#pragma once
// Server records of changes to messages (edits, deletions, protections) and
// of reactions.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_clock.h"
#include "common/korv_json.h"

class ChatEvent {
public:
    std::optional<qint64> no;
    QString chatNo;
    QString roomCode;
    // "E" edit, "D" delete, "P" protected, "X" protection lifted.
    QString eventType;
    std::optional<QString> newMessage;
    std::optional<QString> newMentions;
    QString userCode;
    korv::TimePoint insertDate{};
    // Whether "INSERT_DATE" carried a zone; the record writes it back the
    // same way (UTC or local).
    bool insertDateIsUtc = false;

    // Throws korv::RecordParseError when "INSERT_DATE" is missing or not a date.
    static ChatEvent fromJson(const korv::Json& row);
    korv::Json toJson() const;
    QString toString() const;
};

class Emotion {
public:
    QString emotioncode;
    QString usercode;
    // "MSG" for a chat message, "SCH_MEAL" for a school meal.
    QString parenttype;
    QString parentcode;
    QString origincode;
    // Maps of text to text (the reaction provider reads "expression").
    QList<korv::Json> emotioninfo;
    korv::TimePoint insertdate{};
    korv::TimePoint modifydate{};
    QString delYn = QStringLiteral("N");

    // Throws korv::RecordParseError on a value of the wrong kind.
    static Emotion fromJson(const korv::Json& map);
    korv::Json toJson() const;
    void setValue(const Emotion& other) { *this = other; }
    bool isDeleted() const { return delYn != QLatin1String("N"); }
};

class EmotionGroup {
public:
    QString expression;
    QStringList emotioncodes;
    QStringList usercodes;

    korv::Json toJson() const;
};
