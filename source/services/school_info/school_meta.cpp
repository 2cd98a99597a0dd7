#include "services/school_info/school_meta.h"

#include <stdexcept>

#include <QFile>

#include "common/korv_time_text.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "models/json_read.h"

namespace school_meta_detail {

namespace jr = korv::json;

const char* const kFamilyNames[] = {"dggbSen",      "naracmsGoe",   "naracmsBusan", "naracmsBsedu", "naracmsGyo6",
                                    "naracmsJje",   "naracmsGne",   "icehsClassic", "cnehsClassic", "caehsClassic",
                                    "vovClassic",   "djsch",        "sjeduhs",      "k2Jne",        "zovi",
                                    "jbedu",        "goehsAs",      "genComizoa",   "daeguEgov",    "unknown"};
constexpr int kFamilyCount = static_cast<int>(CmsFamily::unknown) + 1;
static_assert(sizeof(kFamilyNames) / sizeof(kFamilyNames[0]) == kFamilyCount);

std::optional<korv::TimePoint> parseDate(const korv::Json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    const std::string text = v->get<std::string>();
    if (text.empty()) return std::nullopt;
    return korv::parseDateTime(std::string_view(text));
}

QString nonEmpty(const std::optional<QString>& s) { return s.value_or(QString()); }

}  // namespace school_meta_detail

namespace smd = school_meta_detail;

CmsFamily CmsFamilyCodec::fromCode(const std::optional<QString>& code) {
    if (!code) return CmsFamily::unknown;
    for (int i = 0; i < smd::kFamilyCount; ++i) {
        if (*code == QLatin1String(smd::kFamilyNames[i])) return static_cast<CmsFamily>(i);
    }
    return CmsFamily::unknown;
}

QString CmsFamilyCodec::nameOf(CmsFamily family) {
    return QString::fromLatin1(smd::kFamilyNames[static_cast<int>(family)]);
}

SchoolMeta SchoolMeta::fromJson(const korv::Json& map) {
    SchoolMeta m;
    m.groupCode = smd::jr::textForm(smd::jr::member(map, "groupCode"), QString());
    m.schoolName = smd::jr::textForm(smd::jr::member(map, "schoolName"), QString());
    m.sidoCode = smd::jr::textFormOrNone(map, "sidoCode");
    m.sggCode = smd::jr::textFormOrNone(map, "sggCode");
    m.schoolKindCode = smd::jr::textFormOrNone(map, "schoolKindCode");
    m.homepageUrl = smd::jr::textFormOrNone(map, "homepageUrl");
    m.cmsFamily = CmsFamilyCodec::fromCode(smd::jr::textFormOrNone(map, "cmsFamily"));
    if (const korv::Json* config = smd::jr::member(map, "cmsConfig"); !smd::jr::isNone(config)) {
        if (!config->is_object()) throw std::runtime_error("cmsConfig is not an object");
        m.cmsConfig = *config;
    }
    m.schoolInfoCode = smd::jr::textFormOrNone(map, "schoolInfoCode");
    m.niceSc = smd::jr::textFormOrNone(map, "niceSc");
    m.niceSd = smd::jr::textFormOrNone(map, "niceSd");
    m.registeredAt = smd::parseDate(smd::jr::member(map, "registeredAt"));
    m.lastSyncedAt = smd::parseDate(smd::jr::member(map, "lastSyncedAt"));
    return m;
}

SchoolMeta SchoolMeta::fromOrgMeta(const OrgMeta& org, const QString& groupCode) {
    SchoolMeta m;
    m.groupCode = groupCode;
    m.schoolName = org.orgName;
    m.sidoCode = org.sidoCode;
    m.schoolKindCode = org.orgSubKind;
    m.homepageUrl = org.homepageUrl;
    m.cmsFamily = CmsFamilyCodec::fromCode(org.cmsFamily);
    if (org.cmsConfig && org.cmsConfig->is_object()) m.cmsConfig = *org.cmsConfig;
    m.niceSc = org.niceSc;
    m.niceSd = org.niceSd;
    m.lastSyncedAt = org.modifydate;
    return m;
}

SchoolMetaLoader& SchoolMetaLoader::instance() {
    static SchoolMetaLoader loader;
    return loader;
}

void SchoolMetaLoader::reset() {
    _loaded = false;
    _seedPath.clear();
    _byGroupCode.clear();
    _byNice.clear();
}

QCoro::Task<void> SchoolMetaLoader::ensureLoaded() {
    if (_loaded) co_return;
    // The asset is compiled into the program (memory, not disk).
    const QString path = _seedPath.isEmpty() ? QStringLiteral(":/assets/school_meta/schools_seed.json") : _seedPath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("school seed unreadable");
    const QByteArray bytes = file.readAll();
    const korv::Json top = korv::Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!top.is_object()) throw std::runtime_error("school seed is not an object");
    const korv::Json* schools = smd::jr::member(top, "schools");
    if (!smd::jr::isNone(schools) && !schools->is_array()) throw std::runtime_error("school seed list is not an array");
    if (!smd::jr::isNone(schools)) {
        for (const korv::Json& e : *schools) {
            if (!e.is_object()) continue;
            const SchoolMeta meta = SchoolMeta::fromJson(e);
            if (meta.groupCode.isEmpty()) continue;
            _byGroupCode.insert(meta.groupCode, meta);
            const QString sc = smd::nonEmpty(meta.niceSc);
            const QString sd = smd::nonEmpty(meta.niceSd);
            if (sc.isEmpty() || sd.isEmpty()) continue;
            const QString key = sc + QLatin1Char('/') + sd;
            if (!_byNice.contains(key)) _byNice.insert(key, meta);
        }
    }
    _loaded = true;
}

std::optional<SchoolMeta> SchoolMetaLoader::findByGroupCode(const QString& groupCode) const {
    if (const auto it = _byGroupCode.constFind(groupCode); it != _byGroupCode.constEnd()) return *it;
    return _lookupOrgMetaCacheByGroupCode(groupCode);
}

std::optional<SchoolMeta> SchoolMetaLoader::findByNiceFromSeed(const QString& niceSc, const QString& niceSd) const {
    if (niceSc.isEmpty() || niceSd.isEmpty()) return std::nullopt;
    if (const auto it = _byNice.constFind(niceSc + QLatin1Char('/') + niceSd); it != _byNice.constEnd()) return *it;
    return std::nullopt;
}

std::optional<SchoolMeta> SchoolMetaLoader::_lookupOrgMetaCacheByGroupCode(const QString& groupCode) const {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    QList<std::shared_ptr<GroupMain>> all = groups.userGroups();
    all += groups.interestGroups();
    for (const auto& g : all) {
        if (!g || g->groupCode != groupCode || !g->orgMeta) continue;
        if (g->orgMeta->state == QLatin1String("D")) continue;
        return SchoolMeta::fromOrgMeta(*g->orgMeta, groupCode);
    }
    return std::nullopt;
}
