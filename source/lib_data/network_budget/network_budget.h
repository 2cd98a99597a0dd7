#pragma once
// The process-wide rating of the line to the server: LOW (slow or failing) or
// NORMAL. Planners and link previews read isLow() before optional work.
// Samples, the stored verdict and the probes come with the budget work; until
// then the line is always rated NORMAL.
#include <QObject>

class NetworkBudget : public QObject {
    Q_OBJECT
public:
    static NetworkBudget& instance();

    bool isLow();

Q_SIGNALS:
    // Every change of the verdict; true = LOW.
    void changes(bool low);

private:
    NetworkBudget() = default;
    bool _low = false;
};
