#include <gtest/gtest.h>

#include "common/email_typo.h"
#include "platform/app_settings.h"
#include "support/gtest_qt.h"

namespace {

TEST(EmailTypo, Table) {
    const struct {
        const char* email;
        const char* suggestion;  // "" for no typo
    } cases[] = {
        {"kim@gmail.com", ""},
        {"kim@GMAIL.COM ", ""},
        {"kim@example.org", ""},
        {"kim", ""},
        {"kim@", ""},
        {"@gmial.com", ""},
        {"", ""},
        // Swapped letters are only known from the table.
        {"kim@gmial.com", "kim@gmail.com"},
        {"lee@naevr.com", "lee@naver.com"},
        {"park@hanmial.net", "park@hanmail.net"},
        // Cut or mistyped endings.
        {"kim@gmail.con", "kim@gmail.com"},
        {"kim@daum.ne", "kim@daum.net"},
        // One edit from a known domain.
        {"kim@gmai.com", "kim@gmail.com"},
        {"kim@nver.com", "kim@naver.com"},
        {"kim@kakao.co", "kim@kakao.com"},
        {"kim@hotmaill.com", "kim@hotmail.com"},
        {"kim@korvani.ap", "kim@korvani.app"},  // the maker's own domain
        // The local part keeps its letters; the domain is lower-cased and trimmed.
        {"Kim.Lee@GMAIL.CON ", "Kim.Lee@gmail.com"},
        {"Kim@NVER.COM", "Kim@naver.com"},
        // Only the text after the last "@" is the domain.
        {"a@b@gmial.com", "a@b@gmail.com"},
        // One edit from both naver.com and nate.com: the earlier known domain wins.
        {"kim@nave.com", "kim@naver.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        const EmailTypoResult r = checkEmailDomainTypo(QString::fromUtf8(c.email));
        EXPECT_EQ(r.hasTypo, *c.suggestion != '\0');
        EXPECT_EQ(r.suggestion, c.suggestion);
    }
    ASSERT_EQ(knownEmailDomains().size(), 11);
    EXPECT_LT(knownEmailDomains().indexOf("naver.com"), knownEmailDomains().indexOf("nate.com"));
}

TEST(EmailTypo, OneEditApart) {
    using detail::_levenshtein1;
    const struct {
        const char* a;
        const char* b;
        bool expected;
    } cases[] = {
        {"gmail.com", "gmail.com", false},
        {"gmail.com", "gmai.com", true},
        {"gmai.com", "gmail.com", true},
        {"gmail.com", "gmail.con", true},
        {"gmail.com", "gmial.com", false},  // a swap is two edits
        {"gmail.com", "gml.com", false},
        {"a", "", true},
        {"", "", false},
        {"ab", "ba", false},
        {"abc", "abcd", true},
        {"xabc", "abc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(_levenshtein1(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
    }
}

}  // namespace
