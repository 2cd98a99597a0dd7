#pragma once
// The hourly activity panel of the briefing dashboard: one row of 24 cells per
// day, hours with a held message in red, the busiest hour named below.
#include <QFrame>
#include <QSet>
#include <QString>
#include <QWidget>

#include "models/project_room.h"

class BriefingHeatmapGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabel = 38;
    static constexpr int kCell = 12;
    static constexpr int kGap = 2;
    BriefingHeatmapGrid(ProjectRoomActivity activity, QSet<QString> flagged, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Whether a grid cell is flagged: the day's date text as sent, "-", the hour.
    bool anyFlagged() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ProjectRoomActivity _activity;
    QSet<QString> _flagged;
    bool _dark;
};

class BriefingHeatmapPanel : public QFrame {
    Q_OBJECT
public:
    BriefingHeatmapPanel(const ProjectRoomActivity& activity, const QSet<QString>& flagged, bool dark,
                         QWidget* parent = nullptr);
    bool showsLegend() const { return _legend; }
    // The busiest-hour sentence, empty when there is none.
    const QString& busiestNote() const { return _note; }

private:
    bool _legend = false;
    QString _note;
};
