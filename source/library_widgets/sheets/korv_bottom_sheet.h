#pragma once
// The standard bottom sheet (a panel anchored to the bottom of its window,
// over a dimmed barrier, top corners rounded 20) and the adaptive choice,
// which offers a few labelled answers in that sheet or in a dialog.
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace lib_korv_ui {

enum class KorvChoiceStyle { primary, normal, destructive, subtle };

struct KorvChoiceOption {
    QString value;
    QString label;  // shown unchanged
    KorvChoiceStyle style = KorvChoiceStyle::normal;
    QString leadingIcon;  // Material icon name before the label, optional
};

struct KorvSheetOptions {
    bool dismissByGesture = true;  // drag handle, drag down, click outside, Escape
    bool isScrollControlled = true;
    std::optional<int> maxWidth;
    double topCornerRadius = 20;  // the two top corners
};

// Builds the sheet's content; calling close(value) closes the sheet with it.
using KorvSheetBuilder = std::function<QWidget*(std::function<void(QVariant)> close)>;

// Completes with the value the content closed the sheet with, or none.
QCoro::Task<std::optional<QVariant>> showKorvStandardBottomSheet(QWidget* context, KorvSheetBuilder builder,
                                                                 KorvSheetOptions options = {});

struct KorvChoiceConfig {
    std::optional<QString> description;
    bool horizontal = false;
    bool scrollableOptions = false;
    bool showCloseButton = false;  // dialog form only
};

// The chosen option's value, or none when closed without a choice.
QCoro::Task<std::optional<QString>> showKorvAdaptiveChoice(QWidget* context, bool asDialog,
                                                           std::vector<KorvChoiceOption> options, QString title,
                                                           KorvChoiceConfig config = {});

// The sheet shown now, if any (tests and the keyboard read it).
QWidget* currentKorvSheet();

}  // namespace lib_korv_ui
