#include "models/pii_backfill.h"

#include "common/debug_log.h"
#include "common/korv_wait.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/deferred_chunks.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/startup_release_gate.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/models_p.h"
#include "services/pii_masking/pii_context_detector.h"

namespace {

bool g_coldStartScheduled = false;

// Set once the messages an early build stamped current with score 0 (its
// detector found nothing, ever) have been scored again; their version stays.
const QString kRescoredMarker = QStringLiteral("pii_placeholder_rescored_v7");

bool stampedByPlaceholder(const ChatMessage& m) {
    return m.piiVersion == ChatMessage::kCurrentPiiVersion && m.piiScore == 0 && !m.isProtected;
}

using models_detail::log;

QCoro::Task<void> waitWhileRoomScan(QString line) {
    while (PiiContextDetector::instance().isScanningEntireRoom()) {
        log(line);
        co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(1000));
    }
}

// Completes when the gate is released or after the limit, whichever is first.
QCoro::Task<void> gateWithLimit(korv::SignalPtr gate, korv::Micros limit) {
    // Awaited as a statement: g++ 12 mishandles a co_await inside an if condition.
    const bool timedOut = co_await korv::waitForSignalUpTo(gate, limit);
    if (timedOut) {
        log(QStringLiteral("[PII_BACKFILL] 화면 해제 신호 대기 상한(2분) — 그대로 시작"));
    } else if (gate->hasError()) {
        std::rethrow_exception(std::get<2>(gate->result()));
    }
}

QCoro::Task<void> coldStartRun(korv::SignalPtr pending) {
    co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(5000));
    try {
        korv::SignalPtr gate;
        if (pending) {
            gate = korv::Signal::create();
            auto limited = korv::startDetached(
                [](korv::SignalPtr p) -> QCoro::Task<korv::Unit> {
                    co_await gateWithLimit(p, std::chrono::seconds(120));
                    co_return korv::Unit{};
                }(pending));
            limited->onComplete([gate](const korv::Completer<korv::Unit>::Result& r) {
                if (r.index() == 2) {
                    gate->fail(std::get<2>(r));
                } else {
                    gate->complete(korv::Unit{});
                }
            });
        }
        co_await _piiBackfillCore([] { return KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list(); },
                                  QStringLiteral("cold-start"), gate, std::chrono::milliseconds(8),
                                  [] { g_coldStartScheduled = false; });
    } catch (const std::exception& e) {
        log(QStringLiteral("[PII_BACKFILL] 콜드스타트 재검사 실패(무시 — 다음 시동에 다시 대상): ") +
            QString::fromUtf8(e.what()));
    }
    g_coldStartScheduled = false;
}

}  // namespace

StartupReleaseGate& coldStartUiReleaseGate() {
    static StartupReleaseGate gate;
    return gate;
}

QCoro::Task<void> _piiBackfillCore(std::function<QList<ChatMessagePtr>()> source, QString tag,
                                   korv::SignalPtr startGate, std::optional<korv::Micros> sliceBudget,
                                   std::function<void()> onCollected) {
    // Captured when the messages are collected: a logout or another account
    // (a new user or a new local-data epoch) stops the run before it writes.
    auto user = std::make_shared<QString>();
    auto epoch = std::make_shared<qint64>(0);
    auto rescore = std::make_shared<bool>(false);

    DeferredChunkHooks<ChatMessagePtr> h;
    if (startGate) h.startGate = [startGate]() -> QCoro::Task<void> { co_await startGate->wait(); };
    h.onGateError = [](const QString& e) { log(QStringLiteral("[PII_BACKFILL] 시작 신호 오류 — 그대로 진행: ") + e); };
    h.load = [=]() -> QCoro::Task<QList<ChatMessagePtr>> {
        if (onCollected) onCollected();
        co_await waitWhileRoomScan(QStringLiteral("[PII_BACKFILL] scanEntireRoom 진행 중 — 1초 대기"));
        *user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
        *epoch = localDataEpoch();
        *rescore = !getKorvPreferBool(kRescoredMarker, QStringLiteral("0"), *user, false);
        QList<ChatMessagePtr> need;
        for (const ChatMessagePtr& m : source()) {
            if (*rescore && stampedByPlaceholder(*m)) m->piiVersion.reset();
            if (m->piiVersion != ChatMessage::kCurrentPiiVersion) need << m;
        }
        QString line = QStringLiteral("[PII_BACKFILL] needChecks:") + QString::number(need.size()) +
                       QStringLiteral("건 (v") + QString::number(ChatMessage::kCurrentPiiVersion) + QLatin1Char(')');
        if (!tag.isEmpty()) line += QStringLiteral(" [") + tag + QLatin1Char(']');
        log(line);
        if (!need.isEmpty()) log(QStringLiteral("[PII_BACKFILL] ") + QString::number(need.size()) + QStringLiteral("건 검사 시작"));
        co_return need;
    };
    h.progress = [](qsizetype index, qsizetype total) -> QCoro::Task<void> {
        co_await waitWhileRoomScan(QStringLiteral("[PII_BACKFILL] scanEntireRoom 시작 — 1초 대기 (") +
                                   QString::number(index) + QLatin1Char('/') + QString::number(total) +
                                   QLatin1Char(')'));
    };
    h.keepGoing = [=] {
        return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode == *user && localDataEpoch() == *epoch;
    };
    h.process = [](ChatMessagePtr& m) { m->checkPii(); };
    h.flush = [](QList<ChatMessagePtr> batch) -> QCoro::Task<void> {
        co_await recordMessege(std::move(batch), QStringLiteral("pii_backfill"));
    };
    h.yield = []() -> QCoro::Task<void> { co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(16)); };
    h.sliceBudget = sliceBudget;

    const auto keepGoing = h.keepGoing;
    const qsizetype processed = co_await runDeferredChunks(std::move(h));
    if (*rescore && !user->isEmpty() && keepGoing()) {
        // Marked only after a full run; an interrupted one starts over next time.
        try {
            co_await setKorvPreferBool(kRescoredMarker, QStringLiteral("0"), *user, true);
        } catch (const std::exception& e) {
            log(QStringLiteral("[PII_BACKFILL] 재검사 표시 저장 실패(다음 시동에 다시): ") + QString::fromUtf8(e.what()));
        }
    }
    if (processed > 0) {
        log(QStringLiteral("[PII_BACKFILL] 완료: ") + QString::number(processed) + QStringLiteral("건 업데이트"));
        PiiContextDetector::instance().raiseChangeNotifier();
    }
}

QCoro::Task<void> piiBackfillMessages(QList<ChatMessagePtr> messages, QString tag) {
    // Named first: g++ 12 destroys a capturing temporary lambda twice inside co_await.
    std::function<QList<ChatMessagePtr>()> source = [messages] { return messages; };
    co_await _piiBackfillCore(std::move(source), tag);
}

void _scheduleColdStartPiiBackfill() {
    if (g_coldStartScheduled) {
        log(QStringLiteral("[PII_BACKFILL] 이미 예약됨 — 중복 예약 생략 [cold-start]"));
        return;
    }
    g_coldStartScheduled = true;
    korv::runDetached(coldStartRun(coldStartUiReleaseGate().pending()), "pii backfill (cold-start)");
}
