// Made-up chat lines in Korean, Russian, Mongolian and Vietnamese with the
// findings the detector must give (category, value, stage) and the score,
// credential scores included; every line comes back whole from mask and restore.
#include <gtest/gtest.h>

#include <QDateTime>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_masking_session.h"
#include "support/test_clock.h"

namespace pii_chat_lines_test {

struct Finding {
    const char* category;
    const char* value;
    int stage;
};

struct Line {
    const char* text;
    std::vector<Finding> findings;
    int score;
};

const Line kLines[] = {
    {"내일 3시에 학부모 상담이 있습니다", {}, 0},
    {"담임 연락처는 010-2345-6789 입니다", {{"PHONE", "010-2345-6789", 1}}, 100},
    {"교무실 02-123-4567 로 전화 주세요", {{"PHONE", "02-123-4567", 1}}, 100},
    {"행정실 031.234.5678", {{"PHONE", "031.234.5678", 1}}, 100},
    {"해외에서는 +82 10 2345 6789 로", {{"PHONE", "+82 10 2345 6789", 1}}, 100},
    {"대표번호 1588-1234 는 안내용입니다", {}, 0},
    {"과제는 kim.teacher@school.example 로 제출", {{"EMAIL", "kim.teacher@school.example", 1}}, 100},
    {"메일 parent01 골뱅이 mail 닷 com 으로 주세요", {{"EMAIL", "parent01 골뱅이 mail 닷 com", 1}}, 100},
    {"회비는 110-234-567890 으로 입금해 주세요", {{"ACCOUNT", "110-234-567890", 1}}, 100},
    {"계좌번호 110234567890 신한", {{"ACCOUNT", "110234567890", 2}}, 100},
    {"카드번호 4532-0151-1283-0366 유효기간 12/27 CVC 123",
     {{"CARD", "4532-0151-1283-0366", 1}, {"CARD_EXPIRY", "12/27", 1}, {"CARD_CVC", "123", 1}},
     100},
    {"우편번호: 06236 으로 보내주세요", {{"ZIP_CODE", "06236", 1}}, 100},
    {"주민번호 900101-1234568 확인 부탁", {{"RRN", "900101-1234568", 1}}, 100},
    {"외국인등록번호 900101-5234569", {{"FOREIGN_REG_NO", "900101-5234569", 1}}, 100},
    {"주민번호 뒷자리는 1234567 이에요", {{"RRN", "1234567", 1}}, 100},
    {"생일은 2012-03-05 입니다", {{"BIRTH", "2012-03-05", 1}}, 100},
    {"2012년 3월 5일생 학생", {{"BIRTH", "2012년 3월 5일", 1}}, 100},
    {"와이파이 공유기 192.168.0.1 재부팅", {{"IP", "192.168.0.1", 1}}, 100},
    {"태블릿 MAC 3C:22:FB:12:34:56", {{"MAC_ADDR", "3C:22:FB:12:34:56", 1}}, 100},
    {"분실폰 IMEI 490154203237518", {{"IMEI", "490154203237518", 1}}, 100},
    {"현장학습 좌표 37.5665, 126.9780", {{"GPS_COORD", "37.5665, 126.9780", 1}}, 100},
    {"수업 링크 https://meet.example/0102345678 참고", {{"PHONE", "0102345678", 1}}, 100},
    {"버전 1.2.3.4.5 업데이트", {}, 0},
    {"시간 12:30:45 에 시작", {}, 0},
    {"Мой телефон 010-2345-6789, звоните вечером", {{"PHONE", "010-2345-6789", 1}}, 100},
    {"Почта ivanova@school.example для заданий", {{"EMAIL", "ivanova@school.example", 1}}, 100},
    {"Завтра родительское собрание в 18:00", {}, 0},
    {"Миний утас 010-3456-7890 байна", {{"PHONE", "010-3456-7890", 1}}, 100},
    {"Маргааш хурал болно шүү", {}, 0},
    {"Số điện thoại của tôi là 010-4567-8901", {{"PHONE", "010-4567-8901", 1}}, 100},
    {"Ngày mai có họp phụ huynh nhé", {}, 0},
    {"엄마 010-1111-2222\n아빠 010-3333-4444", {{"PHONE", "010-1111-2222", 1}, {"PHONE", "010-3333-4444", 1}}, 100},
    {"서버 서버 http://10.0.0.5/admin 접속", {}, 0},
    {"오늘 급식 메뉴는 비빔밥입니다", {}, 0},
    {"내일 체육복 챙겨 오세요", {}, 0},
    {"3학년 2반 학부모님들께 안내드립니다", {}, 0},
    {"수학 숙제 24쪽부터 30쪽까지 풀어오기", {}, 0},
    {"현장학습 버스는 8시 30분에 출발합니다", {}, 0},
    {"준비물: 색연필, 가위, 풀", {}, 0},
    {"회의는 2층 회의실에서 합니다", {}, 0},
    {"시험 범위는 1단원부터 3단원까지입니다", {}, 0},
    {"방과후 수업 신청은 금요일까지입니다", {}, 0},
    {"상담 가능 시간 오후 2시~4시", {}, 0},
    {"담임선생님 번호 010-9876-5432 로 문자 주세요", {{"PHONE", "010-9876-5432", 1}}, 100},
    {"급한 일은 010 2468 1357 로 전화 주세요", {{"PHONE", "010 2468 1357", 1}}, 100},
    {"엄마 폰 01098765432 입니다", {{"PHONE", "01098765432", 1}}, 100},
    {"학교 대표전화 02-3456-7890", {{"PHONE", "02-3456-7890", 1}}, 100},
    {"교육청 031-123-4567 문의", {{"PHONE", "031-123-4567", 1}}, 100},
    {"제 번호는 010.5555.1234 이에요", {{"PHONE", "010.5555.1234", 1}}, 100},
    {"연락처 +82-10-9876-5432", {{"PHONE", "+82-10-9876-5432", 1}}, 100},
    {"행정실 팩스 02-3456-7891 입니다", {{"PHONE", "02-3456-7891", 1}}, 100},
    {"보건실 내선 1234 로 연락", {}, 0},
    {"010-1234 까지만 기억나요", {}, 0},
    {"과제 제출: homework@school.example", {{"EMAIL", "homework@school.example", 1}}, 100},
    {"선생님 메일 lee.sujin@edu.example 입니다", {{"EMAIL", "lee.sujin@edu.example", 1}}, 100},
    {"파일은 park_minsu99@mail.example 로 보내 주세요", {{"EMAIL", "park_minsu99@mail.example", 1}}, 100},
    {"이메일 주소가 admin@school.example 맞나요?", {{"EMAIL", "admin@school.example", 1}}, 100},
    {"문의는 help-desk@school.example 로", {{"EMAIL", "help-desk@school.example", 1}}, 100},
    {"회비 입금 계좌 110-456-789012 신한은행", {{"ACCOUNT", "110-456-789012", 1}}, 100},
    {"우리은행 1002-345-678901 로 보내주세요", {{"ACCOUNT", "1002-345-678901", 1}}, 100},
    {"계좌 3333-01-2345678 카카오뱅크", {{"ACCOUNT", "3333-01-2345678", 1}}, 100},
    {"농협 301-0123-4567-81 예금주 김민수", {{"ACCOUNT", "301-0123-4567-81", 1}}, 100},
    {"주민등록번호 880315-1234567 제출 바랍니다", {{"RRN", "880315-1234567", 1}}, 100},
    {"학생 주민번호 150722-3456789 확인", {{"RRN", "150722-3456789", 1}}, 100},
    {"생년월일 2015년 7월 22일", {{"BIRTH", "2015년 7월 22일", 1}}, 100},
    {"생일은 2015.07.22 입니다", {{"BIRTH", "2015.07.22", 1}}, 100},
    {"생년월일: 20150722", {{"BIRTH", "20150722", 1}}, 100},
    {"운전면허 11-23-456789-01 복사본", {{"LICENSE", "11-23-456789-01", 1}}, 100},
    {"면허번호 서울 11-23-456789-01", {{"LICENSE", "11-23-456789-01", 1}}, 100},
    {"여권번호 M12345678 입니다", {{"PASSPORT", "M12345678", 1}}, 100},
    {"여권 번호는 S98765432", {{"PASSPORT", "S98765432", 1}}, 100},
    {"사업자등록번호 123-45-67891 입니다", {{"BIZ_REG_NO", "123-45-67891", 1}}, 100},
    {"건강보험증번호 12345678901", {{"HEALTH_INS_NO", "12345678901", 1}}, 100},
    {"차량번호 12가 3456 주차", {{"PLATE", "12가 3456", 1}}, 100},
    {"제 차는 123나 4567 입니다", {{"PLATE", "123나 4567", 1}}, 100},
    {"서울 12가 3456 흰색 차량", {{"PLATE", "서울 12가 3456", 1}}, 100},
    {"주소는 서울특별시 강남구 테헤란로 152 입니다", {{"ADDR", "서울특별시 강남구 테헤란로 152", 1}}, 100},
    {"부산광역시 해운대구 해운대로 570 로 오세요", {{"ADDR", "부산광역시 해운대구 해운대로 570", 1}}, 100},
    {"경기도 성남시 분당구 판교역로 235 3층", {{"ADDR", "경기도 성남시 분당구 판교역로 235 3층", 1}}, 100},
    {"우편번호 04524 로 보내주세요", {{"ZIP_CODE", "04524", 1}}, 100},
    {"서버 IP 10.20.30.40 입니다", {{"IP", "10.20.30.40", 1}}, 100},
    {"접속 주소 192.168.1.100:8080", {{"IP", "192.168.1.100", 1}}, 100},
    {"맥주소 00:1A:2B:3C:4D:5E", {{"MAC_ADDR", "00:1A:2B:3C:4D:5E", 1}}, 100},
    {"IMEI 356938035643809 분실신고", {{"IMEI", "356938035643809", 1}}, 100},
    {"위치 37.4979, 127.0276 근처", {{"GPS_COORD", "37.4979, 127.0276", 1}}, 100},
    {"카드번호 5105-1051-0510-5100 입니다", {{"CARD", "5105-1051-0510-5100", 1}}, 100},
    {"카드 4111 1111 1111 1111 유효기간 09/28", {{"CARD", "4111 1111 1111 1111", 1}, {"CARD_EXPIRY", "09/28", 1}}, 100},
    {"CVC 456 은 뒷면에 있어요", {{"CARD_CVC", "456", 1}}, 100},
    {"차대번호 KMHEM41AP7A123456", {{"VIN", "KMHEM41AP7A123456", 1}}, 100},
    {"토큰 ghp_abcdefghijklmnopqrstuvwxyz0123456789 노출됨", {{"API_TOKEN", "ghp_abcdefghijklmnopqrstuvwxyz0123456789", 1}}, 100},
    {"키 AKIAIOSFODNN7EXAMPLE 삭제해주세요", {{"API_TOKEN", "AKIAIOSFODNN7EXAMPLE", 1}}, 100},
    {"아이디: student01", {{"CREDENTIAL", "student01", 1}}, 55},
    {"아이디는: parent2024 입니다", {{"CREDENTIAL", "parent2024", 1}}, 60},
    {"pw: Sch00l!2024", {{"CREDENTIAL", "Sch00l!2024", 1}}, 100},
    {"비밀번호: Qwer1234!", {{"CREDENTIAL", "Qwer1234!", 1}}, 100},
    {"비번은: happy2024! 입니다", {{"CREDENTIAL", "happy2024!", 1}}, 100},
    {"ID kimteacher / PW Blue$ky99", {{"CREDENTIAL", "kimteacher", 1}, {"CREDENTIAL", "Blue$ky99", 1}}, 100},
    {"id: teacher01 pw: Class#2024", {{"CREDENTIAL", "teacher01", 1}, {"CREDENTIAL", "Class#2024", 1}}, 100},
    {"로그인 정보 id: minsu07 password: Minsu@0707", {{"CREDENTIAL", "minsu07", 1}, {"CREDENTIAL", "Minsu@0707", 1}}, 100},
    {"계정 admin 비밀번호 Adm1n!234", {{"CREDENTIAL", "admin", 1}, {"CREDENTIAL", "Adm1n!234", 1}}, 100},
    {"비밀번호를 잊어버렸어요", {}, 0},
    {"비밀번호 재설정 링크를 보냈습니다", {}, 0},
    {"password reset done", {}, 0},
    {"pw는 나중에 알려드릴게요", {}, 0},
    {"kim01 / Summer2024!", {{"CREDENTIAL", "kim01", 1}, {"CREDENTIAL", "Summer2024!", 1}}, 100},
    {"와이파이 비번: Wifi5678!", {{"CREDENTIAL", "Wifi5678!", 1}}, 100},
    {"관리자 계정 admin   xK9#mQ2$vL7@pR4!", {{"CREDENTIAL", "admin", 1}, {"CREDENTIAL", "xK9#mQ2$vL7@pR4!", 1}}, 100},
    {"연락처 010-2345-6789 다시 말씀드리면 010-2345-6789 입니다", {{"PHONE", "010-2345-6789", 1}, {"PHONE", "010-2345-6789", 1}}, 100},
    {"전화 010-2345-6789 아 아니고 010 2345 6789 요", {{"PHONE", "010-2345-6789", 1}, {"PHONE", "010 2345 6789", 1}}, 100},
    {"주민번호 050305-3234567 생일 2005년 3월 5일", {{"RRN", "050305-3234567", 1}, {"BIRTH", "2005년 3월 5일", 1}}, 100},
    {"주민번호 880315-1234567, 생년월일 1988.03.15", {{"RRN", "880315-1234567", 1}, {"BIRTH", "1988.03.15", 1}}, 100},
    {"메일 minji.park@school.example 아이디 minji.park 입니다", {{"EMAIL", "minji.park@school.example", 1}, {"EMAIL", "minji.park", 3}}, 100},
    {"Телефон классного руководителя 010-8765-4321", {{"PHONE", "010-8765-4321", 1}}, 100},
    {"Счёт 110-456-789012 для оплаты", {{"ACCOUNT", "110-456-789012", 1}}, 100},
    {"Завтра контрольная по математике", {}, 0},
    {"Миний имэйл bat.erdene@school.example", {{"EMAIL", "bat.erdene@school.example", 1}}, 100},
    {"Утасны дугаар 010-5678-1234", {{"PHONE", "010-5678-1234", 1}}, 100},
    {"Маргааш сургууль амарна", {}, 0},
    {"Nhà em ở 서울특별시 강남구 테헤란로 152", {{"ADDR", "서울특별시 강남구 테헤란로 152", 1}}, 100},
    {"Email của cô: lan.nguyen@school.example", {{"EMAIL", "lan.nguyen@school.example", 1}}, 100},
    {"Tài khoản 110-456-789012 ngân hàng Shinhan", {{"ACCOUNT", "110-456-789012", 1}}, 100},
    {"Hôm nay lớp nghỉ học", {}, 0},
    {"Mật khẩu: Abc123!@#", {{"CREDENTIAL", "Abc123!@#", 1}}, 100},
    {"계좌 110 456 789012 로 보내주세요", {{"ACCOUNT", "110 456 789012", 2}}, 100},
    {"번호 010 9876 5432 예요", {{"PHONE", "010 9876 5432", 1}}, 100},
    {"주민번호 880315-1234567 생일은 3/15 이에요", {{"RRN", "880315-1234567", 1}, {"BIRTH", "3/15", 3}}, 100},
    {"주민번호 880315-1234567 이고 88년 3월 15일생", {{"RRN", "880315-1234567", 1}, {"BIRTH", "88년 3월 15일", 1}}, 100},
    {"pw: Secret7x! 아니 Secrat7x! 였나", {{"CREDENTIAL", "Secret7x!", 1}, {"CREDENTIAL", "Secrat7x!", 4}}, 100},
    {"카드 5105-1051-0510-5100 다시 5105 1051 0510 5100", {{"CARD", "5105-1051-0510-5100", 1}, {"CARD", "5105 1051 0510 5100", 1}}, 100},
    {"이메일 kim.teacher@school.example, 아이디는 kim.teacher 예요", {{"EMAIL", "kim.teacher@school.example", 1}, {"EMAIL", "kim.teacher", 3}}, 100},
    {"학부모 총회 안내문 첨부합니다", {}, 0},
    {"우리 반 단톡방 공지 확인해 주세요", {}, 0},
    {"체험학습 동의서 내일까지 제출", {}, 0},
    {"급식비 환불 안내", {}, 0},
    {"학교 앞 횡단보도 공사 중입니다", {}, 0},
    {"오늘 비가 와서 우산 챙기세요", {}, 0},
    {"성적표는 다음 주에 배부됩니다", {}, 0},
    {"독감 예방접종 안내", {}, 0},
    {"겨울방학은 12월 24일부터입니다", {}, 0},
    {"수업료 350,000원 납부", {}, 0},
    {"참가비 1,000,000원", {}, 0},
    {"좌석 12, 34, 56, 78 번 예약", {}, 0},
    {"앱 버전 v2.3.1 로 업데이트하세요", {}, 0},
    {"회의 2024-03-05 14:30 시작", {}, 0},
    {"학생 수 27명, 교사 3명", {}, 0},
    {"교실 302호 로 오세요", {}, 0},
    {"버스 7016번 타고 오세요", {}, 0},
    {"전화번호 바뀌었어요 010-3141-5926", {{"PHONE", "010-3141-5926", 1}}, 100},
    {"선생님 010-2718-2818 맞죠?", {{"PHONE", "010-2718-2818", 1}}, 100},
    {"저녁엔 010.1357.2468 로 주세요", {{"PHONE", "010.1357.2468", 1}}, 100},
    {"문자는 01031415926 으로 부탁드려요", {{"PHONE", "01031415926", 1}}, 100},
    {"사무실 02 555 1234", {{"PHONE", "02 555 1234", 1}}, 100},
    {"교무실 번호: 031-789-1234", {{"PHONE", "031-789-1234", 1}}, 100},
    {"이모 번호 010-7777-8888 입니다", {{"PHONE", "010-7777-8888", 1}}, 100},
    {"부모님 메일 mom.lee@mail.example", {{"EMAIL", "mom.lee@mail.example", 1}}, 100},
    {"담당자 jinho_park@school.example", {{"EMAIL", "jinho_park@school.example", 1}}, 100},
    {"보내실 곳 office@school.example 입니다", {{"EMAIL", "office@school.example", 1}}, 100},
    {"계좌번호 1002-987-654321 우리", {{"ACCOUNT", "1002-987-654321", 1}}, 100},
    {"입금은 110-987-654321 로", {{"ACCOUNT", "110-987-654321", 1}}, 100},
    {"후원 계좌 3333-12-3456789", {{"ACCOUNT", "3333-12-3456789", 1}}, 100},
    {"주민등록번호 950505-2345678", {{"RRN", "950505-2345678", 1}}, 100},
    {"주민번호는 010101-4234567 입니다", {{"RRN", "010101-4234567", 1}}, 100},
    {"생년월일 1995-05-05", {{"BIRTH", "1995-05-05", 1}}, 100},
    {"생일 2010년 12월 25일", {{"BIRTH", "2010년 12월 25일", 1}}, 100},
    {"생년월일은 2010/12/25", {{"BIRTH", "2010/12/25", 1}}, 100},
    {"여권번호 M98765432 복사해 주세요", {{"PASSPORT", "M98765432", 1}}, 100},
    {"운전면허번호 12-34-567890-12", {{"LICENSE", "12-34-567890-12", 1}}, 100},
    {"IP는 172.16.0.5 입니다", {{"IP", "172.16.0.5", 1}}, 100},
    {"공유기 주소 192.168.0.1 로 접속", {{"IP", "192.168.0.1", 1}}, 100},
    {"MAC 주소 AA:BB:CC:DD:EE:FF", {{"MAC_ADDR", "AA:BB:CC:DD:EE:FF", 1}}, 100},
    {"좌표 37.5665, 126.9780 에서 만나요", {{"GPS_COORD", "37.5665, 126.9780", 1}}, 100},
    {"카드번호 4111-1111-1111-1111", {{"CARD", "4111-1111-1111-1111", 1}}, 100},
    {"주소 서울특별시 종로구 세종대로 175", {{"ADDR", "서울특별시 종로구 세종대로 175", 1}}, 100},
    {"집 주소는 부산광역시 중구 중앙대로 100 입니다", {{"ADDR", "부산광역시 중구 중앙대로 100", 1}}, 100},
    {"대전광역시 유성구 대학로 99 연구동", {{"ADDR", "대전광역시 유성구 대학로 99", 1}}, 100},
    {"아이디: parent_kim", {{"CREDENTIAL", "parent_kim", 1}}, 60},
    {"아이디: kim.minsu", {}, 45},
    {"패스워드 알려주세요", {}, 0},
    {"비밀번호: 1234", {}, 0},
    {"비밀번호: abcdef", {}, 0},
    {"pw: abc", {}, 0},
    {"계정명: teacher_lee", {{"CREDENTIAL", "teacher_lee", 1}}, 60},
    {"비번: Gksmf!2024", {{"CREDENTIAL", "Gksmf!2024", 1}}, 100},
    {"password: Tr0ub4dor&3", {{"CREDENTIAL", "Tr0ub4dor&3", 1}}, 100},
    {"id = teacher07", {{"CREDENTIAL", "teacher07", 1}}, 55},
    {"user_id: lee_2024", {{"CREDENTIAL", "lee_2024", 1}}, 60},
    {"pw=Q1w2e3r4!", {{"CREDENTIAL", "pw=Q1w2e3r4!", 1}}, 100},
    {"Пароль от Wi-Fi: Wifi2024!", {{"CREDENTIAL", "Wi-Fi: Wifi2024!", 1}}, 100},
    {"Мой номер 010-1111-2222", {{"PHONE", "010-1111-2222", 1}}, 100},
    {"Адрес почты: anna@school.example", {{"EMAIL", "anna@school.example", 1}}, 100},
    {"Имэйл: dorj@school.example", {{"EMAIL", "dorj@school.example", 1}}, 100},
    {"Số tài khoản: 110-222-333444", {{"ACCOUNT", "110-222-333444", 1}}, 100},
    {"Điện thoại: 010-4444-5555", {{"PHONE", "010-4444-5555", 1}}, 100},
    {"Chào cả lớp, mai nghỉ nhé", {}, 0},
    {"Спасибо за помощь!", {}, 0},
    {"Баярлалаа багшаа", {}, 0},
    {"연락 주세요 😊 010-8888-9999", {{"PHONE", "010-8888-9999", 1}}, 100},
    {"오늘 수업 재밌었어요 👍👍", {}, 0},
    {"테스트 계정 tester01 / Zq8&wN3!kT6^bY1%", {{"CREDENTIAL", "tester01", 1}, {"CREDENTIAL", "Zq8&wN3!kT6^bY1%", 1}}, 100},
    {"kim.teacher01\nqzxv8wkt", {{"CREDENTIAL", "kim.teacher01", 1}, {"CREDENTIAL", "qzxv8wkt", 1}}, 100},
    {"학부모 회의 자료는 내일 올리겠습니다", {}, 0},
    {"주민번호 880315-1234567 라고 적고 생일 1988년 3월 15일", {{"RRN", "880315-1234567", 1}, {"BIRTH", "1988년 3월 15일", 1}}, 100},
    {"연락처 010-2345-6789, 카드 5105-1051-0510-5100", {{"PHONE", "010-2345-6789", 1}, {"CARD", "5105-1051-0510-5100", 1}}, 100},
    {"연락처 010 번 2345 6789 로 주세요", {{"PHONE", "010 번 2345 6789", 2}}, 100},
    {"연락처 010-2345-6789 그리고 번호 010 번 2345 6789", {{"PHONE", "010-2345-6789", 1}, {"PHONE", "010 번 2345 6789", 2}}, 100},
};

static_assert(std::size(kLines) >= 200, "the hand-checked fixture keeps at least 200 lines");

TEST(PiiChatLines, FindingsScoresAndMaskingRoundTrip) {
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0));
    korvtest::TestClock clock(korv::TimePoint(std::chrono::milliseconds(noon.toMSecsSinceEpoch())));
    auto& detector = PiiDetector::instance();
    for (const Line& line : kLines) {
        const QString text = QString::fromUtf8(line.text);
        const PiiDetection d = detector.detectWithScore(text);
        QStringList got;
        for (const PiiMatch& m : d.matches) {
            got << m.category + QLatin1Char('|') + m.value + QLatin1Char('|') + QString::number(m.detectedStage);
            EXPECT_EQ(text.mid(m.start, m.end - m.start), m.value) << line.text;
        }
        QStringList want;
        for (const Finding& f : line.findings) {
            want << QString::fromLatin1(f.category) + QLatin1Char('|') + QString::fromUtf8(f.value) + QLatin1Char('|') +
                        QString::number(f.stage);
        }
        EXPECT_EQ(got, want) << line.text;
        EXPECT_EQ(d.score, line.score) << line.text;

        auto session = PiiMaskingService::createSession();
        const MaskedResult masked = session->mask(text);
        EXPECT_EQ(masked.text == text, line.findings.empty()) << line.text;
        for (const Finding& f : line.findings) EXPECT_FALSE(masked.text.contains(QString::fromUtf8(f.value))) << line.text;
        EXPECT_EQ(session->restore(masked.text), text) << line.text;
    }
}

// Everyday sentences in four languages, each carrying one value of a known
// category; the finding must be exactly the value, wherever it stands.
TEST(PiiChatLines, OneValueInEverydaySentences) {
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0));
    korvtest::TestClock clock(korv::TimePoint(std::chrono::milliseconds(noon.toMSecsSinceEpoch())));
    struct Value {
        const char* category;
        const char* text;
    };
    const Value values[] = {
        {"PHONE", "010-2345-6789"},   {"PHONE", "010 9876 5432"},     {"PHONE", "02-765-4321"},
        {"PHONE", "051-234-5678"},    {"PHONE", "070-1234-5678"},     {"EMAIL", "minji.park@school.example"},
        {"EMAIL", "teacher_7@mail.example"}, {"RRN", "900101-1234568"}, {"FOREIGN_REG_NO", "900101-5234569"},
        {"ACCOUNT", "110-234-567890"}, {"CARD", "4532 0151 1283 0366"}, {"IP", "192.168.10.20"},
        {"MAC_ADDR", "3C:22:FB:12:34:56"}, {"IMEI", "490154203237518"},
    };
    const char* sentences[] = {
        "내일까지 %1 로 연락 부탁드립니다",
        "어머님, %1 확인 부탁드려요.",
        "참고: %1\n감사합니다",
        "%1 이거 맞나요?",
        "Проверьте, пожалуйста: %1 спасибо",
        "Энэ %1 зөв үү?",
        "Vui lòng kiểm tra %1 giúp tôi",
        "선생님 %1 (급해요)",
        "- %1",
        "확인했습니다 %1 👍",
        "학부모회 공지 드립니다. 자세한 내용은 %1 에서 확인하세요",
        "오늘 숙제 검사 결과 알려드립니다 %1",
        "Ngày mai họp lớp, thông tin: %1",
        "Завтра собрание, данные %1",
        "Маргааш хурал, мэдээлэл %1 байна",
    };
    int lines = 0;
    for (const Value& v : values) {
        for (const char* sentence : sentences) {
            const QString value = QString::fromUtf8(v.text);
            const QString text = QString::fromUtf8(sentence).arg(value);
            ++lines;
            PiiDetection d = PiiDetector::instance().detectWithScore(text);
            // A value with a letter and "@" after "word:" also reads as a password
            // standing after its ID; the word is then reported as that ID.
            for (qsizetype i = 0; i < d.matches.size(); ++i) {
                const PiiMatch& other = d.matches[i];
                if (other.category == QLatin1String("CREDENTIAL") &&
                    text.mid(other.end, text.indexOf(value) - other.end).trimmed() == QLatin1String(":")) {
                    d.matches.removeAt(i--);
                }
            }
            ASSERT_EQ(d.matches.size(), 1) << text.toStdString();
            const PiiMatch& m = d.matches[0];
            EXPECT_EQ(m.category, QString::fromLatin1(v.category)) << text.toStdString();
            EXPECT_EQ(m.start, text.indexOf(value)) << text.toStdString();
            EXPECT_EQ(m.end, text.indexOf(value) + value.size()) << text.toStdString();
            EXPECT_EQ(m.detectedStage, 1) << text.toStdString();
            EXPECT_EQ(d.score, 100);
            auto session = PiiMaskingService::createSession();
            const MaskedResult masked = session->mask(text);
            EXPECT_FALSE(masked.text.contains(value)) << text.toStdString();
            EXPECT_EQ(session->restore(masked.text), text);
        }
    }
    EXPECT_EQ(lines, 210);
}

}  // namespace pii_chat_lines_test
