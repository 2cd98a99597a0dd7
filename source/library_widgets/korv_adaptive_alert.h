#pragma once
// A modal alert with a title, a text and one confirm button.
#include <functional>

#include <QString>

class QWidget;

// Shows the alert over parent (or as a top-level window) and returns at
// once; onClosed runs when the user closes it.
void showKorvAdaptiveAlert(QWidget* parent, const QString& title, const QString& content,
                           std::function<void()> onClosed = {});
