// Scrolling through a list of 2,000 room cards, painting every frame, against
// the same list of plain text rows in the same iteration. The counter
// "cards_vs_text_rows" is the card list's time over the text list's.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>

#include "library_widgets/cards/korv_list_card.h"
#include "list_scroll.h"

using namespace lib_korv_ui;

namespace {

constexpr int kRows = 2000;

QStandardItemModel* cardModel() {
    auto* model = new QStandardItemModel;
    for (int i = 0; i < kRows; ++i) {
        KorvListCardConfig c;
        c.title = QStringLiteral("방 %1 · 3학년 %2반").arg(i).arg(i % 12);
        c.description = QStringLiteral("마지막 메시지 %1: 내일 준비물 챙겨 오세요").arg(i);
        c.updatetime = QStringLiteral("오후 %1:%2").arg(1 + i % 12).arg(i % 60, 2, 10, QLatin1Char('0'));
        c.badge = i % 7 == 0 ? 0 : i % 150;
        c.pined = i % 11 == 0;
        c.mute = i % 13 == 0;
        c.member_count = 3 + i % 40;
        c.roomInfo = KorvListCardRoom{i % 17 == 0 ? QStringLiteral("4") : QStringLiteral("2"), QStringLiteral("2"),
                                      QStringLiteral("room%1").arg(i), std::nullopt, QString()};
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(c), KorvListCardDelegate::kConfigRole);
        model->appendRow(item);
    }
    return model;
}

// Seconds to scroll from top to bottom, painting every step.
double scrollThrough(QListView& view) {
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    paintWhileScrolling(view, frame);
    return clock.nsecsElapsed() / 1e9;
}

void BM_ScrollRoomCardsVsTextRows(benchmark::State& state) {
    QListView cards;
    cards.setUniformItemSizes(false);
    cards.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    std::unique_ptr<QStandardItemModel> model(cardModel());
    cards.setModel(model.get());
    KorvListCardDelegate delegate;
    cards.setItemDelegate(&delegate);
    cards.resize(420, 800);
    cards.show();

    QStringList lines;
    for (int i = 0; i < kRows; ++i) lines << QStringLiteral("방 %1 · 3학년 %2반").arg(i).arg(i % 12);
    QStringListModel textModel(lines);
    QListView text;
    text.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    text.setModel(&textModel);
    text.resize(420, 800);
    text.show();

    double cardTotal = 0, textTotal = 0;
    for (auto _ : state) {
        cardTotal += scrollThrough(cards);
        textTotal += scrollThrough(text);
    }
    state.counters["cards_s"] = benchmark::Counter(cardTotal / state.iterations());
    state.counters["text_rows_s"] = benchmark::Counter(textTotal / state.iterations());
    state.counters["cards_vs_text_rows"] = benchmark::Counter(textTotal > 0 ? cardTotal / textTotal : 0);
}
BENCHMARK(BM_ScrollRoomCardsVsTextRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
