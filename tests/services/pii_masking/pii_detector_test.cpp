// The detection pipeline: text gates, overlap resolution, the number-cluster
// step, URL hosts, joining and address completion, over scripted processors
// whose findings the test states; and the real process-wide detector.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "services/pii_masking/pii_detector.h"

namespace pii_detector_test {

// Formatted findings are fixed spans of the text; the unformatted pass claims
// bare digit strings that `claims` accepts and records what it was offered.
class ScriptedProcessor : public PiiSubProcessor {
public:
    ScriptedProcessor(QString category, int priority, bool unformatted = false)
        : _category(std::move(category)), _priority(priority), _unformatted(unformatted) {}
    QString category() const override { return _category; }
    int priority() const override { return _priority; }
    bool supportsUnformatted() const override { return _unformatted; }
    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        for (const auto& [s, e, stage] : spans) out.append({_category, text.mid(s, e - s), s, e, stage});
        return out;
    }
    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>&) const override {
        offered->append(text);
        if (claims && claims(text)) return {{_category, text, 0, text.size(), 2}};
        return {};
    }
    QList<std::tuple<qsizetype, qsizetype, int>> spans;
    std::function<bool(const QString&)> claims;
    std::shared_ptr<QStringList> offered = std::make_shared<QStringList>();

private:
    QString _category;
    int _priority;
    bool _unformatted;
};

struct Harness {
    std::vector<ScriptedProcessor*> p;
    std::unique_ptr<PiiDetector> detector;
    explicit Harness(std::vector<std::unique_ptr<ScriptedProcessor>> list) {
        std::vector<std::unique_ptr<PiiSubProcessor>> owned;
        for (auto& x : list) {
            p.push_back(x.get());
            owned.push_back(std::move(x));
        }
        detector = std::make_unique<PiiDetector>(std::move(owned));
    }
};

std::unique_ptr<ScriptedProcessor> proc(const char* category, int priority, bool unformatted = false) {
    return std::make_unique<ScriptedProcessor>(QString::fromLatin1(category), priority, unformatted);
}

QStringList describe(const QList<PiiMatch>& list) {
    QStringList out;
    for (const PiiMatch& m : list) out << m.toString();
    return out;
}

TEST(PiiDetector, MatchTextFormAndLabelTables) {
    const PiiMatch m{QStringLiteral("PHONE"), QStringLiteral("010-1234-5678"), 3, 16, 1};
    EXPECT_EQ(m.toString(), QStringLiteral("PiiMatch(PHONE[전화번호], \"010-1234-5678\", 3-16, stage1)"));
    EXPECT_EQ(piiCategoryToTokenLabel(QStringLiteral("CONTEXT_CREDENTIAL")), QStringLiteral("CREDENTIAL_CTX"));
    EXPECT_EQ(piiCategoryToTokenLabel(QStringLiteral("NAME")), QStringLiteral("NAME"));
    EXPECT_EQ(piiCategoryToLabel(QStringLiteral("UNKNOWN")), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(piiCategoryDisplayKey(QStringLiteral("IMEI")), QStringLiteral("IMEI"));
    EXPECT_EQ(piiCategoryDisplayKey(QStringLiteral("gps")), QStringLiteral("GPS"));
    EXPECT_EQ(piiCategoryDisplayKey(QStringLiteral("ADDRESS")), QStringLiteral("address_label"));
}

TEST(PiiDetector, BinaryTestCountsOnlyControlsPrivateUseUnassignedAndBrokenUnits) {
    struct Case {
        QString text;
        bool binary;
    };
    const QString controls19(19, QChar(0x01));
    const Case cases[] = {
        {controls19, false},                                                        // too short to judge
        {QString(20, QChar(0x01)), true},
        {QString(16, QLatin1Char('a')) + QString(4, QChar(0x01)), false},           // exactly a fifth
        {QString(15, QLatin1Char('a')) + QString(5, QChar(0xE000)), true},          // private use
        {QString(15, QLatin1Char('a')) + QString(5, QChar(0xFFFD)), true},
        {QString(15, QLatin1Char('a')) + QString(5, QChar(0xD800)), true},          // lone surrogates
        {QStringLiteral("안녕하세요 오늘 수업 끝나고 만나요 😀😀 🎉"), false},
        {QStringLiteral("Здравствуйте, завтра родительское собрание в 18:00"), false},
        {QStringLiteral("Сайн байна уу, маргааш хурал болно шүү"), false},
        {QStringLiteral("សួស្តី ថ្ងៃស្អែកមានការប្រជុំឪពុកម្តាយ"), false},
        {QStringLiteral("Xin chào, ngày mai có họp phụ huynh nhé"), false},
        {QStringLiteral("line one\r\n\tline two\r\nline three ok"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(PiiDetector::isLikelyBinaryContent(c.text), c.binary) << c.text.toStdString();
}

TEST(PiiDetector, EmptyOverlongAndBinaryTextsAreNotExamined) {
    auto& d = PiiDetector::instance();
    const QString phone = QStringLiteral("010-1234-5678");
    const QString at5000 = phone + QString(5000 - phone.size(), QLatin1Char(' '));
    EXPECT_EQ(d.detect(at5000).size(), 1);
    EXPECT_TRUE(d.detect(at5000 + QLatin1Char(' ')).isEmpty());
    EXPECT_EQ(d.detectWithScore(at5000 + QLatin1Char(' ')).score, 0);
    EXPECT_EQ(d.detectWithScore(QString()).score, 0);
    EXPECT_TRUE(d.detect(phone + QString(20, QChar(0x01))).isEmpty());
    // A Russian line with a number is examined like a Korean one.
    EXPECT_EQ(d.detectWithScore(QStringLiteral("Мой телефон 010-1234-5678, звоните вечером")).score, 100);
    // A lone surrogate does not stop the search, and the value keeps it.
    const QString broken = QStringLiteral("x") + QChar(0xD800) + QStringLiteral(" 010-1234-5678") + QChar(0xDC00);
    const auto found = d.detect(broken);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].start, 3);
}

TEST(PiiDetector, OverlapsKeepTheHigherPriorityOrTheEarlierAndJoinOneCategory) {
    //                 0123456789012345678901234
    const QString t = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaa");
    std::vector<std::unique_ptr<ScriptedProcessor>> l;
    l.push_back(proc("RRN", 100));
    l.push_back(proc("FOREIGN_REG_NO", 100));
    l.push_back(proc("CORP_REG_NO", 105));
    Harness h(std::move(l));
    auto* rrn = h.p[0];
    auto* foreign = h.p[1];
    auto* corp = h.p[2];
    rrn->spans = {{0, 5, 1}, {10, 14, 2}, {12, 16, 1}};
    foreign->spans = {{3, 8, 1}};
    corp->spans = {{20, 24, 1}};
    rrn->spans.append({19, 22, 1});
    EXPECT_EQ(describe(h.detector->detect(t)),
              (QStringList{"PiiMatch(RRN[주민등록번호], \"aaaaa\", 0-5, stage1)",
                           "PiiMatch(RRN[주민등록번호], \"aaaaaa\", 10-16, stage1)",
                           "PiiMatch(CORP_REG_NO[법인등록번호], \"aaaa\", 20-24, stage1)"}));
}

TEST(PiiDetector, AdjacentFindingsJoinAcrossShortGapsWithoutLineFeeds) {
    struct Case {
        const char* text;
        QList<std::tuple<qsizetype, qsizetype, int>> spans;
        int expected;
    };
    const Case cases[] = {
        {"1111-2222", {{0, 4, 1}, {5, 9, 1}}, 1},
        {"1111\n2222", {{0, 4, 1}, {5, 9, 1}}, 2},
        {"1111 2222", {{0, 4, 4}, {5, 9, 4}}, 2},
        {"1111 2222", {{0, 4, 1}, {5, 9, 1}}, 1},
        {"1111 2222", {{0, 4, 4}, {5, 9, 1}}, 1},
        {"1111 - 2222", {{0, 4, 1}, {7, 11, 1}}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<ScriptedProcessor>> l;
        l.push_back(proc("ACCOUNT", 75));
        Harness h(std::move(l));
        h.p[0]->spans = c.spans;
        const auto found = h.detector->detect(QString::fromLatin1(c.text));
        EXPECT_EQ(found.size(), c.expected) << c.text;
        if (c.expected == 1) EXPECT_EQ(found[0].value, QString::fromLatin1(c.text));
    }
}

TEST(PiiDetector, FindingsInsideUrlHostsAreDropped) {
    // The host is "h5678.example": after the last "@" of the address, before its path.
    const QString t = QStringLiteral("see https://u1234@h5678.example/p9012 now");
    const struct {
        QList<std::tuple<qsizetype, qsizetype, int>> spans;
        QStringList kept;
    } cases[] = {
        {{{13, 17, 1}, {19, 23, 1}, {33, 37, 1}}, {"1234", "9012"}},
        {{{15, 21, 1}}, {"34@h56"}},  // only partly in the host
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScriptedProcessor>> l;
        l.push_back(proc("PHONE", 90));
        Harness h(std::move(l));
        h.p[0]->spans = c.spans;
        QStringList values;
        for (const PiiMatch& m : h.detector->detect(t)) values << m.value;
        EXPECT_EQ(values, c.kept);
    }
}

TEST(PiiDetector, NumberClustersAreOfferedToTheUnformattedPassesInWorkingOrder) {
    std::vector<std::unique_ptr<ScriptedProcessor>> l;
    l.push_back(proc("PHONE", 90, true));
    l.push_back(proc("RRN", 100, true));
    l.push_back(proc("ACCOUNT", 75, true));
    l.push_back(proc("EMAIL", 85, false));
    Harness h(std::move(l));
    auto* phone = h.p[0];
    auto* rrn = h.p[1];
    auto* account = h.p[2];
    account->claims = [](const QString& d) { return d == QLatin1String("123456789012"); };
    const auto found = h.detector->detect(QStringLiteral("번호 12 34 56 78 90 12 입니다"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].category, QStringLiteral("ACCOUNT"));
    EXPECT_EQ(found[0].value, QStringLiteral("12 34 56 78 90 12"));
    EXPECT_EQ(found[0].detectedStage, 2);
    EXPECT_EQ(rrn->offered->first(), QStringLiteral("123456789012"));
    EXPECT_EQ(phone->offered->first(), QStringLiteral("123456789012"));

    // A list of short numbers is skipped, and a run with "/" is never an account.
    EXPECT_TRUE(h.detector->detect(QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9")).isEmpty());
    EXPECT_TRUE(h.detector->detect(QStringLiteral("2024/05/01 1234 5678")).isEmpty());
    rrn->claims = [](const QString& d) { return d.size() == 16; };
    const auto slashed = h.detector->detect(QStringLiteral("2024/05/01 1234 5678"));
    ASSERT_EQ(slashed.size(), 1);
    EXPECT_EQ(slashed[0].category, QStringLiteral("RRN"));
}

TEST(PiiDetector, AddressesGrowOverUnitsSuffixesAndTheRegionBeforeThem) {
    struct Case {
        const char* text;
        const char* address;  // the scripted finding's text
        const char* expected;
    };
    const Case cases[] = {
        {"테헤란로 12 동 앞", "테헤란로", "테헤란로 12"},
        {"테헤란로12동 앞", "테헤란로", "테헤란로12동"},
        {"테헤란로12동안 앞", "테헤란로", "테헤란로"},
        {"테헤란로12동에 가요", "테헤란로", "테헤란로12동"},
        {"서울 강남구 테헤란로 152", "테헤란로", "서울 강남구 테헤란로 152"},
        {"서울특별시 강남구 테헤란로", "테헤란로", "서울특별시 강남구 테헤란로"},
        {"x서울 강남구 테헤란로", "테헤란로", "테헤란로"},
        {"성남시 분당구 판교로 10-13", "판교로", "성남시 분당구 판교로 10-13"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<ScriptedProcessor>> l;
        l.push_back(proc("ADDR", 60));
        Harness h(std::move(l));
        const QString text = QString::fromUtf8(c.text);
        const qsizetype at = text.indexOf(QString::fromUtf8(c.address));
        h.p[0]->spans = {{at, at + QString::fromUtf8(c.address).size(), 1}};
        const auto found = h.detector->detect(text);
        ASSERT_EQ(found.size(), 1) << c.text;
        EXPECT_EQ(found[0].value, QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(PiiDetector, ScoreIsOneHundredForAnyNonCredentialFinding) {
    auto& d = PiiDetector::instance();
    EXPECT_EQ(d.detectWithScore(QStringLiteral("연락처 010-1234-5678 입니다")).score, 100);
    EXPECT_EQ(d.detectWithScore(QStringLiteral("메일 kim.teacher@school.example 로 보내주세요")).score, 100);
    EXPECT_EQ(d.detectWithScore(QStringLiteral("내일 3시에 만나요")).score, 0);
}

}  // namespace pii_detector_test

namespace pii_detector_random_test {

// Random chat-like texts built from pieces every pass reacts to: every finding
// is exactly its span of the text, the list is in start order, the score stays
// within 0 to 100 and a second run gives the same answer.
TEST(PiiDetectorRandomTexts, FindingsAreSpansOfTheTextInOrder) {
    const QStringList pieces{
        QStringLiteral("0"),   QStringLiteral("1"),        QStringLiteral("7"),         QStringLiteral("-"),
        QStringLiteral(" "),   QStringLiteral("\n"),       QStringLiteral("."),         QStringLiteral(":"),
        QStringLiteral("/"),   QStringLiteral("@"),        QStringLiteral("!"),         QStringLiteral("pw"),
        QStringLiteral("id"),  QStringLiteral("아이디"),   QStringLiteral("비밀번호"),  QStringLiteral("주민번호"),
        QStringLiteral("가"),  QStringLiteral("동"),       QStringLiteral("서울특별시 강남구 "), QStringLiteral("https://"),
        QStringLiteral("x"),   QStringLiteral("Qz"),       QStringLiteral("010-2345-6789"), QStringLiteral("880315-1234567"),
        QStringLiteral("kim.teacher@school.example"),      QString::fromUtf16(u"\U0001F600"), QStringLiteral("년"),
        QStringLiteral("월"),  QStringLiteral("\t"),       QStringLiteral("xK9#mQ2$"),  QStringLiteral("admin"),
    };
    std::mt19937 rng(1218);
    auto& detector = PiiDetector::instance();
    for (int round = 0; round < 600; ++round) {
        QString text;
        const int count = 1 + int(rng() % 60);
        for (int i = 0; i < count; ++i) text += pieces[int(rng() % pieces.size())];
        const PiiDetection d = detector.detectWithScore(text);
        EXPECT_GE(d.score, 0);
        EXPECT_LE(d.score, 100);
        qsizetype lastStart = 0;
        for (const PiiMatch& m : d.matches) {
            ASSERT_LE(0, m.start) << text.toStdString();
            ASSERT_LT(m.start, m.end) << text.toStdString();
            ASSERT_LE(m.end, text.size()) << text.toStdString();
            EXPECT_EQ(m.value, text.mid(m.start, m.end - m.start)) << text.toStdString();
            EXPECT_GE(m.start, lastStart) << text.toStdString();
            EXPECT_GE(m.detectedStage, 1);
            EXPECT_LE(m.detectedStage, 4);
            lastStart = m.start;
        }
        EXPECT_EQ(detector.detect(text), d.matches) << text.toStdString();
    }
}

}  // namespace pii_detector_random_test
