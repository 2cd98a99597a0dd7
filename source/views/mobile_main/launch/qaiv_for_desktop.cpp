#include "views/mobile_main/launch/qaiv_for_desktop.h"

#include <QLabel>
#include <QVBoxLayout>

QaivForDesktop::QaivForDesktop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QaivForDesktop"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Korvani"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
