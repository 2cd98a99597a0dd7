#pragma once
// Drafting record text with the server's language-model proxy: an evaluation
// of a student's answer to a box, and a polished record paragraph from a
// teacher's draft. Prompts, memos, PDF text and answers never reach the log.
#include <optional>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class HttpEdrHelper;

// What a drafting call ended with: the model's text, no text, or a failure
// (its text says why and must not be taken for a draft).
struct EdrAiResult {
    enum class Kind { text, none, failure };
    Kind kind = Kind::none;
    QString text;

    bool isText() const { return kind == Kind::text; }
    bool isFailure() const { return kind == Kind::failure; }
    static EdrAiResult draft(QString text) { return {Kind::text, std::move(text)}; }
    static EdrAiResult nothing() { return {Kind::none, QString()}; }
    static EdrAiResult failed(QString why) { return {Kind::failure, std::move(why)}; }
};

// The box the analysis is about: its title and tags.
struct EdrBoxBrief {
    QString title;
    QStringList tags;
};

class OpenAIServiceForEDR {
public:
    static const QString kAnalysisModel;  // "gpt-4.1-mini"

    explicit OpenAIServiceForEDR(HttpEdrHelper& http) : _http(http) {}

    QCoro::Task<EdrAiResult> aIAnalysisResultFromBox(EdrBoxBrief box, std::optional<QString> extractedText,
                                                     std::optional<QStringList> imageUrls,
                                                     std::optional<QString> systemText, std::optional<QString> memo,
                                                     QString request);
    QCoro::Task<EdrAiResult> composeStudentRecordFromDraft(QString draft, std::optional<int> limit, QString modelName,
                                                           std::optional<QString> systemText, QString request);

    // The messages as sent (for the two calls above).
    static QString compositionPrompt();
    static QString boxAnalysisPrompt();
    static QString analysisNotes(const std::optional<QString>& extractedText, const std::optional<QStringList>& imageUrls);
    static QString analysisSystemMessage(const std::optional<QString>& extractedText,
                                         const std::optional<QStringList>& imageUrls,
                                         const std::optional<QString>& systemText, const std::optional<QString>& memo);
    static QString analysisUserMessage(const EdrBoxBrief& box, const std::optional<QString>& extractedText,
                                       const std::optional<QString>& memo, const QString& request);
    static QString compositionUserMessage(const QString& draft, std::optional<int> limit, const QString& request);

private:
    HttpEdrHelper& _http;
};

// The text of a stored PDF (the code after the link's last "code="), trimmed;
// "" when there is none.
QCoro::Task<QString> extractPdfTextFromZelt(QString link);
// The page image URLs of a stored PDF (the code before the name's first ".").
QCoro::Task<QStringList> getConvertedJpgUrlsFromZelt(QString fileName);
