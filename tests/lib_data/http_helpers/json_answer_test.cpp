// Reading JSON answers: a body is one whole document, or nothing.
#include <gtest/gtest.h>

#include "lib_data/http_helpers/http_schedule_helper.h"
#include "lib_data/http_helpers/rest_request.h"
#include "support/rest_fixture.h"

using korv::Json;
using korvtest::Response;

namespace {

QByteArray withNul(const char* before, const char* after) {
    QByteArray out(before);
    out.append('\0');
    out.append(after);
    return out;
}

}  // namespace

TEST(JsonAnswers, ARawNulByteOrBrokenUtf8MakesTheBodyInvalid) {
    struct Case {
        const char* label;
        QByteArray body;
        bool valid;
    } cases[] = {
        {"a list", R"([{"id":1},"안녕"])", true},
        {"an escaped NUL in a string", R"({"a":"x\u0000y"})", true},
        {"NUL and garbage after a map", withNul(R"({"a":1})", "garbage"), false},
        {"NUL at the end", withNul(R"({"a":1})", ""), false},
        {"NUL and broken UTF-8 after a list", withNul("[1,2]", "\xff\xfe"), false},
        {"NUL between members", withNul(R"({"a":1,)", R"("b":2})"), false},
        {"NUL inside a string", withNul(R"({"a":"x)", R"(y"})"), false},
        {"NUL first", withNul("", R"({"a":1})"), false},
        {"broken UTF-8 in a string", "{\"a\":\"\xc3\x28\"}", false},
        {"a sequence cut short at the end", "\"\xe2\x82", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(korv::rest::tryParseJson(c.body).has_value(), c.valid);
        if (c.valid) {
            EXPECT_NO_THROW(korv::rest::parseJson(c.body));
            EXPECT_NO_THROW(korv::rest::parseJson(QString::fromUtf8(c.body)));
        } else {
            EXPECT_THROW(korv::rest::parseJson(c.body), Json::parse_error);
        }
    }
    // Decoded to text first, as most routes read their answers, the NUL stays.
    EXPECT_THROW(korv::rest::parseJson(QString::fromUtf8(withNul(R"({"a":1})", "garbage"))), Json::parse_error);
}

class JsonAnswerRoutes : public korvtest::RestTest {};

TEST_F(JsonAnswerRoutes, ARouteTakesNoListFromABodyCutByANul) {
    HttpScheduleHelper h;
    const QByteArray list = R"([{"id":3,"start":"2024-03-05 09:00","title":"T"}])";
    rest.enqueue(QStringLiteral("getschedule"), Response::text(list, 200, "application/json"));
    EXPECT_TRUE(run(h.fetchSchedules(55, std::nullopt)).ok());
    QByteArray cut = list;
    cut.append('\0');
    cut.append("{\"tail\":");
    rest.enqueue(QStringLiteral("getschedule"), Response::text(cut, 200, "application/json"));
    const ScheduleReadResult read = run(h.fetchSchedules(55, std::nullopt));
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.value.isEmpty());
}
