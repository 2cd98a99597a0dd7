#pragma once
// Server operations on rooms.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

// The room's notice articles changed since modifydate (all when empty); an
// empty list on failure.
QCoro::Task<QList<korv::Json>> getRoomArticles(QString roomCode, QString modifydate = QString());
