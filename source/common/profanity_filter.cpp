#include "common/profanity_filter.h"

namespace profanity_detail {

// The Korean set is built as it always was: single insertions first (digit
// spellings, 개- compounds, curse variants, then forms typed to dodge a plain
// match), then one constant list in rough dictionary order.
const char16_t* const kKoreanSingles[] = {
    u"18아", u"18놈", u"18년", u"18새끼", u"18롬", u"18넘", u"18세끼", u"18새기", u"18것", u"18련", u"개새끼", u"개새기", u"개색기",
    u"개색끼", u"개세끼", u"개쉐끼", u"개쌔끼", u"개년", u"개놈", u"개넘", u"개좆", u"개씨발", u"개지랄", u"개소리", u"개같은", u"개같이",
    u"개쓰레기", u"개후레", u"개호로", u"개병신", u"개뼉다구", u"개잡놈", u"개잡년", u"개싸가지", u"개상놈", u"개똥", u"개돼지", u"개미친", u"개또라이",
    u"개찐따", u"씨발", u"씨발아", u"씨발야", u"씨발놈", u"씨발년", u"씨발새끼", u"씨발같은", u"씨발같네", u"씨발들", u"씨발새", u"시발", u"시발아",
    u"시발야", u"시발놈", u"시발년", u"시발새끼", u"시발같은", u"시발같네", u"시발들", u"시발새", u"씨바", u"씨바아", u"씨바야", u"씨바놈", u"씨바년",
    u"씨바새끼", u"씨바같은", u"씨바같네", u"씨바들", u"씨바새", u"시바", u"시바아", u"시바야", u"시바놈", u"시바년", u"시바새끼", u"시바같은",
    u"시바같네", u"시바들", u"시바새", u"씨빨", u"씨빨아", u"씨빨야", u"씨빨놈", u"씨빨년", u"씨빨새끼", u"씨빨같은", u"씨빨같네", u"씨빨들", u"씨빨새",
    u"씨팔", u"씨팔아", u"씨팔야", u"씨팔놈", u"씨팔년", u"씨팔새끼", u"씨팔같은", u"씨팔같네", u"씨팔들", u"씨팔새", u"시팔", u"시팔아", u"시팔야",
    u"시팔놈", u"시팔년", u"시팔새끼", u"시팔같은", u"시팔같네", u"시팔들", u"시팔새", u"쉬발", u"쉬발아", u"쉬발야", u"쉬발놈", u"쉬발년", u"쉬발새끼",
    u"쉬발같은", u"쉬발같네", u"쉬발들", u"쉬발새", u"쒸발", u"쒸발아", u"쒸발야", u"쒸발놈", u"쒸발년", u"쒸발새끼", u"쒸발같은", u"쒸발같네",
    u"쒸발들", u"쒸발새", u"씌발", u"씌발아", u"씌발야", u"씌발놈", u"씌발년", u"씌발새끼", u"씌발같은", u"씌발같네", u"씌발들", u"씌발새", u"씨벌",
    u"씨벌아", u"씨벌야", u"씨벌놈", u"시8", u"씨8", u"십8", u"ㅅㅂㄹ", u"ㅅㅂ", u"ㅂㅅ", u"ㄱㅅㄲ", u"ㅈㄹ", u"ㅆㅂ", u"ㅄ", u"凸",
    u"tlqkf", u"Tlqkf", u"qustls",
};

const char16_t* const kKoreanList[] = {
    u"18것", u"18넘", u"18년", u"18놈", u"18련", u"18롬", u"18새기", u"18새끼", u"18세끼", u"18아", u"ㄱㅐㅅㅐㄲl", u"ㄱㅐㅈㅏ",
    u"개같은", u"개같이", u"개넘", u"개년", u"개놈", u"개돼지", u"개또라이", u"개똥", u"개미친", u"개병신", u"개뼉다구", u"개상놈", u"개새",
    u"개새같네", u"개새같은", u"개새기", u"개새끼", u"개새년", u"개새놈", u"개새들", u"개새새", u"개새새끼", u"개새아", u"개새야", u"개색", u"개색같네",
    u"개색같은", u"개색기", u"개색끼", u"개색년", u"개색놈", u"개색들", u"개색새", u"개색새끼", u"개색아", u"개색야", u"개세", u"개세같네", u"개세같은",
    u"개세끼", u"개세년", u"개세놈", u"개세들", u"개세새", u"개세새끼", u"개세아", u"개세야", u"개소리", u"개쉐", u"개쉐같네", u"개쉐같은", u"개쉐끼",
    u"개쉐년", u"개쉐놈", u"개쉐들", u"개쉐새", u"개쉐새끼", u"개쉐아", u"개쉐야", u"개싸가지", u"개쌔", u"개쌔같네", u"개쌔같은", u"개쌔끼", u"개쌔년",
    u"개쌔놈", u"개쌔들", u"개쌔새", u"개쌔새끼", u"개쌔아", u"개쌔야", u"개쓰레기", u"개씨발", u"개잡년", u"개잡놈", u"개좆", u"개지랄", u"개찐따",
    u"개호로", u"개후레", u"걸레짓", u"급식충", u"김치녀", u"느그 아부지", u"느금", u"느금같네", u"느금같은", u"느금년", u"느금놈", u"느금들",
    u"느금새", u"느금새끼", u"느금아", u"느금야", u"니 애비", u"니 엄마", u"니미", u"니미같네", u"니미같은", u"니미년", u"니미놈", u"니미들",
    u"니미새", u"니미새끼", u"니미아", u"니미야", u"니애미", u"니애미같네", u"니애미같은", u"니애미년", u"니애미놈", u"니애미들", u"니애미새", u"니애미새끼",
    u"니애미아", u"니애미야", u"니에미", u"니에미같네", u"니에미같은", u"니에미년", u"니에미놈", u"니에미들", u"니에미새", u"니에미새끼", u"니에미아",
    u"니에미야", u"닭대가리", u"대가리", u"돌대가리", u"돌아이", u"돌아이같네", u"돌아이같은", u"돌아이년", u"돌아이놈", u"돌아이들", u"돌아이새",
    u"돌아이새끼", u"돌아이아", u"돌아이야", u"된장녀", u"등신", u"등신아", u"딸딸이", u"또라이", u"또라이같네", u"또라이같은", u"또라이년", u"또라이놈",
    u"또라이들", u"또라이새", u"또라이새끼", u"또라이아", u"또라이야", u"맘충", u"믜친", u"믜친같네", u"믜친같은", u"믜친년", u"믜친놈", u"믜친들",
    u"믜친새", u"믜친새끼", u"믜친아", u"믜친야", u"미췬", u"미췬같네", u"미췬같은", u"미췬년", u"미췬놈", u"미췬들", u"미췬새", u"미췬새끼", u"미췬아",
    u"미췬야", u"미칀", u"미칀같네", u"미칀같은", u"미칀년", u"미칀놈", u"미칀들", u"미칀새", u"미칀새끼", u"미칀아", u"미칀야", u"미친", u"미친같네",
    u"미친같은", u"미친년", u"미친놈", u"미친들", u"미친새", u"미친새끼", u"미친아", u"미친야", u"미틴", u"미틴같네", u"미틴같은", u"미틴년", u"미틴놈",
    u"미틴들", u"미틴새", u"미틴새끼", u"미틴아", u"미틴야", u"벌레새끼", u"병쉰", u"병쉰같네", u"병쉰같은", u"병쉰년", u"병쉰놈", u"병쉰들", u"병쉰새",
    u"병쉰새끼", u"병쉰아", u"병쉰야", u"병싄", u"병싄같네", u"병싄같은", u"병싄년", u"병싄놈", u"병싄들", u"병싄새", u"병싄새끼", u"병싄아", u"병싄야",
    u"병시", u"병시같네", u"병시같은", u"병시년", u"병시놈", u"병시들", u"병시새", u"병시새끼", u"병시아", u"병시야", u"병신", u"병신같네", u"병신같은",
    u"병신년", u"병신놈", u"병신들", u"병신새", u"병신새끼", u"병신아", u"병신야", u"보빨", u"보추", u"븅쉰", u"븅쉰같네", u"븅쉰같은", u"븅쉰년",
    u"븅쉰놈", u"븅쉰들", u"븅쉰새", u"븅쉰새끼", u"븅쉰아", u"븅쉰야", u"븅신", u"븅신같네", u"븅신같은", u"븅신년", u"븅신놈", u"븅신들", u"븅신새",
    u"븅신새끼", u"븅신아", u"븅신야", u"빙시", u"빙시같네", u"빙시같은", u"빙시년", u"빙시놈", u"빙시들", u"빙시새", u"빙시새끼", u"빙시아", u"빙시야",
    u"빙신", u"빙신같네", u"빙신같은", u"빙신년", u"빙신놈", u"빙신들", u"빙신새", u"빙신새끼", u"빙신아", u"빙신야", u"빠구리", u"빡대가리",
    u"새대가리", u"섹스", u"시벌", u"시벌같네", u"시벌같은", u"시벌년", u"시벌놈", u"시벌들", u"시벌새", u"시벌새끼", u"시벌아", u"시벌야", u"쌍",
    u"쌍같네", u"쌍같은", u"쌍년", u"쌍놈", u"쌍들", u"쌍새", u"쌍새끼", u"쌍아", u"쌍야", u"썅", u"썅같네", u"썅같은", u"썅년", u"썅놈",
    u"썅들", u"썅새", u"썅새끼", u"썅아", u"썅야", u"씨발", u"씨발같네", u"씨발같은", u"씨발년", u"씨발놈", u"씨발들", u"씨발새끼", u"씨발아",
    u"씨발야", u"씨방", u"씨방같네", u"씨방같은", u"씨방년", u"씨방놈", u"씨방들", u"씨방새", u"씨방새끼", u"씨방아", u"씨방야", u"씨벌같네",
    u"씨벌같은", u"씨벌년", u"씨벌들", u"씨벌새", u"씨벌새끼", u"씨부랄", u"씨부랄같네", u"씨부랄같은", u"씨부랄년", u"씨부랄놈", u"씨부랄들", u"씨부랄새",
    u"씨부랄새끼", u"씨부랄아", u"씨부랄야", u"씨부럴", u"씨부럴같네", u"씨부럴같은", u"씨부럴년", u"씨부럴놈", u"씨부럴들", u"씨부럴새", u"씨부럴새끼",
    u"씨부럴아", u"씨부럴야", u"씨불", u"씨불같네", u"씨불같은", u"씨불년", u"씨불놈", u"씨불들", u"씨불새", u"씨불새끼", u"씨불아", u"씨불야", u"애미",
    u"애미같네", u"애미같은", u"애미년", u"애미놈", u"애미들", u"애미새", u"애미새끼", u"애미아", u"애미야", u"엄창", u"엠병", u"엠병같네", u"엠병같은",
    u"엠병년", u"엠병놈", u"엠병들", u"엠병새", u"엠병새끼", u"엠병아", u"엠병야", u"염병", u"염병같네", u"염병같은", u"염병년", u"염병놈", u"염병들",
    u"염병새", u"염병새끼", u"염병아", u"염병야", u"옘병", u"옘병같네", u"옘병같은", u"옘병년", u"옘병놈", u"옘병들", u"옘병새", u"옘병새끼", u"옘병아",
    u"옘병야", u"육변기", u"일베충", u"자지", u"잠지", u"장애새끼", u"정신병자", u"존나", u"존나같네", u"존나같은", u"존나년", u"존나놈", u"존나들",
    u"존나새", u"존나새끼", u"존나아", u"존나야", u"존니", u"존니같네", u"존니같은", u"존니년", u"존니놈", u"존니들", u"존니새", u"존니새끼", u"존니아",
    u"존니야", u"졸라", u"졸라같네", u"졸라같은", u"졸라년", u"졸라놈", u"졸라들", u"졸라새", u"졸라새끼", u"졸라아", u"졸라야", u"좃", u"좃같네",
    u"좃같은", u"좃년", u"좃놈", u"좃들", u"좃새", u"좃새끼", u"좃아", u"좃야", u"좆", u"좆같네", u"좆같은", u"좆나", u"좆나같네", u"좆나같은",
    u"좆나년", u"좆나놈", u"좆나들", u"좆나새", u"좆나새끼", u"좆나아", u"좆나야", u"좆년", u"좆놈", u"좆들", u"좆새", u"좆새끼", u"좆아", u"좆야",
    u"지랄", u"지랄같네", u"지랄같은", u"지랄년", u"지랄놈", u"지랄들", u"지랄새", u"지랄새끼", u"지랄아", u"지랄야", u"지럴", u"지럴같네", u"지럴같은",
    u"지럴년", u"지럴놈", u"지럴들", u"지럴새", u"지럴새끼", u"지럴아", u"지럴야", u"창년", u"틀딱", u"한남충", u"호로", u"호로같네", u"호로같은",
    u"호로년", u"호로놈", u"호로들", u"호로새", u"호로새끼", u"호로아", u"호로야", u"화냥년", u"후레", u"후레같네", u"후레같은", u"후레년", u"후레놈",
    u"후레들", u"후레새", u"후레새끼", u"후레아", u"후레야", u"bitch", u"fuck", u"fuckyou", u"penis", u"pennis", u"pussy",
    u"후장", u"흉자",
};

QStringList koreanWords() {
    QStringList out;
    for (const char16_t* w : kKoreanSingles) out << QString::fromUtf16(w);
    for (const char16_t* w : kKoreanList) out << QString::fromUtf16(w);
    return out;
}

QStringList fromUtf16List(std::initializer_list<const char16_t*> words) {
    QStringList out;
    for (const char16_t* w : words) out << QString::fromUtf16(w);
    return out;
}

// Patterns compile without Unicode properties: \b and \s keep their ASCII
// meaning, as the tables were written for.
ContextAwareBadWords koreanPatterns() {
    const std::initializer_list<std::pair<const char16_t*, const char16_t*>> table = {
        {u"시발", u"시발(?!자동차|점|역|택시|전\\b|전기|엔진|전차)"},
        {u"씹", u"씹(?!다|어|히|는|고\\s|으[면니]|었|지\\s*않|기[\\s가-힣]|을\\s|을때|는데)"},
        {u"걸레", u"걸레(?!질|로\\s|를\\s*빨|걸이)"},
        {u"죽어", u"죽어(?!라\\s|도\\s|도\\s|봐\\s)"},
        {u"뒤져", u"뒤져(?!봐|보[고자면니]|서\\s*찾|라)"},
        {u"꺼져", u"(?<!이\\s|이|불이\\s|불|화면이\\s|화면|전등이\\s|전등)꺼져(?!버린|진|졌)"},
        {u"닥쳐", u"(?<!문을\\s|문|입을\\s)닥쳐(?!버린|진|졌)"},
        {u"보지",
         u"(?<!을\\s|를\\s|을|를)보지(?!\\s*마|\\s*말|\\s*못|\\s*않|\\s*그래|\\s*좀|도|는|요|죠|게|만|니|네|면|자|거나|"
         u"시|세|실|었|겠|라)"},
    };
    ContextAwareBadWords out;
    for (const auto& [key, pattern] : table) {
        out.append({QString::fromUtf16(key), QRegularExpression(QString::fromUtf16(pattern))});
    }
    return out;
}

}  // namespace profanity_detail

ProfanityFilter::ProfanityFilter(const QStringList& badWords, ContextAwareBadWords contextAwareBadWords)
    : _contextAwareBadWords(std::move(contextAwareBadWords)) {
    addWords(badWords);
}

void ProfanityFilter::addWords(const QStringList& words) {
    for (const QString& w : words) {
        if (_wordSet.contains(w)) continue;
        _wordSet.insert(w);
        _badWords << w;
    }
}

bool ProfanityFilter::matchesContextPattern(const QString& key, const QString& text) const {
    for (const auto& [k, pattern] : _contextAwareBadWords) {
        if (k == key) return pattern.match(text).hasMatch();
    }
    return false;
}

ProfanityFilter ProfanityFilter::getCurrentFilter() { return MultiLanguageProfanityFilter(); }

KoreanProfanityFilter::KoreanProfanityFilter()
    : ProfanityFilter(profanity_detail::koreanWords(), profanity_detail::koreanPatterns()) {}

EnglishProfanityFilter::EnglishProfanityFilter()
    : ProfanityFilter(profanity_detail::fromUtf16List({u"fuck", u"bastard", u"asshole", u"bitch", u"shit", u"dick",
                                                       u"pussy", u"motherfucker", u"cunt", u"slut", u"whore", u"jerk",
                                                       u"retard", u"damn", u"faggot", u"fag", u"dyke", u"tranny",
                                                       u"moron", u"suck"})) {}

VietnameseProfanityFilter::VietnameseProfanityFilter()
    : ProfanityFilter(profanity_detail::fromUtf16List({u"địt", u"cặc", u"lồn", u"đụ", u"má", u"vãi", u"bố láo",
                                                       u"bố đời", u"bậy", u"khốn", u"ngu", u"chó", u"đéo", u"mẹ kiếp",
                                                       u"dơ bẩn", u"rác rưởi", u"thối tha", u"đần độn", u"vô học"})) {}

JapaneseProfanityFilter::JapaneseProfanityFilter()
    : ProfanityFilter(profanity_detail::fromUtf16List({u"くそ", u"ばか", u"あほ", u"しね", u"くたばれ", u"うざい",
                                                       u"ちくしょう", u"どけ", u"うせろ", u"だまれ", u"くそったれ",
                                                       u"ぶっ殺す", u"やろう", u"アホ", u"バカ", u"死ね"})) {}

MultiLanguageProfanityFilter::MultiLanguageProfanityFilter() : ProfanityFilter(KoreanProfanityFilter()) {
    addWords(EnglishProfanityFilter().badWords());
    addWords(VietnameseProfanityFilter().badWords());
    addWords(JapaneseProfanityFilter().badWords());
}
