#include "common/random_word_kor.h"

#include <QRandomGenerator>

// Stems take the ending 하다, so stem and suffix join without a blank.
const QStringList& adjectives() {
    using namespace Qt::Literals::StringLiterals;
    static const QStringList list{
        u"가뿐"_s,     u"각박"_s,     u"간략"_s,     u"감사"_s,     u"강"_s,       u"가득"_s,
        u"간사"_s,     u"강력"_s,     u"강렬"_s,     u"거대"_s,     u"건조"_s,     u"결백"_s,
        u"경박"_s,     u"고리타분"_s, u"고상"_s,     u"고소"_s,     u"괴팍"_s,     u"굉장"_s,
        u"궁색"_s,     u"궁핍"_s,     u"귀"_s,       u"귀중"_s,     u"극악무도"_s, u"근사"_s,
        u"근엄"_s,     u"급"_s,       u"다급"_s,     u"기괴"_s,     u"긴급"_s,     u"길쭉"_s,
        u"까불까불"_s, u"까칠"_s,     u"깐깐"_s,     u"깔끔"_s,     u"깜깜"_s,     u"깨끗"_s,
        u"꼼꼼"_s,     u"꾀죄죄"_s,   u"나긋"_s,     u"나태"_s,     u"난잡"_s,     u"날씬"_s,
        u"넓직"_s,     u"다양"_s,     u"다정"_s,     u"단순"_s,     u"달콤"_s,     u"답답"_s,
        u"당당"_s,     u"당돌"_s,     u"대단"_s,     u"대범"_s,     u"독"_s,       u"동글삐죽"_s,
        u"둔"_s,       u"듬직"_s,     u"따끈"_s,     u"따끔"_s,     u"따뜻"_s,     u"따분"_s,
        u"땅딸막"_s,   u"떠들썩"_s,   u"떳떳"_s,     u"똑똑"_s,     u"똘똘"_s,     u"뚱뚱"_s,
        u"뜨끈"_s,     u"뜨끔"_s,     u"말랑"_s,     u"매콤"_s,     u"명백"_s,     u"명철"_s,
        u"묘"_s,       u"무뚝뚝"_s,   u"무례"_s,     u"무식"_s,     u"무시무시"_s, u"무의미"_s,
        u"뭉뚝"_s,     u"미끈"_s,     u"미묘"_s,     u"미세"_s,     u"미숙"_s,     u"미천"_s,
        u"미흡"_s,     u"민감"_s,     u"민첩"_s,     u"박복"_s,     u"박식"_s,     u"배은망덕"_s,
        u"병약"_s,     u"복실복실"_s, u"복잡"_s,     u"볼록"_s,     u"부당"_s,     u"부리부리"_s,
        u"부실"_s,     u"부유"_s,     u"부적합"_s,   u"부주의"_s,   u"불가피"_s,   u"불룩"_s,
        u"불안"_s,     u"붉으스름"_s, u"비범"_s,     u"비상"_s,     u"비실"_s,     u"뻔뻔"_s,
        u"뾰족"_s,     u"뿌듯"_s,     u"사뿐"_s,     u"사악"_s,     u"상냥"_s,     u"상쾌"_s,
        u"상큼"_s,     u"새콤"_s,     u"선"_s,       u"선량"_s,     u"선명"_s,     u"소중"_s,
        u"습"_s,       u"시들시들"_s, u"시큼"_s,     u"신기"_s,     u"신중"_s,     u"심각"_s,
        u"심심"_s,     u"싸늘"_s,     u"쌉쌀"_s,     u"쌩쌩"_s,     u"씁쓸"_s,     u"아늑"_s,
        u"아득"_s,     u"아련"_s,     u"아리송"_s,   u"아찔"_s,     u"악"_s,       u"알록달록"_s,
        u"암울"_s,     u"앙상"_s,     u"앙큼"_s,     u"애매"_s,     u"애매모호"_s, u"애통"_s,
        u"야비"_s,     u"야속"_s,     u"약"_s,       u"얄팍"_s,     u"어눌"_s,     u"어렴풋"_s,
        u"어리바리"_s, u"어리숙"_s,   u"어마무시"_s, u"어마어마"_s, u"어색"_s,     u"어수룩"_s,
        u"어수선"_s,   u"얼룩덜룩"_s, u"얼큰"_s,     u"엄격"_s,     u"연"_s,       u"연약"_s,
        u"영악"_s,     u"예리"_s,     u"예민"_s,     u"오똑"_s,     u"오밀조밀"_s, u"옹졸"_s,
        u"완벽"_s,     u"완전"_s,     u"용감"_s,     u"용맹"_s,     u"우유부단"_s, u"위급"_s,
        u"위대"_s,     u"유명"_s,     u"유식"_s,     u"유쾌"_s,     u"으스스"_s,   u"으시시"_s,
        u"은은"_s,     u"음울"_s,     u"응큼"_s,     u"의아"_s,     u"의젓"_s,     u"인색"_s,
        u"자르르"_s,   u"자신만만"_s, u"적나라"_s,   u"적합"_s,     u"전무후무"_s, u"정당"_s,
        u"정확"_s,     u"조숙"_s,     u"조용"_s,     u"졸렬"_s,     u"졸린듯"_s,   u"중요"_s,
        u"진"_s,       u"지저분"_s,   u"진지"_s,     u"짭짤"_s,     u"찌질"_s,     u"참"_s,
        u"창대"_s,     u"척박"_s,     u"천"_s,       u"청렴"_s,     u"청순가련"_s, u"초라"_s,
        u"촘촘"_s,     u"추"_s,       u"충분"_s,     u"친"_s,       u"치밀"_s,     u"치사"_s,
        u"치졸"_s,     u"침착"_s,     u"쾌적"_s,     u"쾌활"_s,     u"퀴퀴"_s,     u"큼지막"_s,
        u"탱탱"_s,     u"토실토실"_s, u"통쾌"_s,     u"통통"_s,     u"투명"_s,     u"튼실"_s,
        u"팔팔"_s,     u"편안"_s,     u"평평"_s,     u"포근"_s,     u"포동포동"_s, u"포악"_s,
        u"폭신"_s,     u"푸근"_s,     u"푸르스름"_s, u"푸석푸석"_s, u"피곤"_s,     u"피로"_s,
        u"해괴"_s,     u"행복"_s,     u"허망"_s,     u"허무"_s,     u"허술"_s,     u"현명"_s,
        u"홀가분"_s,   u"화끈"_s,     u"확실"_s,     u"후"_s,       u"후끈"_s,     u"훌륭"_s,
        u"흉악"_s,     u"흔"_s,       u"흐릿"_s,     u"희귀"_s,
    };
    return list;
}

// Animals, plants, fruits and foods.
const QStringList& nouns() {
    using namespace Qt::Literals::StringLiterals;
    static const QStringList list{
        u"감"_s,       u"가오리"_s,   u"가재"_s,     u"가지"_s,     u"갈매기"_s,   u"감귤"_s,
        u"감자"_s,     u"강아지"_s,   u"개구리"_s,   u"개나리"_s,   u"개미"_s,     u"개미핥기"_s,
        u"개불"_s,     u"거미"_s,     u"거북이"_s,   u"거위"_s,     u"고구마"_s,   u"고등어"_s,
        u"고라니"_s,   u"고래"_s,     u"고래상어"_s, u"고사리"_s,   u"고슴도치"_s, u"고양이"_s,
        u"곰치"_s,     u"곰팡이"_s,   u"공룡"_s,     u"광어"_s,     u"국화"_s,     u"굴"_s,
        u"귀리"_s,     u"귤"_s,       u"금붕어"_s,   u"기러기"_s,   u"기린"_s,     u"까마귀"_s,
        u"깻잎"_s,     u"꽃게"_s,     u"꾀꼬리"_s,   u"꿀벌"_s,     u"나무늘보"_s, u"나방"_s,
        u"나비"_s,     u"낙지"_s,     u"날치"_s,     u"너구리"_s,   u"넙치"_s,     u"노루"_s,
        u"늑대"_s,     u"다람쥐"_s,   u"다시마"_s,   u"단풍나무"_s, u"단호박"_s,   u"달래"_s,
        u"달팽이"_s,   u"당근"_s,     u"당나귀"_s,   u"대추"_s,     u"대파"_s,     u"데이지"_s,
        u"도롱뇽"_s,   u"도마뱀"_s,   u"독수리"_s,   u"돌고래"_s,   u"돼지"_s,     u"두꺼비"_s,
        u"두더지"_s,   u"두룹"_s,     u"두루미"_s,   u"두리안"_s,   u"들깨"_s,     u"들풀"_s,
        u"딱따구리"_s, u"딸기"_s,     u"땅콩"_s,     u"라임"_s,     u"레몬"_s,     u"마늘"_s,
        u"말미잘"_s,   u"망고"_s,     u"망둥어"_s,   u"매화"_s,     u"맷돼지"_s,   u"맹꽁이"_s,
        u"머스캣"_s,   u"멍게"_s,     u"메기"_s,     u"메뚜기"_s,   u"메추리"_s,   u"멜론"_s,
        u"모과"_s,     u"모기"_s,     u"목련"_s,     u"무궁화"_s,   u"무화과"_s,   u"문어"_s,
        u"물개"_s,     u"물망초"_s,   u"뮬리"_s,     u"미나리"_s,   u"미어캣"_s,   u"미역"_s,
        u"밍크"_s,     u"바나나"_s,   u"바다표범"_s, u"바오밥"_s,   u"바지락"_s,   u"박쥐"_s,
        u"반달곰"_s,   u"밤송이"_s,   u"방울꽃"_s,   u"배"_s,       u"배추"_s,     u"백합"_s,
        u"뱀"_s,       u"버드나무"_s, u"버팔로"_s,   u"범고래"_s,   u"벚꽃"_s,     u"벼"_s,
        u"벼멸구"_s,   u"병아리"_s,   u"보리"_s,     u"복숭아"_s,   u"복어"_s,     u"봉숭아"_s,
        u"부엉이"_s,   u"부추"_s,     u"북극곰"_s,   u"불가사리"_s, u"비단뱀"_s,   u"비둘기"_s,
        u"비버"_s,     u"빠가사리"_s, u"뻐꾸기"_s,   u"뽕나무"_s,   u"사과"_s,     u"사막여우"_s,
        u"사슴"_s,     u"사자"_s,     u"산딸기"_s,   u"산양"_s,     u"산호초"_s,   u"살모사"_s,
        u"살쾡이"_s,   u"삽살개"_s,   u"상어"_s,     u"상추"_s,     u"새우"_s,     u"생쥐"_s,
        u"석류"_s,     u"선인장"_s,   u"소나무"_s,   u"소라"_s,     u"수국"_s,     u"수달"_s,
        u"수박"_s,     u"스컹크"_s,   u"시금치"_s,   u"쏘가리"_s,   u"아몬드"_s,   u"아보카도"_s,
        u"아카시아"_s, u"악어"_s,     u"알로에"_s,   u"애호박"_s,   u"앵무새"_s,   u"야자나무"_s,
        u"양"_s,       u"양파"_s,     u"억새풀"_s,   u"얼룩말"_s,   u"여우"_s,     u"연꽃"_s,
        u"염소"_s,     u"오동나무"_s, u"오랑우탄"_s, u"오렌지"_s,   u"오리"_s,     u"오이"_s,
        u"오징어"_s,   u"올리브"_s,   u"올빼미"_s,   u"완두콩"_s,   u"용"_s,       u"원숭이"_s,
        u"원앙"_s,     u"유니콘"_s,   u"유자"_s,     u"유채꽃"_s,   u"율무"_s,     u"이구아나"_s,
        u"이끼"_s,     u"임연수"_s,   u"임팔라"_s,   u"잉어"_s,     u"자라"_s,     u"자몽"_s,
        u"잠자리"_s,   u"장미"_s,     u"장어"_s,     u"전갈"_s,     u"제비"_s,     u"족제비"_s,
        u"진달래"_s,   u"진돗개"_s,   u"질경이"_s,   u"쭈꾸미"_s,   u"참나무"_s,   u"참치"_s,
        u"철갑상어"_s, u"철쭉"_s,     u"청새치"_s,   u"청설모"_s,   u"청포도"_s,   u"치와와"_s,
        u"치타"_s,     u"침팬지"_s,   u"카멜레온"_s, u"캥거루"_s,   u"코브라"_s,   u"코뿔소"_s,
        u"코알라"_s,   u"코코넛"_s,   u"타조"_s,     u"토끼"_s,     u"토마토"_s,   u"파랑새"_s,
        u"파리"_s,     u"파리지옥"_s, u"파인애플"_s, u"파파야"_s,   u"판다"_s,     u"펠리컨"_s,
        u"펭귄"_s,     u"편백나무"_s, u"포도"_s,     u"표범"_s,     u"풀"_s,       u"푸들"_s,
        u"프리지아"_s, u"하루살이"_s, u"하마"_s,     u"하이에나"_s, u"한라봉"_s,   u"해달"_s,
        u"해바라기"_s, u"해삼"_s,     u"해파리"_s,   u"햄스터"_s,   u"호두"_s,     u"호랑이"_s,
        u"호박"_s,     u"홍어"_s,     u"황소"_s,     u"히아신스"_s,
    };
    return list;
}

const QStringList& firstAdjSuffixes() {
    using namespace Qt::Literals::StringLiterals;
    static const QStringList list{u"하고"_s, u"하지만"_s, u"한데"_s, u"해도"_s, u"해서"_s};
    return list;
}

const QStringList& secondAdjSuffixes() {
    using namespace Qt::Literals::StringLiterals;
    static const QStringList list{u"한"_s, u"할 수밖에 없는"_s, u"하긴 한"_s, u"하다는"_s, u"할"_s};
    return list;
}

namespace random_word_kor {

QString getRandElem(const QStringList& list) {
    if (list.isEmpty()) return QString();
    return list.at(static_cast<qsizetype>(
        QRandomGenerator::global()->bounded(static_cast<quint32>(list.size()))));
}

}  // namespace random_word_kor
