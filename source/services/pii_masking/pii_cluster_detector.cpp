#include "services/pii_masking/pii_cluster_detector.h"

#include <algorithm>

#include "services/pii_masking/pii_regex.h"
#include "services/pii_masking/processors/pii_account_processor.h"
#include "services/pii_masking/processors/pii_birth_processor.h"
#include "services/pii_masking/processors/pii_card_processors.h"
#include "services/pii_masking/processors/pii_email_processor.h"
#include "services/pii_masking/processors/pii_id_document_processors.h"
#include "services/pii_masking/processors/pii_network_processors.h"
#include "services/pii_masking/processors/pii_phone_processor.h"
#include "services/pii_masking/processors/pii_place_processors.h"
#include "services/pii_masking/processors/pii_rrn_processor.h"

namespace pii_cluster_detail {

struct ClusterPatterns {
    pii_regex::Pattern dateTime{
        "cluster.dateTime",
        QStringLiteral("(?:19|20)\\d{2}[-/.](?:1[0-2]|0?[1-9])[-/.](?:3[01]|[12]\\d|0?[1-9])|(?:3[01]|[12]\\d|0?[1-9])[-/.](?:1["
                       "0-2]|0?[1-9])[-/.](?:19|20)\\d{2}|(?:19|20)\\d{2}년|(?:1[0-2]|0?[1-9])월|(?:3[01]|[12]\\d|0?[1-9])일|(?:2["
                       "0-3]|[01]?\\d)시|(?:[0-5]?\\d)분|(?:[0-5]?\\d)초|(?:2[0-3]|[01]?\\d):(?:[0-5]\\d)|오전|오후|AM|PM")};
    pii_regex::Pattern versionLike{
        "cluster.versionLike",
        QStringLiteral("(?:^|[\\s(\\[])v\\d+\\.\\d+(?:\\.\\d+)?(?:[.+]\\d+)?(?:\\s|[)\\].,;:]|$)|(?:^|[\\s(\\[])\\d+\\.\\d+\\.\\d+(?:["
                       ".+]\\d+|\\.)(?:\\s|[)\\].,;:]|$)")};
    pii_regex::Pattern enumeratedList{"cluster.enumeratedList",
                                      QStringLiteral("\\b\\d{1,3}(?:\\s*,\\s*\\d{1,3}){2,}\\b")};
};

const ClusterPatterns& patterns() {
    static const ClusterPatterns p;
    return p;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

const std::vector<std::shared_ptr<const PiiSubProcessor>>& sharedProcessors() {
    static const std::vector<std::shared_ptr<const PiiSubProcessor>> list = [] {
        std::vector<std::shared_ptr<const PiiSubProcessor>> l;
        l.push_back(std::make_shared<PiiRrnProcessor>());
        l.push_back(std::make_shared<PiiPhoneProcessor>());
        l.push_back(std::make_shared<PiiEmailProcessor>());
        l.push_back(std::make_shared<PiiCardProcessor>());
        l.push_back(std::make_shared<PiiAccountProcessor>());
        l.push_back(std::make_shared<PiiAddressProcessor>());
        l.push_back(std::make_shared<PiiPlateProcessor>());
        l.push_back(std::make_shared<PiiLicenseProcessor>());
        l.push_back(std::make_shared<PiiPassportProcessor>());
        l.push_back(std::make_shared<PiiIpProcessor>());
        l.push_back(std::make_shared<PiiBirthProcessor>());
        std::stable_sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
        return l;
    }();
    return list;
}

}  // namespace pii_cluster_detail

QString NumberCluster::toString() const {
    return QStringLiteral("Cluster(\"%1\" → %2, %3-%4)").arg(raw, digits, QString::number(start), QString::number(end));
}

QString DetectionCompareReport::toString() const {
    return QStringLiteral("[비교] v1만: %1건, v2만: %2건, 양쪽: %3건, 합계: %4건")
        .arg(onlyV1.size())
        .arg(onlyV2.size())
        .arg(both.size())
        .arg(merged.size());
}

PiiClusterDetectorV2::PiiClusterDetectorV2() : _processors(pii_cluster_detail::sharedProcessors()) {
    pii_cluster_detail::patterns();
}

void PiiClusterDetectorV2::_addCluster(const QString& text, qsizetype start, qsizetype end, QList<NumberCluster>& out) const {
    const auto& p = pii_cluster_detail::patterns();
    const QString raw = text.mid(start, end - start).trimmed();
    if (p.enumeratedList.found(raw)) return;
    if (p.versionLike.found(raw)) return;
    QString blanked = raw;
    p.dateTime.forEach(raw, [&](const QRegularExpressionMatch& m) {
        for (qsizetype i = m.capturedStart(0); i < m.capturedEnd(0); ++i) blanked[i] = QLatin1Char(' ');
    });
    QString digits;
    for (QChar c : blanked) {
        if (pii_cluster_detail::isAsciiDigit(c)) digits += c;
    }
    if (digits.size() < minDigits || raw.size() > 40) return;
    out.append(NumberCluster{start, end, raw, digits});
}

QList<NumberCluster> PiiClusterDetectorV2::extractClusters(const QString& text) const {
    QList<NumberCluster> out;
    qsizetype lineOffset = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        qsizetype i = 0;
        while (i < line.size()) {
            if (!pii_cluster_detail::isAsciiDigit(line[i])) {
                ++i;
                continue;
            }
            const qsizetype open = i;
            qsizetype lastDigit = i;
            for (qsizetype j = i + 1; j < line.size(); ++j) {
                if (pii_cluster_detail::isAsciiDigit(line[j])) {
                    lastDigit = j;
                } else if (j - lastDigit > maxGap) {
                    break;
                }
            }
            _addCluster(text, lineOffset + open, lineOffset + lastDigit + 1, out);
            i = lastDigit + 1;
        }
        lineOffset += line.size() + 1;
    }
    return out;
}

ClusterDetectResult PiiClusterDetectorV2::detect(const QString& text) const {
    ClusterDetectResult result;
    for (const NumberCluster& c : extractClusters(text)) {
        const bool slash = c.raw.contains(QLatin1Char('/'));
        for (const auto& p : _processors) {
            if (!p->supportsUnformatted()) continue;
            if (slash && p->category() == QLatin1String("ACCOUNT")) continue;
            if (!p->detectUnformatted(c.digits, {}).isEmpty()) {
                result.matches.append(PiiMatch{p->category(), c.raw, c.start, c.end, 2});
                break;
            }
        }
    }
    return result;
}

DetectionCompareReport PiiClusterDetectorV2::compare(const QList<PiiMatch>& v1Matches, const QList<PiiMatch>& v2Matches) {
    DetectionCompareReport r;
    for (const PiiMatch& m : v1Matches) {
        (piiOverlapsAny(m.start, m.end, v2Matches) ? r.both : r.onlyV1).append(m);
    }
    for (const PiiMatch& m : v2Matches) {
        if (!piiOverlapsAny(m.start, m.end, v1Matches)) r.onlyV2.append(m);
    }
    r.merged = v1Matches + r.onlyV2;
    return r;
}
