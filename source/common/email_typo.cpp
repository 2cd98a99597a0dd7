#include "common/email_typo.h"

#include <QHash>

#include "platform/app_settings.h"

QStringList knownEmailDomains() {
    QStringList list{QStringLiteral("gmail.com"),   QStringLiteral("naver.com"),
                     QStringLiteral("daum.net"),    QStringLiteral("hanmail.net"),
                     QStringLiteral("kakao.com"),   QStringLiteral("nate.com"),
                     QStringLiteral("hotmail.com"), QStringLiteral("outlook.com"),
                     QStringLiteral("yahoo.com"),   QStringLiteral("icloud.com")};
    const QString own =
        korv::AppSettings::instance().text(korv::AppSettings::kOwnMailDomain).trimmed().toLower();
    if (!own.isEmpty() && !list.contains(own)) list << own;
    return list;
}

namespace {
// Misspellings the one-edit test cannot find (swapped letters) and common
// cut or mistyped endings.
const QHash<QString, QString>& typoTable() {
    static const QHash<QString, QString> table{
        {QStringLiteral("gmial.com"), QStringLiteral("gmail.com")},
        {QStringLiteral("gamil.com"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmaill.com"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmai.com"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.con"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.co"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.cmo"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.om"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.comm"), QStringLiteral("gmail.com")},
        {QStringLiteral("gmail.cm"), QStringLiteral("gmail.com")},
        {QStringLiteral("naver.con"), QStringLiteral("naver.com")},
        {QStringLiteral("naver.co"), QStringLiteral("naver.com")},
        {QStringLiteral("naver.cmo"), QStringLiteral("naver.com")},
        {QStringLiteral("naevr.com"), QStringLiteral("naver.com")},
        {QStringLiteral("nvaer.com"), QStringLiteral("naver.com")},
        {QStringLiteral("navre.com"), QStringLiteral("naver.com")},
        {QStringLiteral("daum.ne"), QStringLiteral("daum.net")},
        {QStringLiteral("daum.nt"), QStringLiteral("daum.net")},
        {QStringLiteral("duam.net"), QStringLiteral("daum.net")},
        {QStringLiteral("hanmail.ne"), QStringLiteral("hanmail.net")},
        {QStringLiteral("hanmail.nt"), QStringLiteral("hanmail.net")},
        {QStringLiteral("hanmial.net"), QStringLiteral("hanmail.net")},
        {QStringLiteral("hamnail.net"), QStringLiteral("hanmail.net")},
        {QStringLiteral("kakao.con"), QStringLiteral("kakao.com")},
        {QStringLiteral("hotmial.com"), QStringLiteral("hotmail.com")},
        {QStringLiteral("yahoo.co"), QStringLiteral("yahoo.com")},
        {QStringLiteral("outlook.con"), QStringLiteral("outlook.com")},
    };
    return table;
}
}  // namespace

namespace detail {
bool _levenshtein1(const QString& a, const QString& b) {
    const qsizetype la = a.size();
    const qsizetype lb = b.size();
    if (std::abs(la - lb) > 1 || a == b) return false;
    qsizetype i = 0, j = 0;
    int differences = 0;
    while (i < la && j < lb) {
        if (a.at(i) == b.at(j)) {
            ++i;
            ++j;
            continue;
        }
        if (++differences > 1) return false;
        if (la > lb) {
            ++i;
        } else if (lb > la) {
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    return differences + (la - i) + (lb - j) == 1;
}
}  // namespace detail

EmailTypoResult checkEmailDomainTypo(const QString& email) {
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    if (at < 0 || at == email.size() - 1) return {};
    const QString local = email.left(at);
    const QString domain = email.mid(at + 1).toLower().trimmed();
    if (local.isEmpty() || domain.isEmpty()) return {};
    const QStringList known = knownEmailDomains();
    if (known.contains(domain)) return {};
    if (const auto it = typoTable().constFind(domain); it != typoTable().cend() && *it != domain) {
        return {true, local + QLatin1Char('@') + *it};
    }
    for (const QString& candidate : known) {
        if (detail::_levenshtein1(domain, candidate))
            return {true, local + QLatin1Char('@') + candidate};
    }
    return {};
}
