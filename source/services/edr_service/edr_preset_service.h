#pragma once
// The server's default record template: tabs with their sections, created in
// a document as one step that either creates everything or asks to remove
// what it created.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class EdrTabProvider;
class EdrSectionProvider;
class HttpEdrHelper;

struct EdrPresetSection {
    QString title;
    int limits = 0;
};

struct EdrPresetTab {
    QString title;
    int limits = 0;
    QList<EdrPresetSection> sections;
};

struct EdrPreset {
    QList<EdrPresetTab> tabs;
    // Throws korv::RecordParseError for a member of another kind than its own.
    static EdrPreset fromJson(const korv::Json& json);
};

class EdrPresetService {
public:
    EdrPresetService(EdrTabProvider& tabs, EdrSectionProvider& sections, HttpEdrHelper& http)
        : _tabs(tabs), _sections(sections), _http(http) {}

    QCoro::Task<EdrPreset> fetchDefaultPreset();
    QCoro::Task<void> applyPresetToEdrDocument(QString edrCode, EdrPreset preset, QString userCode);
    QCoro::Task<void> applyDefaultPresetToEdrDocument(QString edrCode, QString userCode);

private:
    EdrTabProvider& _tabs;
    EdrSectionProvider& _sections;
    HttpEdrHelper& _http;
};
