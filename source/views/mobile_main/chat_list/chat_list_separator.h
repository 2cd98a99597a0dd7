#pragma once
// The header row of a list section (the chat tab's rooms, a room's members):
// a faint divider, the heading and count, an optional control, the view and
// fold buttons, and an optional part under the row (the tag strip).
#include <functional>

#include <QWidget>

#include "library_widgets/surfaces/korv_section_surface.h"

class QToolButton;

class KorvSectionSeparatorWidget : public QWidget {
    Q_OBJECT
public:
    // Takes over optionWidget and extraBelow; the actions run after the
    // click has returned, so they may replace this widget.
    explicit KorvSectionSeparatorWidget(lib_korv_ui::KorvGroupSeparater config, QWidget* parent = nullptr);
    // The kind's label followed by one space (the chat kind shows the group name).
    static QString heading(const lib_korv_ui::KorvGroupSeparater& config);
    QToolButton* foldButton() const { return _fold; }
    QToolButton* viewButton() const { return _view; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    lib_korv_ui::KorvGroupSeparater _config;
    QToolButton* _fold = nullptr;
    QToolButton* _view = nullptr;
};
