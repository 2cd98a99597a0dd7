#pragma once
// Korean word lists for generated phrases (banner texts, test messages).
#include <QString>
#include <QStringList>

const QStringList& adjectives();         // 256 adjective stems
const QStringList& nouns();              // 256 nouns
const QStringList& firstAdjSuffixes();   // connective endings
const QStringList& secondAdjSuffixes();  // attributive endings

namespace random_word_kor {
// A uniformly drawn element; the empty text for an empty list.
QString getRandElem(const QStringList& list);
}  // namespace random_word_kor
