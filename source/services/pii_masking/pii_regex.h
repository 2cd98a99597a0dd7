#pragma once
// Detector patterns are written with ECMAScript semantics; QRegularExpression
// (PCRE2 in UTF-16 mode, no Unicode properties) differs in a few places that
// matter for chat text. Every detector pattern goes through translateEcmaPattern
// and is compiled once.
#include <functional>

#include <QRegularExpression>
#include <QString>

namespace pii_regex {

struct Flags {
    bool caseInsensitive = false;
    bool multiline = false;
};

// The pattern rewritten for PCRE2 so that it matches what the ECMAScript engine
// matches on UTF-16 text:
//  - `\s` / `\S` cover the ECMAScript white space set (U+00A0, U+3000, ...);
//  - `$` is the very end of the text (PCRE2 also matches before a final "\n");
//  - `.` excludes "\r", U+2028 and U+2029 besides "\n";
//  - `\uXXXX` becomes `\x{XXXX}`, `\v` the vertical tab only;
//  - with caseInsensitive, "k" and "s" stay off U+212A and U+017F;
//  - with multiline, `^` and `$` also stand at the four line terminators.
QString translateEcmaPattern(const QString& ecma, Flags flags = {});

// One compiled detector pattern with the name it is logged under.
class Pattern {
public:
    Pattern(const char* name, const QString& ecma, Flags flags = {});

    const QString& name() const { return _name; }
    const QRegularExpression& regex() const { return _re; }
    bool isValid() const { return _re.isValid(); }

    // Every match left to right without overlaps, as an ECMAScript global
    // search does (an empty match steps one code unit on). A match stopped by
    // PCRE2's limits ends the walk; the pattern's name is logged, never the text.
    void forEach(const QString& text, const std::function<void(const QRegularExpressionMatch&)>& fn) const;
    // First match at or after `from`; no match when none or stopped.
    QRegularExpressionMatch first(const QString& text, qsizetype from = 0) const;
    bool found(const QString& text) const { return first(text).hasMatch(); }

private:
    QString _name;
    QRegularExpression _re;
};

// Patterns built with Pattern, for the check that every one compiles.
QStringList invalidPatternNames();
// How many matches the engine's limits have stopped in this process.
int limitStopCount();

}  // namespace pii_regex
