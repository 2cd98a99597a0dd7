#include "services/pii_masking/pii_detector.h"

#include <algorithm>

#include <QHash>

#include "services/pii_masking/pii_cluster_detector.h"
#include "services/pii_masking/pii_regex.h"
#include "services/pii_masking/pii_rrn_births.h"
#include "services/pii_masking/pii_similar_filter.h"
#include "services/pii_masking/processors/pii_account_processor.h"
#include "services/pii_masking/processors/pii_api_token_processor.h"
#include "services/pii_masking/processors/pii_birth_processor.h"
#include "services/pii_masking/processors/pii_card_processors.h"
#include "services/pii_masking/processors/pii_credential_processor.h"
#include "services/pii_masking/processors/pii_email_processor.h"
#include "services/pii_masking/processors/pii_id_document_processors.h"
#include "services/pii_masking/processors/pii_org_number_processors.h"
#include "services/pii_masking/processors/pii_network_processors.h"
#include "services/pii_masking/processors/pii_phone_processor.h"
#include "services/pii_masking/processors/pii_place_processors.h"
#include "services/pii_masking/processors/pii_rrn_processor.h"

namespace pii_detector_detail {

PiiDetector* g_override = nullptr;

struct LabelRow {
    const char* token;   // nullptr: no row
    const char* korean;  // nullptr: no row
    const char* display; // nullptr: no row
};

const QHash<QString, LabelRow>& labelTable() {
    static const QHash<QString, LabelRow> table{
        {QStringLiteral("RRN"), {"RRN", "주민등록번호", "pii_cat_rrn_full"}},
        {QStringLiteral("PHONE"), {"PHONE", "전화번호", "box_itemtype_phone"}},
        {QStringLiteral("EMAIL"), {"EMAIL", "이메일", "email"}},
        {QStringLiteral("ACCOUNT"), {"ACCOUNT", "계좌번호", "pii_cat_account_no"}},
        {QStringLiteral("CARD"), {"CARD", "카드번호", "pii_cat_card_no"}},
        {QStringLiteral("ADDR"), {"ADDR", "주소", "address_label"}},
        {QStringLiteral("ADDRESS"), {nullptr, nullptr, "address_label"}},
        {QStringLiteral("PLATE"), {"PLATE", "차량번호", "pii_cat_plate_no"}},
        {QStringLiteral("LICENSE"), {"LICENSE", "면허번호", "pii_cat_license_no"}},
        {QStringLiteral("PASSPORT"), {"PASSPORT", "여권번호", "pii_cat_passport_no"}},
        {QStringLiteral("IP"), {"IP", "IP주소", "pii_cat_ip_address_compact"}},
        {QStringLiteral("BIRTH"), {"BIRTH", "생년월일", "pii_cat_birth_date"}},
        {QStringLiteral("CREDENTIAL"), {"CREDENTIAL", "계정정보", "pii_cat_credential"}},
        {QStringLiteral("CONTEXT_CREDENTIAL"), {"CREDENTIAL_CTX", "계정정보(맥락)", "pii_cat_credential_context"}},
        {QStringLiteral("FOREIGN_REG_NO"), {"FOREIGN_REG_NO", "외국인등록번호", "pii_cat_foreign_reg_no"}},
        {QStringLiteral("BIZ_REG_NO"), {"BIZ_REG_NO", "사업자등록번호", "pii_cat_biz_reg_no"}},
        {QStringLiteral("API_TOKEN"), {"API_TOKEN", "API토큰", "pii_cat_api_token"}},
        {QStringLiteral("MAC_ADDR"), {"MAC_ADDR", "MAC주소", "pii_cat_mac_address"}},
        {QStringLiteral("IMEI"), {"IMEI", "IMEI", nullptr}},
        {QStringLiteral("CORP_REG_NO"), {"CORP_REG_NO", "법인등록번호", "pii_cat_corp_reg_no"}},
        {QStringLiteral("HEALTH_INS_NO"), {"HEALTH_INS_NO", "건강보험증번호", "pii_cat_health_ins_no"}},
        {QStringLiteral("GPS_COORD"), {"GPS_COORD", "GPS좌표", "pii_cat_gps_coord"}},
        {QStringLiteral("ZIP_CODE"), {"ZIP_CODE", "우편번호", "pii_cat_zip_code"}},
        {QStringLiteral("CARD_EXPIRY"), {"CARD_EXPIRY", "카드 유효기간", "pii_cat_card_expiry"}},
        {QStringLiteral("CARD_CVC"), {"CARD_CVC", "카드 보안코드", "pii_cat_card_cvc"}},
        {QStringLiteral("VIN"), {"VIN", "차대번호", "pii_cat_vin"}},
        {QStringLiteral("NAME"), {nullptr, nullptr, "name"}},
    };
    return table;
}

// Patterns of the pipeline, compiled once with the detector.
struct PipelinePatterns {
    pii_regex::Pattern cluster{"detector.cluster", QStringLiteral("\\d[\\d \\-=./,]{8,}\\d")};
    pii_regex::Pattern numberList{"detector.numberList", QStringLiteral("\\b\\d{1,3}(?:\\s*,\\s*\\d{1,3}){2,}\\b")};
    pii_regex::Pattern urlHost{"detector.urlHost", QStringLiteral("https?://[^/?#\\s]+")};
    pii_regex::Pattern addrPrefix{
        "detector.addrPrefix",
        QStringLiteral("(?:서울|부산|대구|인천|광주|대전|울산|세종|경기|강원|충북|충남|전북|전남|경북|경남|제주)(?:특별시|광역시|"
                       "특별자치시|특별자치도|도)?\\s+(?:[가-힣]{2,5}(?:시)?\\s+)?[가-힣]{2,8}(?:구|군)\\s+$|[가-힣]{2,5}시\\s+["
                       "가-힣]{2,8}(?:구|군)\\s+$")};
    pii_regex::Pattern addrUnitVar{
        "detector.addrUnitVar",
        QStringLiteral("^\\s+[가-힣]{2,20}\\s+\\d{2,5}\\s*[-/]\\s*\\d{2,5}|^\\s+[가-힣]{2,20}\\s+\\d{2,5}\\s+\\d{2,5}(?=[\\s.,!?"
                       "\\u3000가-힣]|$)|^\\s+\\d{2,5}\\s*[-/]\\s*\\d{2,5}|^\\s+\\d{2,5}\\s+\\d{2,5}(?=[\\s.,!?\\u3000가-힣]|$)|^["
                       "-/]\\s*\\d{2,5}|^\\s+\\d{2,5}(?=[\\s.,!?\\u3000가-힣]|$)")};
};

const PipelinePatterns& patterns() {
    static const PipelinePatterns p;
    return p;
}

bool isHangulSyllable(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }

bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || isHangulSyllable(c);
}

// Same length as the text; lone surrogates become U+FFFD so that PCRE2 accepts it.
QString withoutLoneSurrogates(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar(0xFFFD);
        }
    }
    return out;
}

PiiMatch spanning(const QString& category, const QString& text, qsizetype start, qsizetype end, int stage) {
    return PiiMatch{category, text.mid(start, end - start), start, end, stage};
}

}  // namespace pii_detector_detail


QString piiCategoryToTokenLabel(const QString& category) {
    const auto it = pii_detector_detail::labelTable().constFind(category);
    return it != pii_detector_detail::labelTable().cend() && it->token ? QString::fromUtf8(it->token) : category;
}

QString piiCategoryToLabel(const QString& category) {
    const auto it = pii_detector_detail::labelTable().constFind(category);
    return it != pii_detector_detail::labelTable().cend() && it->korean ? QString::fromUtf8(it->korean) : category;
}

QString piiCategoryDisplayKey(const QString& category) {
    const auto it = pii_detector_detail::labelTable().constFind(category);
    return it != pii_detector_detail::labelTable().cend() && it->display ? QString::fromUtf8(it->display) : category.toUpper();
}

QString PiiMatch::label() const { return piiCategoryToLabel(category); }

QString PiiMatch::toString() const {
    return QStringLiteral("PiiMatch(%1[%2], \"%3\", %4-%5, stage%6)")
        .arg(category, label(), value, QString::number(start), QString::number(end), QString::number(detectedStage));
}

namespace pii_detector_detail {

std::vector<std::unique_ptr<PiiSubProcessor>> allProcessors() {
    // Creation order.
    std::vector<std::unique_ptr<PiiSubProcessor>> list;
    list.push_back(std::make_unique<PiiRrnProcessor>());
    list.push_back(std::make_unique<PiiForeignRegProcessor>());
    list.push_back(std::make_unique<PiiApiTokenProcessor>());
    list.push_back(std::make_unique<PiiPhoneProcessor>());
    list.push_back(std::make_unique<PiiEmailProcessor>());
    list.push_back(std::make_unique<PiiCardProcessor>());
    list.push_back(std::make_unique<PiiCardExpiryProcessor>());
    list.push_back(std::make_unique<PiiCardCvcProcessor>());
    list.push_back(std::make_unique<PiiVinProcessor>());
    list.push_back(std::make_unique<PiiAccountProcessor>());
    list.push_back(std::make_unique<PiiCorpRegProcessor>());
    list.push_back(std::make_unique<PiiHealthInsProcessor>());
    list.push_back(std::make_unique<PiiBizRegProcessor>());
    list.push_back(std::make_unique<PiiAddressProcessor>());
    list.push_back(std::make_unique<PiiPlateProcessor>());
    list.push_back(std::make_unique<PiiZipProcessor>());
    list.push_back(std::make_unique<PiiLicenseProcessor>());
    list.push_back(std::make_unique<PiiImeiProcessor>());
    list.push_back(std::make_unique<PiiPassportProcessor>());
    list.push_back(std::make_unique<PiiMacProcessor>());
    list.push_back(std::make_unique<PiiGpsProcessor>());
    list.push_back(std::make_unique<PiiIpProcessor>());
    list.push_back(std::make_unique<PiiBirthProcessor>());
    list.push_back(std::make_unique<PiiCredentialProcessor>());
    return list;
}

}  // namespace pii_detector_detail

PiiDetector::PiiDetector() : PiiDetector(pii_detector_detail::allProcessors()) {}

PiiDetector::PiiDetector(std::vector<std::unique_ptr<PiiSubProcessor>> processors) : _processors(std::move(processors)) {
    pii_detector_detail::patterns();
    std::stable_sort(_processors.begin(), _processors.end(),
                     [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
    for (const auto& p : _processors) {
        if (const auto* c = dynamic_cast<const PiiCredentialProcessor*>(p.get())) {
            _credentials = c;
            break;
        }
    }
}

const QList<CredentialScore>& PiiDetector::lastCredentialScores() const {
    static const QList<CredentialScore> none;
    return _credentials ? _credentials->lastScores() : none;
}

PiiDetector::~PiiDetector() = default;

PiiDetector& PiiDetector::instance() {
    if (pii_detector_detail::g_override) return *pii_detector_detail::g_override;
    static PiiDetector detector;
    return detector;
}

void PiiDetector::setInstance(PiiDetector* detector) { pii_detector_detail::g_override = detector; }

int PiiDetector::priorityOf(const QString& category) const {
    for (const auto& p : _processors) {
        if (p->category() == category) return p->priority();
    }
    return 0;
}

bool PiiDetector::isLikelyBinaryContent(const QString& text) {
    if (text.size() < 20) return false;
    // Letters, marks, digits, punctuation, symbols and spaces of every script are
    // ordinary; only what no chat writer types counts against the text.
    qsizetype odd = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t cp = c.unicode();
        int units = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[i + 1]);
            units = 2;
        } else if (c.isSurrogate()) {
            ++odd;
            continue;
        }
        bool unusual = false;
        if (cp == 0xFFFD) {
            unusual = true;
        } else {
            switch (QChar::category(cp)) {
                case QChar::Other_Control:
                    unusual = cp != u'\t' && cp != u'\n' && cp != u'\r';
                    break;
                case QChar::Other_PrivateUse:
                case QChar::Other_NotAssigned:
                    unusual = true;
                    break;
                default:
                    break;
            }
        }
        if (unusual) odd += units;
        i += units - 1;
    }
    return static_cast<double>(odd) / static_cast<double>(text.size()) > 0.2;
}

QList<PiiMatch> PiiDetector::_detectClusters(const QString& text, const QList<PiiMatch>& found) const {
    QList<PiiMatch> out;
    pii_detector_detail::patterns().cluster.forEach(text, [&](const QRegularExpressionMatch& m) {
        const PiiMatch span{QString(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 2};
        for (const PiiMatch& f : found) {
            if (span.overlaps(f)) return;
        }
        if (span.value.size() > 40) return;
        if (pii_detector_detail::patterns().numberList.found(span.value)) return;
        QString digits;
        for (QChar c : span.value) {
            if (c >= u'0' && c <= u'9') digits += c;
        }
        if (digits.size() < 9 || digits.size() > 16) return;
        const bool slash = span.value.contains(QLatin1Char('/'));
        for (const auto& p : _processors) {
            if (!p->supportsUnformatted()) continue;
            if (slash && p->category() == QLatin1String("ACCOUNT")) continue;
            if (!p->detectUnformatted(digits, {}).isEmpty()) {
                PiiMatch claimed = span;
                claimed.category = p->category();
                out.append(claimed);
                return;
            }
        }
    });
    return out;
}

QList<PiiMatch> PiiDetector::_resolveOverlaps(const QList<PiiMatch>& findings, const QString& text) const {
    if (findings.size() < 2) return findings;
    QList<PiiMatch> sorted = findings;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PiiMatch& a, const PiiMatch& b) { return a.start < b.start; });
    QList<PiiMatch> result;
    for (const PiiMatch& f : sorted) {
        qsizetype k = -1;
        for (qsizetype i = 0; i < result.size(); ++i) {
            if (f.overlaps(result[i])) {
                k = i;
                break;
            }
        }
        if (k < 0) {
            result.append(f);
            continue;
        }
        PiiMatch& kept = result[k];
        if (kept.category == f.category) {
            kept = pii_detector_detail::spanning(kept.category, text, std::min(kept.start, f.start), std::max(kept.end, f.end),
                            std::min(kept.detectedStage, f.detectedStage));
        } else if (priorityOf(f.category) > priorityOf(kept.category)) {
            kept = f;
        }
    }
    // A replacement may start before its neighbour; keep the list in start order.
    std::stable_sort(result.begin(), result.end(), [](const PiiMatch& a, const PiiMatch& b) { return a.start < b.start; });
    return result;
}

QList<PiiMatch> PiiDetector::_dropUrlHosts(const QList<PiiMatch>& findings, const QString& text) {
    QList<std::pair<qsizetype, qsizetype>> hosts;
    pii_detector_detail::patterns().urlHost.forEach(text, [&](const QRegularExpressionMatch& m) {
        const qsizetype at = m.captured(0).lastIndexOf(QLatin1Char('@'));
        const qsizetype start = at >= 0 ? m.capturedStart(0) + at + 1 : m.capturedStart(0);
        hosts.append({start, m.capturedEnd(0)});
    });
    if (hosts.isEmpty()) return findings;
    QList<PiiMatch> out;
    for (const PiiMatch& f : findings) {
        bool inside = false;
        for (const auto& [s, e] : hosts) {
            if (f.start >= s && f.end <= e) inside = true;
        }
        if (!inside) out.append(f);
    }
    return out;
}

PiiMatch PiiDetector::_completeAddress(PiiMatch a, const QString& text) const {
    static const QString kUnits = QStringLiteral("호번동층가지");
    static const QString kParticles = QStringLiteral("는은이가을를의도에로으와과만");
    // Unit number: up to three digits and a unit character.
    qsizetype i = a.end;
    while (i < text.size() && i - a.end < 3 && text[i] >= u'0' && text[i] <= u'9') ++i;
    if (i < text.size() && kUnits.contains(text[i])) {
        const bool nextBlocks =
            i + 1 < text.size() && pii_detector_detail::isHangulSyllable(text[i + 1]) && !kParticles.contains(text[i + 1]);
        if (!nextBlocks) a = pii_detector_detail::spanning(a.category, text, a.start, i + 1, a.detectedStage);
    }
    // Unit or variant suffix.
    const QString tail = text.mid(a.end, 60);
    const QRegularExpressionMatch unit = pii_detector_detail::patterns().addrUnitVar.first(tail);
    if (unit.hasMatch() && unit.capturedStart(0) == 0) {
        a = pii_detector_detail::spanning(a.category, text, a.start, a.end + unit.capturedLength(0), a.detectedStage);
    }
    // Region prefix ending right before the address.
    const qsizetype windowStart = std::max<qsizetype>(0, a.start - 30);
    const QString window = text.mid(windowStart, a.start - windowStart);
    const QRegularExpressionMatch prefix = pii_detector_detail::patterns().addrPrefix.first(window);
    if (prefix.hasMatch()) {
        const qsizetype at = windowStart + prefix.capturedStart(0);
        if (at == 0 || !pii_detector_detail::isWordChar(text[at - 1])) a = pii_detector_detail::spanning(a.category, text, at, a.end, a.detectedStage);
    }
    return a;
}

QList<PiiMatch> PiiDetector::_mergeAdjacent(const QList<PiiMatch>& findings, const QString& text) const {
    if (findings.isEmpty()) return findings;
    QList<PiiMatch> sorted = findings;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PiiMatch& a, const PiiMatch& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    QList<PiiMatch> result;
    for (const PiiMatch& f : sorted) {
        if (!result.isEmpty()) {
            PiiMatch& last = result.last();
            if (last.category == f.category && f.start - last.end <= 2) {
                const QString gap = f.start > last.end ? text.mid(last.end, f.start - last.end) : QString();
                const bool gapHasSpace = gap.trimmed().size() != gap.size();
                const bool bothResembled = last.detectedStage == 4 && f.detectedStage == 4;
                if (!gap.contains(QLatin1Char('\n')) && !(bothResembled && gapHasSpace)) {
                    last = pii_detector_detail::spanning(last.category, text, last.start, std::max(last.end, f.end), last.detectedStage);
                    continue;
                }
            }
        }
        result.append(f);
    }
    for (PiiMatch& a : result) {
        if (a.category == QLatin1String("ADDR")) a = _completeAddress(a, text);
    }
    return result;
}

QList<PiiMatch> PiiDetector::detect(const QString& original) const {
    if (original.isEmpty() || original.size() > kMaxTextLength) return {};
    if (isLikelyBinaryContent(original)) return {};
    const QString text = pii_detector_detail::withoutLoneSurrogates(original);

    QList<PiiMatch> found;
    for (const auto& p : _processors) found += p->detectFormatted(text);
    found += _detectClusters(text, found);
    for (const auto& p : _processors) {
        if (p->supportsUnformatted()) found += p->detectUnformatted(text, found);
    }
    QList<PiiMatch> resolved = _resolveOverlaps(found, text);
    const PiiClusterDetectorV2 clusters;
    resolved = PiiClusterDetectorV2::compare(resolved, clusters.detect(text).matches).merged;
    resolved = _dropUrlHosts(resolved, text);
    const QList<PiiMatch> similar = pii_similar::findSimilarPii(text, resolved);
    if (!similar.isEmpty()) resolved = _resolveOverlaps(resolved + similar, text);
    const QList<PiiMatch> births = pii_rrn_births::scanRrnBirths(text, resolved);
    if (!births.isEmpty()) resolved = _resolveOverlaps(resolved + births, text);
    QList<PiiMatch> out = _mergeAdjacent(resolved, text);
    // Values are the caller's own characters, lone surrogates included.
    if (text != original) {
        for (PiiMatch& m : out) m.value = original.mid(m.start, m.end - m.start);
    }
    return out;
}

PiiDetection PiiDetector::detectWithScore(const QString& text) {
    PiiDetection d;
    d.matches = detect(text);
    if (text.isEmpty()) return d;
    bool other = false;
    for (const PiiMatch& m : d.matches) {
        if (m.category != QLatin1String("CREDENTIAL")) other = true;
    }
    if (other || !hasCredentialProcessor()) {
        d.score = d.matches.isEmpty() ? 0 : 100;
        return d;
    }
    // A text that was not examined left the scores of an earlier one behind.
    if (text.size() > kMaxTextLength || isLikelyBinaryContent(text)) return d;
    // Raises add up past 100; the message score stays within 0 to 100.
    for (const CredentialScore& s : lastCredentialScores()) d.score = std::max(d.score, std::min(s.score, 100));
    return d;
}
