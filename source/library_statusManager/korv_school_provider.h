#pragma once
// School meal data of the school-life screens, one entry per group
// ({"groupcode", "data": [meal records]}). Kept for the whole run, logout
// included; the screens edit the records in place.
#include <QList>
#include <QObject>

#include "common/korv_json.h"

class KORV_SCHOOL_PROVIDER : public QObject {
    Q_OBJECT
public:
    static KORV_SCHOOL_PROVIDER& instance();

    QList<korv::Json> mealDataBuffer;

    // Replaces, at its place, the entry whose "groupcode" has the same text
    // (so 12 and "12" are one group); appends otherwise. Does not notify.
    void setMealDataBuffer(korv::Json entry);

Q_SIGNALS:
    void changed();

private:
    KORV_SCHOOL_PROVIDER() = default;
    static KORV_SCHOOL_PROVIDER* _internal();
    static KORV_SCHOOL_PROVIDER* _singleton;
};

inline KORV_SCHOOL_PROVIDER& KORV_SCHOOL_INSTANCE() { return KORV_SCHOOL_PROVIDER::instance(); }
