#pragma once
// The header row of a group-list section: its title by kind, the count on
// screens wider than 220, an optional element, the grid/list button of the
// groups section on screens wider than 260, and the fold button.
#include <QWidget>

#include "library_widgets/surfaces/korv_section_surface.h"

class QToolButton;

class GroupSectionHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountMinWidth = 220;
    static constexpr int kModeMinWidth = 260;

    // screenWidth decides what the row shows.
    GroupSectionHeader(const lib_korv_ui::KorvGroupSeparater& config, int screenWidth, QWidget* parent = nullptr);

    QString title() const { return _title; }
    bool showsCount() const { return _showsCount; }
    QToolButton* modeButton() const { return _mode; }
    QToolButton* foldButton() const { return _fold; }

    static QString titleKey(lib_korv_ui::GroupSeparatorType type);

private:
    QString _title;
    bool _showsCount = false;
    QToolButton* _mode = nullptr;
    QToolButton* _fold = nullptr;
};
