#include "lib_data/tag_integrated_mode.h"

#include "lib_data/lib_korv_data_shared_preference.h"

namespace {
const QString kName = QStringLiteral("chatlist_tag_integrated");
}

bool readTagIntegratedMode() { return getKorvPreferBool(kName, QString(), QString(), true); }

QCoro::Task<void> writeTagIntegratedMode(bool on) { co_await setKorvPreferBool(kName, QString(), QString(), on); }
