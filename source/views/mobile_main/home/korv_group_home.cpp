#include "views/mobile_main/home/korv_group_home.h"

#include <QLabel>
#include <QVBoxLayout>

Korv_GroupHome::Korv_GroupHome(bool sendInitialSignal, GroupMain group, int tabIndex, bool withGlobalKey,
                               QWidget* parent)
    : QWidget(parent),
      _sendInitialSignal(sendInitialSignal),
      _group(std::move(group)),
      _index(tabIndex),
      _withGlobalKey(withGlobalKey) {
    setObjectName(QStringLiteral("Korv_GroupHome"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(_group.groupName, this));
}

Korv_GroupHome::~Korv_GroupHome() = default;
