#pragma once
// Vehicle plates and postal addresses written in Hangul and digits. The
// detector completes address findings with unit numbers and region names.
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiPlateProcessor : public PiiSubProcessor {
public:
    PiiPlateProcessor()
        : _pattern("plate",
                   QStringLiteral("(?:(?:서울|부산|대구|인천|광주|대전|울산|세종|경기|강원|충북|충남|전북|전남|경북|경남|제주)\\s*)?"
                                  "\\d{2,3}[가-힣]\\s?\\d{4}(?!\\d)")),
          _syllable("plate.syllable", QStringLiteral("\\d([가-힣])\\s?\\d")) {}
    QString category() const override { return QStringLiteral("PLATE"); }
    int priority() const override { return 60; }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        static const QString kSyllables = QStringLiteral("가나다라마거너더러머버서어저고노도로모보소오조구누두루무부수우주허하호바사아자배");
        QList<PiiMatch> out;
        _pattern.forEach(text, [&](const QRegularExpressionMatch& m) {
            const QRegularExpressionMatch s = _syllable.first(m.captured(0));
            if (s.hasMatch() && kSyllables.contains(s.captured(1))) {
                out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
            }
        });
        return out;
    }

private:
    pii_regex::Pattern _pattern;
    pii_regex::Pattern _syllable;
};

class PiiAddressProcessor : public PiiSubProcessor {
public:
    PiiAddressProcessor()
        : _full("address.full",
                QStringLiteral(
                    "(?:(?:서울|부산|대구|인천|광주|대전|울산|세종|경기|강원|충북|충남|전북|전남|경북|경남|제주)(?:특별시|광역시|특별"
                    "자치시|특별자치도|도)?\\s*[가-힣]{1,10}(?:시|군|구)\\s*(?:[가-힣]{1,10}(?:구|군)\\s*)?[가-힣]{1,15}(?:동|읍|"
                    "면|리|로|길|대로)\\s*(?:\\d{1,5}번길\\s*\\d{1,5}(?:[-]\\d{1,5})?|\\d{1,5}(?:[-]\\d{1,5})?)?(?:[,\\s]+(?:[가-"
                    "힣]{2,15}(?:\\s+[가-힣]{1,15})?\\s+)?(?:지하\\s*)?\\d{1,5}(?:층|호|동))*)")),
          _short("address.short",
                 QStringLiteral("[가-힣]{1,10}(?:시|군)\\s+[가-힣]{1,10}(?:구|군)\\s+[가-힣]{1,15}(?:동|읍|면|리|로|길|대로)\\s*("
                                "?:\\d{1,5}번길\\s*\\d{1,5}(?:[-]\\d{1,5})?|\\d{1,5}(?:[-]\\d{1,5})?)(?:[,\\s]+(?:[가-힣]{2,15}(?:\\s+"
                                "[가-힣]{1,15})?\\s+)?\\d{1,5}(?:층|호|동))*")),
          _street("address.street",
                  QStringLiteral("[가-힣]{2,15}(?:로|길|대로)\\s*(?:\\d{1,5}번길\\s*\\d{1,5}(?:[-]\\d{1,5})?|\\d{1,5}(?:[-]\\d{1,"
                                 "5})?)\\s*(?:,?\\s*(?:[가-힣]{2,15}(?:\\s+[가-힣]{1,15})?\\s+)?(?:지하\\s*)?\\d{1,5}(?:동|층|호)(?:"
                                 "\\s*\\d{1,5}(?:동|층|호))*)")) {}
    QString category() const override { return QStringLiteral("ADDR"); }
    int priority() const override { return 60; }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _full.forEach(text, [&](const QRegularExpressionMatch& m) {
            out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
        });
        for (const pii_regex::Pattern* p : {&_short, &_street}) {
            p->forEach(text, [&](const QRegularExpressionMatch& m) {
                if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), out)) return;
                out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
            });
        }
        return out;
    }

private:
    pii_regex::Pattern _full;
    pii_regex::Pattern _short;
    pii_regex::Pattern _street;
};
