#pragma once
// Names that come from outside and end up on disk or on screen: file systems
// take at most 255 bytes of UTF-8 per name, and invisible format characters
// (bidirectional overrides and isolates, zero-width marks) can make a name
// display as another one, "photo<RLO>gpj.exe" as "photoexe.jpg".
#include <utility>

#include <QString>

namespace korv {

inline constexpr int kMaxFileNameBytes = 255;

// The text without code points of general category Cf.
QString withoutFormatCharacters(const QString& text);

// Stem and extension of a name. The extension runs from the last dot (not at
// the start) and is 1 to 16 characters without blanks; otherwise it is empty
// and the whole name is the stem.
std::pair<QString, QString> splitExtension(const QString& name);

// stem + insert + extension in at most maxBytes of UTF-8. Only the stem is
// shortened, between two characters (never inside a surrogate pair, a UTF-8
// sequence or a combining sequence), so a shortened name keeps its
// extension and a numbered copy ("insert" " (3)") still fits.
QString fitFileName(const QString& name, const QString& insert = QString(), int maxBytes = kMaxFileNameBytes);

}  // namespace korv
