#include "views/project_room/briefing_heatmap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_theme.h"
#include "views/project_room/briefing_marks.h"

BriefingHeatmapGrid::BriefingHeatmapGrid(ProjectRoomActivity activity, QSet<QString> flagged, bool dark, QWidget* parent)
    : QWidget(parent), _activity(std::move(activity)), _flagged(std::move(flagged)), _dark(dark) {
    setObjectName(QStringLiteral("briefingHeatmapGrid"));
    setMinimumSize(sizeHint());
}

QSize BriefingHeatmapGrid::sizeHint() const {
    const int rows = static_cast<int>(_activity.days.size());
    return {kLabel + 24 * (kCell + kGap), rows * (kCell + kGap) + 3 + 14};
}

bool BriefingHeatmapGrid::anyFlagged() const {
    for (const ProjectRoomActivityDay& d : _activity.days) {
        for (int h = 0; h < 24; ++h) {
            if (_flagged.contains(d.date + QLatin1Char('-') + QString::number(h))) return true;
        }
    }
    return false;
}

void BriefingHeatmapGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = lib_korv_ui::KorvTheme::current();
    QFont small = lib_korv_ui::korvFont(9);
    p.setFont(small);
    int y = 0;
    for (const ProjectRoomActivityDay& d : _activity.days) {
        p.setPen(theme.onSurfaceAt(0.7));
        p.drawText(QRect(0, y, kLabel, kCell), Qt::AlignLeft | Qt::AlignVCenter, briefing_marks::compactDayLabel(d.date));
        for (int h = 0; h < 24; ++h) {
            const bool flagged = _flagged.contains(d.date + QLatin1Char('-') + QString::number(h));
            p.setPen(Qt::NoPen);
            p.setBrush(briefing_marks::heatCellColor(d.counts[h], _activity.max, flagged, _dark, theme.onSurface));
            p.drawRoundedRect(QRectF(kLabel + h * (kCell + kGap), y, kCell, kCell), 2.5, 2.5);
        }
        y += kCell + kGap;
    }
    y += 3;
    p.setPen(theme.onSurfaceAt(0.6));
    for (int h : {0, 6, 12, 18, 23}) {
        p.drawText(QRect(kLabel + h * (kCell + kGap) - 4, y, kCell + 8, 14), Qt::AlignCenter, QString::number(h));
    }
}

BriefingHeatmapPanel::BriefingHeatmapPanel(const ProjectRoomActivity& activity, const QSet<QString>& flagged, bool dark,
                                           QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("briefingHeatmap"));
    setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    auto* head = new QLabel(QStringLiteral("▦ ") + korv_localization::getLocalizedLabel(QStringLiteral("briefing_weekly_activity_hours")), this);
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    title->addWidget(head, 1);
    title->addWidget(new QLabel(korv_localization::getLocalizedLabelWithParams(
                                    QStringLiteral("briefing_activity_recent_days"),
                                    {{QStringLiteral("days"), QString::number(activity.days.size())}}),
                                this));
    v->addLayout(title);
    auto* grid = new BriefingHeatmapGrid(activity, flagged, dark, this);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(grid);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setMinimumHeight(grid->sizeHint().height() + 16);
    v->addWidget(scroller);
    _legend = grid->anyFlagged();
    if (_legend) {
        auto* legend = new QLabel(QStringLiteral("<span style='color:#E53935'>■</span> ") +
                                      korv_localization::getLocalizedLabel(QStringLiteral("briefing_heatmap_red_legend")).toHtmlEscaped(),
                                  this);
        legend->setObjectName(QStringLiteral("heatmapLegend"));
        v->addWidget(legend);
    }
    if (const auto h = briefing_marks::busiestHour(activity.hourlyTotals())) {
        const QString span = QString::number(*h) + QStringLiteral("~") + QString::number((*h + 1) % 24) + QStringLiteral("시");
        _note = QStringLiteral("가장 활발한 시간대는 ") + span + QStringLiteral(" 입니다.");
        auto* note = new QLabel(QStringLiteral("🕘 가장 활발한 시간대는 <b style='color:#3D5AFE'>") + span +
                                    QStringLiteral("</b> 입니다."),
                                this);
        note->setObjectName(QStringLiteral("busiestHour"));
        v->addWidget(note);
    }
}
