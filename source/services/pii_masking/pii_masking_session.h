#pragma once
// Reversible masking of personal data for one exchange with an outside
// service: findings become numbered tokens ("[PHONE_1]", "[REF_RRN_1]"), and
// restore puts the values back into a text that quotes them. The tables live
// in memory only, are emptied on dispose and are never logged.
#include <memory>
#include <stdexcept>
#include <utility>

#include <QHash>
#include <QList>
#include <QString>

class PiiDetector;

// The state error of a session used after dispose.
class PiiSessionDisposed : public std::logic_error {
public:
    PiiSessionDisposed() : std::logic_error("PiiMaskingSession has been disposed") {}
};

using PiiTokenMap = QList<std::pair<QString, QString>>;  // token to value, in creation order

struct MaskedResult {
    QString text;
    PiiTokenMap tokenMap;
};

class PiiMaskingSession {
public:
    explicit PiiMaskingSession(PiiDetector& detector);

    // A text over the detector's 5,000 units is masked in slices cut at a line
    // break, else at white space, so none of it goes out unexamined.
    MaskedResult mask(const QString& text);
    QString restore(const QString& text) const;
    PiiTokenMap maskMap() const { return _tokenToValue; }
    QString categoryOf(const QString& token) const { return _tokenToCategory.value(token); }
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Slice ends for a long text: each slice at most `limit` units.
    static QList<qsizetype> sliceEnds(const QString& text, qsizetype limit);

private:
    void _ensureNotDisposed() const;
    QString _getOrCreateToken(const QString& category, const QString& value, int stage);

    PiiDetector& _detector;
    QHash<QString, QString> _valueToToken;
    PiiTokenMap _tokenToValue;
    QHash<QString, QString> _tokenToCategory;
    QHash<QString, int> _counters;
    bool _disposed = false;
};

class PiiMaskingService {
public:
    // Bound to the process-wide detector.
    static std::unique_ptr<PiiMaskingSession> createSession();
};
