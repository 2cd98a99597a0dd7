#include "services/edr_service/edr_preset_service.h"

#include <stdexcept>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "models/json_read.h"
#include "platform/async.h"
#include "services/edr_service/edr_providers.h"
#include "services/edr_service/http_edr_helper.h"

using korv::Json;
using korv::RecordParseError;
namespace jr = korv::json;

namespace {

QString edrPresetTitle(const Json& obj) {
    const Json* v = jr::member(obj, "title");
    if (jr::isNone(v)) return korv_localization::getLocalizedLabel(QStringLiteral("schedule_no_title"));
    if (!v->is_string()) throw RecordParseError("preset title is no text");
    return jr::qstr(v->get_ref<const std::string&>());
}

int edrPresetInt(const Json& obj, const char* key) {
    const Json* v = jr::member(obj, key);
    if (jr::isNone(v)) return 0;
    if (!v->is_number_integer()) throw RecordParseError(std::string("preset ") + key + " is no integer");
    return static_cast<int>(v->get<std::int64_t>());
}

const Json& edrPresetArray(const Json& obj, const char* key) {
    const Json* v = obj.is_object() ? jr::member(obj, key) : nullptr;
    if (!v || !v->is_array()) throw RecordParseError(std::string("preset ") + key + " is no list");
    return *v;
}

}  // namespace

EdrPreset EdrPreset::fromJson(const Json& json) {
    const Json* data = json.is_object() ? jr::member(json, "data") : nullptr;
    if (!data || !data->is_object()) throw RecordParseError("preset has no data object");
    EdrPreset preset;
    for (const Json& t : edrPresetArray(*data, "tabs")) {
        if (!t.is_object()) throw RecordParseError("preset tab is no object");
        EdrPresetTab tab;
        tab.title = edrPresetTitle(t);
        tab.limits = edrPresetInt(t, "limits");
        for (const Json& s : edrPresetArray(t, "sections")) {
            if (!s.is_object()) throw RecordParseError("preset section is no object");
            EdrPresetSection section;
            section.title = edrPresetTitle(s);
            section.limits = edrPresetInt(s, "limits");
            edrPresetInt(s, "displayOrder");  // read, not kept: sections go in list order
            tab.sections << section;
        }
        preset.tabs << tab;
    }
    return preset;
}

QCoro::Task<EdrPreset> EdrPresetService::fetchDefaultPreset() {
    const QList<Json> presets = co_await _http.getDefaultEdrPreset();
    if (presets.isEmpty()) throw std::runtime_error("기본 생기부 프리셋 가져오기 오류");
    co_return EdrPreset::fromJson(presets.first());
}

QCoro::Task<void> EdrPresetService::applyPresetToEdrDocument(QString edrCode, EdrPreset preset, QString userCode) {
    QStringList createdTabs;
    QStringList createdSections;
    const korv::TimePoint now = korv::nowMicros();
    QString failure;
    try {
        for (const EdrPresetTab& presetTab : std::as_const(preset.tabs)) {
            EdrTab tab;
            tab.no = QStringLiteral("0");
            tab.edrcode = edrCode;
            tab.usercode = userCode;
            tab.tabtitle = presetTab.title;
            tab.limits = presetTab.limits;
            tab.insertdate = now;
            tab.modifydate = now;
            tab.del_yn = QStringLiteral("N");
            QString tabCode;
            try {
                tabCode = co_await _tabs.addTab(tab, false, false);
            } catch (const EdrProviderError&) {
                tabCode.clear();
            }
            // Positions, not titles, go to the log.
            if (tabCode.isEmpty())
                throw std::runtime_error("탭 생성 실패: #" + std::to_string(createdTabs.size() + 1));
            createdTabs << tabCode;
            for (const EdrPresetSection& presetSection : presetTab.sections) {
                QString sectionCode;
                try {
                    sectionCode = co_await _sections.addSection(tabCode, presetSection.title, presetSection.limits,
                                                                now, now, false, false);
                } catch (const EdrProviderError&) {
                    sectionCode.clear();
                }
                if (sectionCode.isEmpty())
                    throw std::runtime_error("섹션 생성 실패: #" + std::to_string(createdSections.size() + 1));
                createdSections << sectionCode;
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull()) {
        qaivDebugEDR(QStringLiteral("applyPresetToEdrDocument 에서 데이터 생성 중 오류 발생"));
        qaivDebugEDR(failure);
        // Removal of what was made is asked for, not awaited: the caller
        // hears of the failure at once.
        for (const QString& code : std::as_const(createdTabs))
            korv::runDetached(_tabs.removeTab(code, false, false), "preset rollback tab");
        for (const QString& code : std::as_const(createdSections))
            korv::runDetached(_sections.removeSection(code, false, false), "preset rollback section");
        throw std::runtime_error("applyPresetToEdrDocument 에서 데이터 생성 중 오류 발생");
    }
    bool announced = true;
    try {
        if (!createdTabs.isEmpty()) {
            _tabs.callEdrTabNotifyListeners();
            co_await sendEdrSignal(EdrDataScope::EDR_TAB);
        }
        if (!createdSections.isEmpty()) {
            _sections.callEdrSectionNotifyListeners();
            co_await sendEdrSignal(EdrDataScope::EDR_SECTION);
        }
    } catch (const std::exception&) {
        announced = false;
    }
    if (!announced) {
        qaivDebugEDR(QStringLiteral("applyPresetToEdrDocument 에서 notify 또는 Socket 작업 중 오류 발생"));
        throw std::runtime_error("applyPresetToEdrDocument 에서 notify 또는 Socket 작업 중 오류 발생");
    }
}

QCoro::Task<void> EdrPresetService::applyDefaultPresetToEdrDocument(QString edrCode, QString userCode) {
    bool ok = true;
    QString why;
    try {
        const EdrPreset preset = co_await fetchDefaultPreset();
        co_await applyPresetToEdrDocument(edrCode, preset, userCode);
    } catch (const std::exception& e) {
        ok = false;
        why = QString::fromUtf8(e.what());
    }
    if (!ok) {
        qaivDebugEDR(QStringLiteral("applyDefaultPresetToEdrDocument 실패: ") + why);
        throw std::runtime_error("applyDefaultPresetToEdrDocument 실패");
    }
}
