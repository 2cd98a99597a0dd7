#pragma once
// The dialog a window shows now, waited for.
#include <QDialog>
#include <QWidget>

#include "support/task_runner.h"

namespace korvtest {

inline QDialog* waitForShownDialog(QWidget& window) {
    QDialog* found = nullptr;
    waitUntil([&] {
        for (QDialog* d : window.findChildren<QDialog*>())
            if (d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

}  // namespace korvtest
