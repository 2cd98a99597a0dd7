#include "services/edr_service/edr_ai_service.h"

#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "services/edr_service/http_edr_helper.h"

namespace jr = korv::json;

namespace {

// The rule lines shared by both prompts, as written after "-\t".
const char* const kEdrRules[] = {
    "Write as if a human teacher composed an authentic life record entry.",
    "Do not summarize each activity separately. Instead, synthesize the entire draft into a single cohesive "
    "teacher\u2019s overall evaluation.",
    "If the user\u2019s prompt contains explicit instructions, those instructions take priority.",
    "Never fabricate or add activities not present in the draft.",
    "Do not include any personal identifiers (names, IDs, institutions, brands, instructors).",
    "Sentences must end with nominal endings such as \u201c~\uC784,\u201d \u201c~\uD568,\u201d \u201c~\uC74C\u201d "
    "(English equivalent: \u201c~ing\u201d nominal style) rather than verbs with subjects.",
    "Write in present tense.",
    "Do not use explicit subjects such as \u201cthe student,\u201d \u201cthey,\u201d or any names.",
    "Avoid negative expressions and exaggerations.",
    "Express positivity and highlight potential for growth.",
    "Do not repeat the same ideas.",
    "If the draft mentions universities, institutions, company names, or instructor names, remove them.",
    "Output must appear as one continuous paragraph without headings, bullet points, or section markers.",
    "Do not use brackets \u201c[]\u201d in the final output.",
};

// Line k of the composition prompt (6 to 19) as a rule line.
QString edrRule(int line) { return QStringLiteral("-\t") + QString::fromUtf8(kEdrRules[line - 6]); }

const char* const kEdrGoal =
    "The goal is to produce a natural, refined, teacher-style evaluation that synthesizes all input notes into a "
    "professional life record entry.";

QString edrErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The model's "result": a text, none, or a failure when it is of another kind.
EdrAiResult edrResultOf(const korv::Json& answer) {
    const korv::Json* result = jr::member(answer, "result");
    if (!result) return EdrAiResult::nothing();
    if (!result->is_string()) return EdrAiResult::failed(QStringLiteral("model result is ") + jr::kindName(*result));
    return EdrAiResult::draft(jr::qstr(result->get_ref<const std::string&>()));
}

}  // namespace

const QString OpenAIServiceForEDR::kAnalysisModel = QStringLiteral("gpt-4.1-mini");

QString OpenAIServiceForEDR::compositionPrompt() {
    QStringList lines;
    lines << QStringLiteral("You are a teacher writing official student life record entries. ")
          << QStringLiteral("You must strictly adhere to this role at all times and produce outputs exactly as a human "
                            "teacher would. ")
          << QString::fromUtf8("The user will provide a draft consisting of repeated structures in the form of "
                               "\u201c[ActivityName] ActivityNotes\u201d")
          << QStringLiteral("You must review the entire draft and rewrite it into a polished, teacher-like summary. "
                            "Follow these rules strictly:")
          << QString();
    for (int line = 6; line <= 19; ++line) lines << edrRule(line);
    lines << QString() << QString::fromUtf8(kEdrGoal);
    return lines.join(QLatin1Char('\n'));
}

QString OpenAIServiceForEDR::boxAnalysisPrompt() {
    QStringList lines;
    lines << QString::fromUtf8("You are a human teacher evaluating a student\u2019s written responses.")
          << QString::fromUtf8(kEdrGoal) << QString() << QStringLiteral("Task and scope:")
          << QString::fromUtf8("- From the provided content, clearly separate original assignment text (questions, "
                               "passages, instructions) from the student\u2019s own writing.")
          << QStringLiteral("- Only judge and reflect on what the student actually wrote; do not invent or assume "
                            "missing answers.")
          << QStringLiteral("- Do **not** perform per-question (item-by-item) evaluation **unless** the user's prompt "
                            "explicitly requests it. By default, produce a single-paragraph draft suitable for the "
                            "official student life record.")
          << QString() << QStringLiteral("When evaluation is required:")
          << QStringLiteral("- If the document calls for an overall comment, add a short, objective overall evaluation "
                            "at the start (no more than 3 sentences).")
          << QString::fromUtf8("- Maintain neutrality. Do not exaggerate praise or criticism; keep an objective "
                               "teacher\u2019s tone.")
          << QString() << QStringLiteral("Global constraints (apply to all modes):");
    for (int line : {6, 7, 8, 9, 10}) lines << edrRule(line);
    lines << QString::fromUtf8(
        "-\tWhen the output is Korean, sentences must end with nominal endings such as \u201c~\uC784,\u201d "
        "\u201c~\uD568,\u201d \u201c~\uC74C\u201d. This corresponds to using nominalized forms (similar to gerunds or "
        "nominalizations in English), rather than finite verbs with explicit subjects. For any other output language, "
        "use the natural concise record style of that language.");
    for (int line : {12, 13, 16, 17}) lines << edrRule(line);
    lines << QString()
          << QStringLiteral("- Never use Markdown symbols (#, *, _, `, etc.).")
          << QString::fromUtf8("- Do not fabricate content not present in the student\u2019s writing.")
          << QStringLiteral("- Keep all outputs in plain text.")
          << QStringLiteral("- Output language: if the teacher's request names an output language (e.g., \"in Korean\", "
                            "\"in Vietnamese\"), write the entire output in that language. Otherwise write in the SAME "
                            "language as the student's written responses in the provided document. If they are in "
                            "Korean (or the language is unclear), write in Korean; if they are in another language "
                            "(e.g., Vietnamese, English, Japanese), write the entire output in that language.");
    return lines.join(QLatin1Char('\n'));
}

QString OpenAIServiceForEDR::analysisNotes(const std::optional<QString>& extractedText,
                                           const std::optional<QStringList>& imageUrls) {
    QString notes;
    if (imageUrls && !imageUrls->isEmpty())
        notes += QStringLiteral("\n- The assignment is attached as images. Analyze based on these. ");
    if (extractedText && !extractedText->isEmpty())
        notes += QStringLiteral("\n- The extracted text version of the assignment will be provided after 'Assignment "
                                "Content:'. Analyze based on this. ");
    return notes;
}

QString OpenAIServiceForEDR::analysisSystemMessage(const std::optional<QString>& extractedText,
                                                   const std::optional<QStringList>& imageUrls,
                                                   const std::optional<QString>& systemText,
                                                   const std::optional<QString>& memo) {
    const QString notes = analysisNotes(extractedText, imageUrls);
    if (systemText) return *systemText + notes;
    QString message = boxAnalysisPrompt() + QStringLiteral(" ") + notes + QStringLiteral(". ") +
                      QStringLiteral("\n- The teacher's additional request must be incorporated. ");
    if (memo) message += QString::fromUtf8("\n- Focus especially on the teacher\u2019s memo. ");
    return message;
}

QString OpenAIServiceForEDR::analysisUserMessage(const EdrBoxBrief& box, const std::optional<QString>& extractedText,
                                                 const std::optional<QString>& memo, const QString& request) {
    QString message = QStringLiteral("Assignment title: ") + box.title + QStringLiteral("\n\n") +
                      QStringLiteral("Assignment tags: ") + box.tags.join(QLatin1Char(',')) + QStringLiteral("\n\n") +
                      QStringLiteral("Teacher's request: ") + request + QStringLiteral("\n\n");
    // The system message asks the model to weigh the memo: it has to see it.
    if (memo && !memo->isEmpty()) message += QStringLiteral("Teacher's memo: ") + *memo + QStringLiteral("\n\n");
    if (extractedText && !extractedText->isEmpty())
        message += QStringLiteral("Assignment Content: ") + *extractedText + QStringLiteral("\n\n");
    return message;
}

QString OpenAIServiceForEDR::compositionUserMessage(const QString& draft, std::optional<int> limit,
                                                    const QString& request) {
    QString message = QStringLiteral("User request: ") + request + QStringLiteral("\n");
    if (limit) {
        message += QStringLiteral("Make sure the final response does not exceed ") + QString::number(*limit) +
                   QStringLiteral(" characters.\n");
    }
    message += QStringLiteral("\nThe draft : ") + draft;
    return message;
}

QCoro::Task<EdrAiResult> OpenAIServiceForEDR::aIAnalysisResultFromBox(EdrBoxBrief box,
                                                                      std::optional<QString> extractedText,
                                                                      std::optional<QStringList> imageUrls,
                                                                      std::optional<QString> systemText,
                                                                      std::optional<QString> memo, QString request) {
    qaivDebugEDR(QStringLiteral("aIAnalysisResultFromBox 호출됨"));
    const QString system = analysisSystemMessage(extractedText, imageUrls, systemText, memo);
    const QString user = analysisUserMessage(box, extractedText, memo, request);
    // Sizes only: the request, the memo and the PDF text are the teacher's and the student's.
    qaivDebugEDR(QStringLiteral("[첨부된 이미지 파일 url] : ") + QString::number(imageUrls ? imageUrls->size() : 0) +
                 QStringLiteral(" [추출된 pdf 내용] : ") +
                 QString::number(extractedText ? extractedText->size() : 0) + QStringLiteral(" [사용자 요청 내용] : ") +
                 QString::number(request.size()));
    EdrAiResult result;
    try {
        korv::Json answer;
        if (imageUrls) {
            answer = co_await _http.getGptResponseCanAttachImg(*imageUrls, system, user);
        } else {
            answer = co_await _http.getGptResponse(kAnalysisModel, system, user);
        }
        result = edrResultOf(answer);
    } catch (const std::exception& e) {
        result = EdrAiResult::failed(edrErrorText(e));
    }
    if (result.isFailure()) qaivDebugEDR(QStringLiteral("aIAnalysisResultFromBox 실패: ") + result.text);
    co_return result;
}

QCoro::Task<EdrAiResult> OpenAIServiceForEDR::composeStudentRecordFromDraft(QString draft, std::optional<int> limit,
                                                                            QString modelName,
                                                                            std::optional<QString> systemText,
                                                                            QString request) {
    const QString user = compositionUserMessage(draft, limit, request);
    qaivDebugEDR(QStringLiteral("사용자 요청 내용 : ") + QString::number(request.size()) + QStringLiteral(" chars"));
    const QString system = systemText.value_or(compositionPrompt());
    EdrAiResult result;
    try {
        const korv::Json answer = co_await _http.getGptResponse(modelName, system, user);
        result = edrResultOf(answer);
    } catch (const std::exception& e) {
        result = EdrAiResult::failed(edrErrorText(e));
    }
    if (result.isFailure()) {
        qaivDebugEDR(QStringLiteral("composeStudentRecordFromDraft 실패: ") + result.text);
    } else {
        qaivDebugEDR(QStringLiteral("AI api 호출 결과 : ") + QString::number(result.text.size()) + QStringLiteral(" chars"));
    }
    co_return result;
}

QCoro::Task<QString> extractPdfTextFromZelt(QString link) {
    const qsizetype at = link.lastIndexOf(QLatin1String("code="));
    const QString code = at < 0 ? link : link.mid(at + 5);
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    HttpEdrHelper http;
    const std::optional<QString> text = co_await http.pdfPageExtract(code, me);
    co_return text ? text->trimmed() : QString();
}

QCoro::Task<QStringList> getConvertedJpgUrlsFromZelt(QString fileName) {
    const QString code = fileName.section(QLatin1Char('.'), 0, 0);
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    HttpEdrHelper http;
    const std::optional<QStringList> urls = co_await http.pdfPagesToJpg(code, me);
    co_return urls.value_or(QStringList());
}
