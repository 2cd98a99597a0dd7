#include "models/korv_list_card_model.h"

#include <algorithm>
#include <stdexcept>

#include "common/debug_log.h"

void KorvListCardModel::initCheckState(const QString& key) {
    try {
        _states.insert(key, false);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("initCheckState() ") + QString::fromUtf8(e.what()));
    }
}

void KorvListCardModel::updateCheckState(const QString& key, bool state) {
    try {
        _states.insert(key, state);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("updateCheckState() ") + QString::fromUtf8(e.what()));
    }
    Q_EMIT changed();
}

void KorvListCardModel::updateCheckStateBatch(const QList<std::pair<QString, std::optional<bool>>>& states) {
    for (const auto& [key, value] : states) {
        if (value) _states.insert(key, *value);
    }
    Q_EMIT changed();
}

void KorvListCardModel::updateCheckStatesByKeysAndValues(const QStringList& keys, const QList<bool>& values) {
    if (keys.size() != values.size()) {
        throw std::invalid_argument("keys와 values의 길이가 같아야 합니다.");
    }
    QList<std::pair<QString, std::optional<bool>>> batch;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto same = std::find_if(batch.begin(), batch.end(), [&](const auto& p) { return p.first == keys[i]; });
        if (same != batch.end()) {
            same->second = values[i];  // a key given twice keeps its last value
        } else {
            batch.append({keys[i], values[i]});
        }
    }
    updateCheckStateBatch(batch);
}

KorvListCardModel& KorvListCardModel::shared() {
    static KorvListCardModel* model = new KorvListCardModel();
    return *model;
}
