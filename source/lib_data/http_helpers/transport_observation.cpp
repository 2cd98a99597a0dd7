#include "lib_data/http_helpers/transport_observation.h"

#include <cmath>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/net_errors.h"

namespace korv {

QString connectionLabel(TransportConnection connection) {
    switch (connection) {
        case TransportConnection::fresh: return QStringLiteral("새연결");
        case TransportConnection::connecting: return QStringLiteral("연결수립중");
        case TransportConnection::reused: return QStringLiteral("재사용");
        case TransportConnection::queued: return QStringLiteral("대기중");
        case TransportConnection::unknown: return QStringLiteral("?");
    }
    return QStringLiteral("?");
}

QString sizeLabel(qint64 bytes) {
    if (bytes <= 1023) return QString::number(bytes) + QLatin1Char('B');
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
}

QString exchangeLogLine(const TransportObservation& o, const std::optional<QString>& failureKind) {
    QString line = QStringLiteral("요청 ") + o.route;
    line += QStringLiteral(" ↑") + sizeLabel(o.sentBytes);
    line += QStringLiteral(" ↓") + (o.receivedBytes ? sizeLabel(*o.receivedBytes) : QStringLiteral("?"));
    line += QLatin1Char(' ') + QString::number(o.elapsedMs) + QStringLiteral("ms 연결=") + connectionLabel(o.connection);
    line += QLatin1Char(' ') + QString::number(o.statusCode);
    if (failureKind) line += QLatin1Char('(') + *failureKind + QLatin1Char(')');
    if (o.staleReplayed) line += QStringLiteral(" · 묵은연결 재전송 1회");
    if (o.queueWaitMs - o.setupWaitMs >= 1) {
        line += QStringLiteral(" · 자리대기 ") + QString::number(o.queueWaitMs - o.setupWaitMs) + QStringLiteral("ms");
    }
    if (o.setupWaitMs >= 1) line += QStringLiteral(" · 수립대기 ") + QString::number(o.setupWaitMs) + QStringLiteral("ms");
    if (o.noNetwork) line += QStringLiteral(" · 망없음");
    if (o.migrated) line += QStringLiteral(" · 수립 버리고 쉬는 연결로 옮김");
    if (o.partialBody) line += QStringLiteral(" · 일부 수신");
    if (o.progressReadBytes) {
        line += QStringLiteral(" · 진행기반 수신");
        if (o.progressReadStop == ProgressReadStop::stall) line += QStringLiteral(" 멈춤(무수신 포기)");
        if (o.progressReadStop == ProgressReadStop::deadline) line += QStringLiteral(" 먼 상한 포기");
        line += QLatin1Char(' ') + sizeLabel(*o.progressReadBytes) + QLatin1Char('/') +
                QString::number(std::llround(static_cast<double>(o.elapsedMs) / 1000.0)) + QLatin1Char('s');
    }
    return line;
}

OverlayReport overlayReportFor(const QString& fullUrl, const QByteArray& method) {
    const QString u = fullUrl.toLower();
    auto has = [&](const char* s) { return u.contains(QLatin1String(s)); };
    auto loc = [](const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); };
    if (has("/api/board/") && has("/articles/")) {
        const DataCategory c = DataCategory::articleBody;
        if (has("/metadata")) return {QStringLiteral("게시글 메타데이터"), c};
        if (has("/like")) return {method == "POST" ? QStringLiteral("좋아요 추가") : QStringLiteral("좋아요 취소"), c};
        if (has("/bookmark")) return {method == "POST" ? QStringLiteral("북마크 추가") : QStringLiteral("북마크 취소"), c};
        if (has("/pin")) return {loc("board_edit_pin_label"), c};
        if (has("/view")) return {QStringLiteral("조회수 증가"), c};
        if (method == "GET") return {QStringLiteral("게시글 조회"), c};
        if (method == "POST") return {QStringLiteral("게시글 생성"), c};
        if (method == "PUT") return {loc("board_edit_modify_title"), c};
        if (method == "DELETE") return {loc("board_article_delete_title"), c};
        return {QStringLiteral("게시글 API"), c};
    }
    if (has("/api/board/")) {
        if (has("/articles")) return {QStringLiteral("게시글 목록"), DataCategory::articleList};
        if (has("/event-summary")) return {QStringLiteral("이벤트 서머리"), DataCategory::sync};
        if (has("/boards")) {
            const DataCategory c = DataCategory::boardMetadata;
            if (method == "GET") return {loc("board_group_drawer_title"), c};
            if (method == "POST") return {QStringLiteral("게시판 생성"), c};
            if (method == "PUT") return {loc("board_edit_title"), c};
            if (method == "DELETE") return {loc("board_delete_title"), c};
            return {QStringLiteral("게시판 API"), c};
        }
        if (has("/upload")) return {QStringLiteral("파일 업로드"), DataCategory::fileUpload};
        return {QStringLiteral("게시판 API"), DataCategory::other};
    }
    if (has("/api/edr/")) {
        if (has("getedr") || has("createedr")) {
            if (has("main")) return {QStringLiteral("EDR 메인"), DataCategory::edr};
            if (has("activity")) return {QStringLiteral("EDR 활동"), DataCategory::edr};
            if (has("section")) return {QStringLiteral("EDR 섹션"), DataCategory::edr};
            if (has("tab")) return {QStringLiteral("EDR 탭"), DataCategory::edr};
        }
        return {QStringLiteral("EDR API"), DataCategory::edr};
    }
    if (has("/pdfextract") || has("/pdfpagestoimages")) return {QStringLiteral("PDF 처리"), DataCategory::pdf};
    if (has("getchatschedule")) return {QStringLiteral("채팅 스케줄"), DataCategory::schedule};
    if (has("chat") || has("article")) {
        const DataCategory c = DataCategory::chat;
        if (has("getchat")) return {QStringLiteral("채팅 조회"), c};
        if (has("setchat")) return {QStringLiteral("채팅 전송"), c};
        if (has("editchat")) return {QStringLiteral("채팅 수정"), c};
        if (has("deletechat")) return {QStringLiteral("채팅 삭제"), c};
        return {QStringLiteral("채팅 API"), c};
    }
    if (has("box")) {
        const DataCategory c = DataCategory::box;
        if (has("getbox") || has("getpublicbox")) return {QStringLiteral("박스 조회"), c};
        if (has("savebox") || has("updatebox")) return {QStringLiteral("박스 저장"), c};
        if (has("setdbox")) return {QStringLiteral("박스 응답"), c};
        return {QStringLiteral("박스 API"), c};
    }
    if (has("emotion")) {
        const DataCategory c = DataCategory::emotion;
        if (has("getemotion")) return {QStringLiteral("감정 조회"), c};
        if (has("setemotion")) return {QStringLiteral("감정 전송"), c};
        return {QStringLiteral("감정 API"), c};
    }
    if (has("schedule")) {
        if (has("getschedule")) return {QStringLiteral("스케줄 조회"), DataCategory::schedule};
        return {QStringLiteral("스케줄 API"), DataCategory::schedule};
    }
    return {QString::fromLatin1(method), DataCategory::other};
}

// ---------------------------------------------------------------------------
// Progress throttle

std::shared_ptr<BodyProgressThrottle> BodyProgressThrottle::create(Callback onProgress, std::optional<qint64> total,
                                                                   Micros interval) {
    auto t = std::shared_ptr<BodyProgressThrottle>(new BodyProgressThrottle());
    t->_onProgress = std::move(onProgress);
    t->_total = total;
    t->_interval = interval;
    return t;
}

BodyProgressThrottle::~BodyProgressThrottle() {
    if (_timer) Clock::instance().cancel(_timer);
}

void BodyProgressThrottle::bytes(qint64 count) {
    if (_cancelled) return;
    _bytes = count;
    if (_timer) return;
    report();
    std::weak_ptr<BodyProgressThrottle> weak = shared_from_this();
    _timer = Clock::instance().schedule(_interval, nullptr, [weak] {
        if (auto t = weak.lock()) t->tick();
    });
}

void BodyProgressThrottle::tick() {
    _timer = 0;
    if (_cancelled) return;
    if (_bytes == _lastEmitted) return;  // quiet: the next bytes() reports at once
    report();
    std::weak_ptr<BodyProgressThrottle> weak = shared_from_this();
    _timer = Clock::instance().schedule(_interval, nullptr, [weak] {
        if (auto t = weak.lock()) t->tick();
    });
}

void BodyProgressThrottle::report() {
    _lastEmitted = _bytes;
    try {
        if (_onProgress) _onProgress(_bytes, _total);
    } catch (...) {
        // A listener's failure must not end the body read it watches.
        qaivDebugBUDGET(QStringLiteral("본문 진행 알림 실패(무시): ") + errorText(std::current_exception()));
    }
}

void BodyProgressThrottle::finish(qint64 count) {
    if (_cancelled) return;
    _bytes = count;
    report();
    cancel();
}

void BodyProgressThrottle::cancel() {
    _cancelled = true;
    if (_timer) {
        Clock::instance().cancel(_timer);
        _timer = 0;
    }
}

}  // namespace korv
