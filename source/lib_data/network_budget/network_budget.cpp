#include "lib_data/network_budget/network_budget.h"

NetworkBudget& NetworkBudget::instance() {
    static NetworkBudget budget;
    return budget;
}

bool NetworkBudget::isLow() {
    return _low;
}
