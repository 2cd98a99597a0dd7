#include "services/pii_masking/processors/pii_api_token_processor.h"

namespace pii_api_token_processor {

QString bounded(const char* body) {
    return QStringLiteral("(?<![A-Za-z0-9])") + QString::fromLatin1(body) + QStringLiteral("(?![A-Za-z0-9])");
}

}  // namespace pii_api_token_processor

PiiApiTokenProcessor::PiiApiTokenProcessor() {
    _patterns.emplace_back("apiToken.modelKey", pii_api_token_processor::bounded("sk-(?:ant-|proj-|live_|test_)?[A-Za-z0-9_\\-]{20,200}"));
    _patterns.emplace_back("apiToken.slack", pii_api_token_processor::bounded("xox[abprs]-[A-Za-z0-9\\-]{10,200}"));
    _patterns.emplace_back("apiToken.github", pii_api_token_processor::bounded("gh[oupsr]_[A-Za-z0-9]{36}"));
    _patterns.emplace_back("apiToken.gitlab", pii_api_token_processor::bounded("glpat-[A-Za-z0-9_\\-]{20}"));
    _patterns.emplace_back("apiToken.awsKeyId", pii_api_token_processor::bounded("(?:AKIA|ASIA)[A-Z0-9]{16}"));
    _patterns.emplace_back("apiToken.stripe", pii_api_token_processor::bounded("(?:sk|pk|rk)_(?:live|test)_[A-Za-z0-9]{24,200}"));
    _patterns.emplace_back("apiToken.npm", pii_api_token_processor::bounded("npm_[A-Za-z0-9]{36}"));
    _patterns.emplace_back("apiToken.docker", pii_api_token_processor::bounded("dckr_pat_[A-Za-z0-9_\\-]{20,200}"));
    _patterns.emplace_back("apiToken.google", pii_api_token_processor::bounded("AIza[A-Za-z0-9_\\-]{35}"));
    _patterns.emplace_back("apiToken.jwt",
                           pii_api_token_processor::bounded("eyJ[A-Za-z0-9_\\-]{10,500}\\.eyJ[A-Za-z0-9_\\-]{10,1000}\\.[A-Za-z0-9_\\-]{0,500}"));
    _patterns.emplace_back(
        "apiToken.pem",
        QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY-----[\\s\\S]+?-----END [A-Z ]*PRIVATE KEY-----"));
    _patterns.emplace_back("apiToken.awsSecret",
                           QStringLiteral("(?:aws[-_\\s]*secret(?:[-_\\s]*access)?[-_\\s]*key|secret[-_\\s]*access[-_\\s]*"
                                          "key)[\\s:=\"']+([A-Za-z0-9/+=]{40})(?![A-Za-z0-9])"),
                           pii_regex::Flags{true, false});
}

QList<PiiMatch> PiiApiTokenProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    for (const pii_regex::Pattern& p : _patterns) {
        p.forEach(text, [&](const QRegularExpressionMatch& m) {
            QString value = m.captured(0);
            qsizetype start = m.capturedStart(0);
            if (m.lastCapturedIndex() >= 1 && m.capturedStart(1) >= 0) {
                value = m.captured(1);
                start += m.captured(0).lastIndexOf(value);
            }
            const qsizetype end = start + value.size();
            for (const PiiMatch& f : out) {
                if (start < f.end && f.start < end) return;
            }
            out.append({category(), value, start, end, 1});
        });
    }
    return out;
}
