#include "common/codes.h"

#include <cmath>
#include <filesystem>
#include <unordered_set>

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "common/file_name_fit.h"
#include "common/korv_clock.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "platform/app_settings.h"
#include "common/random_word_kor.h"

namespace {
constexpr int kCodeBase = 10000;
constexpr int kCodeRange = 90000;

bool pathExists(const QString& path) {
    return std::filesystem::exists(std::filesystem::path(QFile::encodeName(path).toStdString()));
}
}  // namespace

int generateRandomCode() {
    // Temporary message codes and request ids are built from these; two equal
    // codes in one run would make two pending messages one.
    static std::unordered_set<int> issued;
    if (issued.size() >= static_cast<size_t>(kCodeRange)) issued.clear();
    int code = 0;
    do {
        code =
            kCodeBase +
            static_cast<int>(QRandomGenerator::global()->bounded(static_cast<quint32>(kCodeRange)));
    } while (!issued.insert(code).second);
    return code;
}

bool isTemporaryCode(const QString& code) {
    return code.contains(QLatin1String("temporary_code"));
}

namespace lib_korv_data_foundation {
QCoro::Task<void> sleep(double x) {
    const double ms = std::ceil(std::max(0.0, x) * 0.5);
    co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(static_cast<qint64>(ms)));
}
}  // namespace lib_korv_data_foundation

QString resolveUniqueFileName(const QString& directory, const QString& fileName) {
    // A name from outside (a server's attachment name) must not leave the folder.
    QString name = fileName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");

    const QString fitted = korv::fitFileName(name);
    if (!pathExists(directory + QLatin1Char('/') + fitted)) return fitted;
    for (int n = 1;; ++n) {
        const QString candidate =
            korv::fitFileName(name, QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
        if (!pathExists(directory + QLatin1Char('/') + candidate)) return candidate;
    }
}

QVariantList genMapDataFromList(const QList<QVariantMap>& list) {
    QVariantList out;
    for (const QVariantMap& map : list) {
        if (const auto it = map.constFind(QStringLiteral("file")); it != map.cend())
            out.append(*it);
    }
    return out;
}

QString genStringListToCommaSequence(const QStringList& list) {
    return list.join(QLatin1Char(','));
}

QString checkUrl(const QString& text) {
    static const QRegularExpression brackets(QStringLiteral(R"([(){}\[\]<>])"));
    QString out = text;
    return out.remove(brackets);
}

QString removeNewLines(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString formatString(const QString& text) {
    return text.leftJustified(20, QLatin1Char(' '));
}

const QRegularExpression& emojiSequencePattern() {
    // One complete emoji: a flag, a keycap, or a pictograph with its
    // variation selector, skin tone and tag modifiers, joined by ZWJ.
    static const QRegularExpression emoji(QStringLiteral(
        R"((?:\p{Regional_Indicator}{2})|(?:[0-9#*]\x{FE0F}?\x{20E3}))"
        R"(|(?:(?:\p{Extended_Pictographic}|\p{Emoji_Presentation})(?:\x{FE0F}|\p{Emoji_Modifier}|[\x{E0020}-\x{E007E}]+\x{E007F})*)"
        R"((?:\x{200D}(?:\p{Extended_Pictographic}|\p{Emoji_Presentation})(?:\x{FE0F}|\p{Emoji_Modifier}|[\x{E0020}-\x{E007E}]+\x{E007F})*)*))"));
    return emoji;
}

bool isOnlyEmoji2(const QString& text) {
    const QRegularExpression& emoji = emojiSequencePattern();
    QString compact = text;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
    if (compact.isEmpty()) return false;
    int count = 0;
    qsizetype covered = 0;
    auto it = emoji.globalMatch(compact);
    while (it.hasNext()) {
        covered += it.next().capturedLength();
        if (++count > 3) return false;
    }
    return count >= 1 && covered == compact.size();
}

PhraseGen::PhraseGen() : nouns(::nouns()), adjectives(::adjectives()) {
    firstAdjSuffixes();
    secondAdjSuffixes();
}

QString PhraseGen::generatePhraseRandom() const {
    using random_word_kor::getRandElem;
    return getRandElem(adjectives) + getRandElem(firstAdjSuffixes()) + separator +
           getRandElem(adjectives) + getRandElem(secondAdjSuffixes()) + separator +
           getRandElem(nouns);
}

PhraseGen& phraseGenerator() {
    static PhraseGen generator;
    return generator;
}

namespace {
bool isMealTestGroup(const QString& groupCode) {
    return groupCode == korv::AppSettings::instance().text(korv::AppSettings::kMealTestGroup);
}
}  // namespace

QString mealNiceSdFor(const QString& groupCode, const std::optional<QString>& districtCode) {
    if (isMealTestGroup(groupCode)) return groupCode;
    return districtCode.value_or(QString());
}

QString mealNiceScFor(const QString& groupCode, const std::optional<QString>& schoolCode) {
    if (isMealTestGroup(groupCode)) return QStringLiteral("TEST");
    return schoolCode.value_or(QString());
}

bool KORV_HAPTIC_ENABLED() {
    return getKorvPreferBool(QStringLiteral("korv_haptic_enabled"), QString(), QString(), false);
}

void SchoolMealUpdateNotifier::setValue(const QVariantMap& value) {
    _value = value;
    Q_EMIT changed();
}

SchoolMealUpdateNotifier& schoolMealUpdateNotifier() {
    static auto* notifier = new SchoolMealUpdateNotifier();
    return *notifier;
}

const QString& errorImageAlterUrl() {
    static const QString url = [] {
        const auto& settings = korv::AppSettings::instance();
        return QStringLiteral("https://") + settings.text(korv::AppSettings::kServerHost) +
               QLatin1Char(':') + QString::number(settings.integer(korv::AppSettings::kRestPort)) +
               QStringLiteral("/getimage?type=user&code=0");
    }();
    return url;
}
