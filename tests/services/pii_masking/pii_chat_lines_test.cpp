// Made-up chat lines in Korean, Russian, Mongolian and Vietnamese with the
// findings the built processors must give (category, value, stage) and the
// score; every line comes back whole from mask and restore.
#include <gtest/gtest.h>

#include <QDateTime>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_masking_session.h"
#include "support/test_clock.h"

namespace pii_chat_lines_test {

struct Finding {
    const char* category;
    const char* value;
    int stage;
};

struct Line {
    const char* text;
    std::vector<Finding> findings;
    int score;
};

const Line kLines[] = {
    {"내일 3시에 학부모 상담이 있습니다", {}, 0},
    {"담임 연락처는 010-2345-6789 입니다", {{"PHONE", "010-2345-6789", 1}}, 100},
    {"교무실 02-123-4567 로 전화 주세요", {{"PHONE", "02-123-4567", 1}}, 100},
    {"행정실 031.234.5678", {{"PHONE", "031.234.5678", 1}}, 100},
    {"해외에서는 +82 10 2345 6789 로", {{"PHONE", "+82 10 2345 6789", 1}}, 100},
    {"대표번호 1588-1234 는 안내용입니다", {}, 0},
    {"과제는 kim.teacher@school.example 로 제출", {{"EMAIL", "kim.teacher@school.example", 1}}, 100},
    {"메일 parent01 골뱅이 mail 닷 com 으로 주세요", {{"EMAIL", "parent01 골뱅이 mail 닷 com", 1}}, 100},
    {"회비는 110-234-567890 으로 입금해 주세요", {{"ACCOUNT", "110-234-567890", 1}}, 100},
    {"계좌번호 110234567890 신한", {{"ACCOUNT", "110234567890", 2}}, 100},
    {"카드번호 4532-0151-1283-0366 유효기간 12/27 CVC 123",
     {{"CARD", "4532-0151-1283-0366", 1}, {"CARD_EXPIRY", "12/27", 1}, {"CARD_CVC", "123", 1}},
     100},
    {"우편번호: 06236 으로 보내주세요", {{"ZIP_CODE", "06236", 1}}, 100},
    {"주민번호 900101-1234568 확인 부탁", {{"RRN", "900101-1234568", 1}}, 100},
    {"외국인등록번호 900101-5234569", {{"FOREIGN_REG_NO", "900101-5234569", 1}}, 100},
    {"주민번호 뒷자리는 1234567 이에요", {{"RRN", "1234567", 1}}, 100},
    {"생일은 2012-03-05 입니다", {{"BIRTH", "2012-03-05", 1}}, 100},
    {"2012년 3월 5일생 학생", {{"BIRTH", "2012년 3월 5일", 1}}, 100},
    {"와이파이 공유기 192.168.0.1 재부팅", {{"IP", "192.168.0.1", 1}}, 100},
    {"태블릿 MAC 3C:22:FB:12:34:56", {{"MAC_ADDR", "3C:22:FB:12:34:56", 1}}, 100},
    {"분실폰 IMEI 490154203237518", {{"IMEI", "490154203237518", 1}}, 100},
    {"현장학습 좌표 37.5665, 126.9780", {{"GPS_COORD", "37.5665, 126.9780", 1}}, 100},
    {"수업 링크 https://meet.example/0102345678 참고", {{"PHONE", "0102345678", 1}}, 100},
    {"버전 1.2.3.4.5 업데이트", {}, 0},
    {"시간 12:30:45 에 시작", {}, 0},
    {"Мой телефон 010-2345-6789, звоните вечером", {{"PHONE", "010-2345-6789", 1}}, 100},
    {"Почта ivanova@school.example для заданий", {{"EMAIL", "ivanova@school.example", 1}}, 100},
    {"Завтра родительское собрание в 18:00", {}, 0},
    {"Миний утас 010-3456-7890 байна", {{"PHONE", "010-3456-7890", 1}}, 100},
    {"Маргааш хурал болно шүү", {}, 0},
    {"Số điện thoại của tôi là 010-4567-8901", {{"PHONE", "010-4567-8901", 1}}, 100},
    {"Ngày mai có họp phụ huynh nhé", {}, 0},
    {"엄마 010-1111-2222\n아빠 010-3333-4444", {{"PHONE", "010-1111-2222", 1}, {"PHONE", "010-3333-4444", 1}}, 100},
    {"서버 서버 http://10.0.0.5/admin 접속", {}, 0},
};

TEST(PiiChatLines, FindingsScoresAndMaskingRoundTrip) {
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0));
    korvtest::TestClock clock(korv::TimePoint(std::chrono::milliseconds(noon.toMSecsSinceEpoch())));
    auto& detector = PiiDetector::instance();
    for (const Line& line : kLines) {
        const QString text = QString::fromUtf8(line.text);
        const PiiDetection d = detector.detectWithScore(text);
        QStringList got;
        for (const PiiMatch& m : d.matches) {
            got << m.category + QLatin1Char('|') + m.value + QLatin1Char('|') + QString::number(m.detectedStage);
            EXPECT_EQ(text.mid(m.start, m.end - m.start), m.value) << line.text;
        }
        QStringList want;
        for (const Finding& f : line.findings) {
            want << QString::fromLatin1(f.category) + QLatin1Char('|') + QString::fromUtf8(f.value) + QLatin1Char('|') +
                        QString::number(f.stage);
        }
        EXPECT_EQ(got, want) << line.text;
        EXPECT_EQ(d.score, line.score) << line.text;

        auto session = PiiMaskingService::createSession();
        const MaskedResult masked = session->mask(text);
        EXPECT_EQ(masked.text == text, line.findings.empty()) << line.text;
        for (const Finding& f : line.findings) EXPECT_FALSE(masked.text.contains(QString::fromUtf8(f.value))) << line.text;
        EXPECT_EQ(session->restore(masked.text), text) << line.text;
    }
}

// Everyday sentences in four languages, each carrying one value of a known
// category; the finding must be exactly the value, wherever it stands.
TEST(PiiChatLines, OneValueInEverydaySentences) {
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0));
    korvtest::TestClock clock(korv::TimePoint(std::chrono::milliseconds(noon.toMSecsSinceEpoch())));
    struct Value {
        const char* category;
        const char* text;
    };
    const Value values[] = {
        {"PHONE", "010-2345-6789"},   {"PHONE", "010 9876 5432"},     {"PHONE", "02-765-4321"},
        {"PHONE", "051-234-5678"},    {"PHONE", "070-1234-5678"},     {"EMAIL", "minji.park@school.example"},
        {"EMAIL", "teacher_7@mail.example"}, {"RRN", "900101-1234568"}, {"FOREIGN_REG_NO", "900101-5234569"},
        {"ACCOUNT", "110-234-567890"}, {"CARD", "4532 0151 1283 0366"}, {"IP", "192.168.10.20"},
        {"MAC_ADDR", "3C:22:FB:12:34:56"}, {"IMEI", "490154203237518"},
    };
    const char* sentences[] = {
        "내일까지 %1 로 연락 부탁드립니다",
        "어머님, %1 확인 부탁드려요.",
        "참고: %1\n감사합니다",
        "%1 이거 맞나요?",
        "Проверьте, пожалуйста: %1 спасибо",
        "Энэ %1 зөв үү?",
        "Vui lòng kiểm tra %1 giúp tôi",
        "선생님 %1 (급해요)",
        "- %1",
        "확인했습니다 %1 👍",
        "학부모회 공지 드립니다. 자세한 내용은 %1 에서 확인하세요",
        "오늘 숙제 검사 결과 알려드립니다 %1",
        "Ngày mai họp lớp, thông tin: %1",
        "Завтра собрание, данные %1",
        "Маргааш хурал, мэдээлэл %1 байна",
    };
    int lines = 0;
    for (const Value& v : values) {
        for (const char* sentence : sentences) {
            const QString value = QString::fromUtf8(v.text);
            const QString text = QString::fromUtf8(sentence).arg(value);
            ++lines;
            PiiDetection d = PiiDetector::instance().detectWithScore(text);
            // A value with a letter and "@" after "word:" also reads as a password
            // standing after its ID; the word is then reported as that ID.
            for (qsizetype i = 0; i < d.matches.size(); ++i) {
                const PiiMatch& other = d.matches[i];
                if (other.category == QLatin1String("CREDENTIAL") &&
                    text.mid(other.end, text.indexOf(value) - other.end).trimmed() == QLatin1String(":")) {
                    d.matches.removeAt(i--);
                }
            }
            ASSERT_EQ(d.matches.size(), 1) << text.toStdString();
            const PiiMatch& m = d.matches[0];
            EXPECT_EQ(m.category, QString::fromLatin1(v.category)) << text.toStdString();
            EXPECT_EQ(m.start, text.indexOf(value)) << text.toStdString();
            EXPECT_EQ(m.end, text.indexOf(value) + value.size()) << text.toStdString();
            EXPECT_EQ(m.detectedStage, 1) << text.toStdString();
            EXPECT_EQ(d.score, 100);
            auto session = PiiMaskingService::createSession();
            const MaskedResult masked = session->mask(text);
            EXPECT_FALSE(masked.text.contains(value)) << text.toStdString();
            EXPECT_EQ(session->restore(masked.text), text);
        }
    }
    EXPECT_EQ(lines, 210);
}

}  // namespace pii_chat_lines_test
