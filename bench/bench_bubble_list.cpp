// Laying out and painting 10,000 mixed chat bubbles: a window of 300 rows
// slides over them (as the chat screen pages its pool in and out) and each
// window is scrolled through the bubble list view, painting every step. The
// baseline is the same windows as plain text rows in a default QListView, in
// the same iteration. "bubbles_vs_text_rows" is the bubbles' time over the
// text rows'.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QStringListModel>

#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/bubble_list_view.h"
#include "list_scroll.h"

using namespace bubbles;

namespace {

constexpr int kBubbles = 10000;
constexpr int kWindow = 300;

std::vector<BubbleRecord> mixedBubbles() {
    std::vector<BubbleRecord> out;
    out.reserve(kBubbles);
    const korv::TimePoint start(std::chrono::seconds(1709600000));
    for (int i = 0; i < kBubbles; ++i) {
        ChatBubbleData d;
        d.msgcode = QStringLiteral("M%1").arg(i);
        d.usercode = QStringLiteral("u%1").arg(i % 7);
        d.userName = QStringLiteral("학부모 %1").arg(i % 7);
        d.isMine = i % 3 == 0;
        d.msgVersion = 1;
        d.time = start + std::chrono::minutes(i * 7);
        if (i > 0) d.previousTime = start + std::chrono::minutes((i - 1) * 7);
        d.timeLabel = i % 4 == 1 ? QStringLiteral("pass") : QStringLiteral("오후 %1:%2").arg(1 + i % 12).arg(i % 60);
        d.isSameUserAsPrevious = i % 5 != 0;
        d.unreadCount = i % 9;
        d.text = QStringLiteral("내일 현장체험학습 준비물 %1번 챙겨 오세요. Please bring item %1.").arg(i);
        switch (i % 12) {
        case 1:
            d.text = d.text.repeated(6);
            break;
        case 2:
            d.reply = ReplyData{QStringLiteral("M%1").arg(i - 1), QStringLiteral("선생님"), QStringLiteral("앞 메시지 미리보기")};
            break;
        case 3: {
            LinkItem item;
            item.url = QStringLiteral("https://www.school.kr/notice/%1").arg(i);
            item.title = QStringLiteral("가정통신문 %1").arg(i);
            item.description = QStringLiteral("준비물과 집합 장소를 확인해 주세요.");
            d.linkPreview = LinkPreviewData{{item}};
            break;
        }
        case 4:
            d.isEdited = true;
            d.piiScore = 80;
            break;
        case 5:
            d.text = QStringLiteral("😀👍");
            break;
        case 6:
            d.bundlePos = BubbleBundlePos::first;
            break;
        case 7:
            d.bundlePos = BubbleBundlePos::middle;
            break;
        case 8:
            d.bundlePos = BubbleBundlePos::last;
            break;
        case 9:
            d.type = MessageType::system;
            d.text = QStringLiteral("학부모 %1 님이 들어왔습니다.").arg(i);
            break;
        case 10:
            d.text = QStringList(24, QStringLiteral("긴 안내 %1").arg(i)).join(QLatin1Char('\n'));
            break;
        default:
            break;
        }
        out.push_back(std::make_shared<const ChatBubbleData>(std::move(d)));
    }
    return out;
}

void BM_ScrollBubblesVsTextRows(benchmark::State& state) {
    const std::vector<BubbleRecord> bubbles = mixedBubbles();
    QStringList texts;
    for (const auto& record : bubbles) texts << record->text;

    BubbleListModel bubbleModel;
    BubbleListView bubbleView;
    bubbleView.setBubbleModel(&bubbleModel);
    bubbleView.resize(420, 800);
    bubbleView.show();

    QStringListModel textModel;
    QListView textView;
    textView.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    textView.setModel(&textModel);
    textView.resize(420, 800);
    textView.show();

    QImage frame(bubbleView.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double bubbleTotal = 0, textTotal = 0;
    for (auto _ : state) {
        bubbleView.bubbleDelegate()->invalidateAll();  // every iteration lays out from scratch
        QElapsedTimer clock;
        clock.start();
        for (int first = 0; first < kBubbles; first += kWindow) {
            const auto last = bubbles.begin() + std::min(kBubbles, first + kWindow);
            bubbleModel.setRecords(std::vector<BubbleRecord>(bubbles.begin() + first, last));
            bubbleView.doItemsLayout();
            paintWhileScrolling(bubbleView, frame);
        }
        bubbleTotal += clock.nsecsElapsed() / 1e9;
        clock.restart();
        for (int first = 0; first < kBubbles; first += kWindow) {
            textModel.setStringList(texts.mid(first, kWindow));
            textView.doItemsLayout();
            paintWhileScrolling(textView, frame);
        }
        textTotal += clock.nsecsElapsed() / 1e9;
    }
    state.counters["bubbles_s"] = benchmark::Counter(bubbleTotal / state.iterations());
    state.counters["text_rows_s"] = benchmark::Counter(textTotal / state.iterations());
    state.counters["bubbles_vs_text_rows"] = benchmark::Counter(textTotal > 0 ? bubbleTotal / textTotal : 0);
}
BENCHMARK(BM_ScrollBubblesVsTextRows)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
