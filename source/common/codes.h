#pragma once
// Small shared helpers: request and temporary codes, a wait, unique file
// names, list and text helpers, the emoji-only test, the phrase generator,
// the meal test-group codes, the haptic preference, the school-meal notifier
// and the fallback user image address.
#include <optional>

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QRegularExpression;

// 10000..99999; never the same value twice in one process (until all 90000
// have been handed out, when the cycle starts over).
int generateRandomCode();
// Message codes made on this device before the server answered.
bool isTemporaryCode(const QString& code);

namespace lib_korv_data_foundation {
// Completes after x × 0.5 ms, rounded up to a whole millisecond. (Namespaced:
// the global name belongs to the C library.)
QCoro::Task<void> sleep(double x);
}  // namespace lib_korv_data_foundation

// A name not yet taken in directory: "a.txt", "a (1).txt", "a (2).txt", ...
// Only the last path component of name is used, so the result always stays
// inside directory; each candidate is cut to 255 bytes keeping its extension. Throws std::filesystem::filesystem_error when the file
// system cannot answer.
QString resolveUniqueFileName(const QString& directory, const QString& fileName);

// The "file" values of the maps that hold that key, in order.
QVariantList genMapDataFromList(const QList<QVariantMap>& list);
QString genStringListToCommaSequence(const QStringList& list);
// Removes ( ) { } [ ] < >.
QString checkUrl(const QString& text);
QString removeNewLines(const QString& text);
// Pads on the right with blanks to 20 characters.
QString formatString(const QString& text);
// True for a message of one to three emoji and nothing else (blanks and line
// feeds aside).
bool isOnlyEmoji2(const QString& text);
// Matches one complete emoji sequence (flag, keycap, or pictograph with its
// modifiers and joiners); compiled once per process.
const QRegularExpression& emojiSequencePattern();

class PhraseGen {
public:
    PhraseGen();
    // "<adjective><suffix> <adjective><suffix> <noun>".
    QString generatePhraseRandom() const;

    const QStringList& nouns;
    const QStringList& adjectives;
    const QString separator = QStringLiteral(" ");
};
PhraseGen& phraseGenerator();

QString mealNiceSdFor(const QString& groupCode, const std::optional<QString>& districtCode);
QString mealNiceScFor(const QString& groupCode, const std::optional<QString>& schoolCode);

bool KORV_HAPTIC_ENABLED();

// Latest school-meal update from the socket; the school-life screen listens.
class SchoolMealUpdateNotifier : public QObject {
    Q_OBJECT
public:
    const QVariantMap& value() const { return _value; }
    // Replaces the value and notifies, also when it looks the same.
    void setValue(const QVariantMap& value);

Q_SIGNALS:
    void changed();

private:
    QVariantMap _value;
};
SchoolMealUpdateNotifier& schoolMealUpdateNotifier();

// The server's default user image, shown where an image address fails.
const QString& errorImageAlterUrl();
