#include "services/pii_masking/pii_masking_session.h"

#include <algorithm>

#include "services/pii_masking/pii_detector.h"

PiiMaskingSession::PiiMaskingSession(PiiDetector& detector) : _detector(detector) {}

std::unique_ptr<PiiMaskingSession> PiiMaskingService::createSession() {
    return std::make_unique<PiiMaskingSession>(PiiDetector::instance());
}

void PiiMaskingSession::_ensureNotDisposed() const {
    if (_disposed) throw PiiSessionDisposed();
}

QList<qsizetype> PiiMaskingSession::sliceEnds(const QString& text, qsizetype limit) {
    QList<qsizetype> ends;
    qsizetype from = 0;
    while (text.size() - from > limit) {
        const qsizetype hardEnd = from + limit;
        qsizetype cut = -1;
        for (qsizetype i = hardEnd - 1; i > from; --i) {
            if (text[i] == u'\n') {
                cut = i + 1;
                break;
            }
        }
        if (cut < 0) {
            for (qsizetype i = hardEnd - 1; i > from; --i) {
                if (text[i].isSpace()) {
                    cut = i + 1;
                    break;
                }
            }
        }
        if (cut < 0) {
            cut = hardEnd;
            if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()) --cut;
        }
        ends << cut;
        from = cut;
    }
    ends << text.size();
    return ends;
}

MaskedResult PiiMaskingSession::mask(const QString& text) {
    _ensureNotDisposed();
    QList<PiiMatch> findings;
    qsizetype from = 0;
    for (const qsizetype end : sliceEnds(text, PiiDetector::kMaxTextLength)) {
        for (PiiMatch m : _detector.detect(text.mid(from, end - from))) {
            m.start += from;
            m.end += from;
            findings << m;
        }
        from = end;
    }
    if (findings.isEmpty()) return {text, _tokenToValue};

    // Overlapping findings go out as their union under one token, so no part of
    // either value is left in the clear.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const PiiMatch& a, const PiiMatch& b) { return a.start < b.start; });
    QList<PiiMatch> spans;
    for (const PiiMatch& m : findings) {
        if (!spans.isEmpty() && m.start < spans.last().end) {
            PiiMatch& u = spans.last();
            u.end = std::max(u.end, m.end);
            u.detectedStage = std::min(u.detectedStage, m.detectedStage);
            u.value = text.mid(u.start, u.end - u.start);
            continue;
        }
        spans << m;
    }
    QString out = text;
    for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
        out.replace(it->start, it->end - it->start, _getOrCreateToken(it->category, it->value, it->detectedStage));
    }
    return {out, _tokenToValue};
}

QString PiiMaskingSession::_getOrCreateToken(const QString& category, const QString& value, int stage) {
    const auto known = _valueToToken.constFind(value);
    if (known != _valueToToken.cend()) return *known;
    const bool reference = stage > 2;
    const QString key = reference ? QLatin1Char('~') + category : category;
    const int n = ++_counters[key];
    const QString label = piiCategoryToTokenLabel(category);
    const QString token = QLatin1Char('[') + (reference ? QStringLiteral("REF_") : QString()) + label +
                          QLatin1Char('_') + QString::number(n) + QLatin1Char(']');
    _valueToToken.insert(value, token);
    _tokenToValue.append({token, value});
    _tokenToCategory.insert(token, category);
    return token;
}

QString PiiMaskingSession::restore(const QString& text) const {
    _ensureNotDisposed();
    PiiTokenMap byLength = _tokenToValue;
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QString out = text;
    for (const auto& [token, value] : byLength) out.replace(token, value);
    return out;
}

void PiiMaskingSession::dispose() {
    _valueToToken.clear();
    _tokenToValue.clear();
    _tokenToCategory.clear();
    _counters.clear();
    _disposed = true;
}
