#pragma once
// Which school a group is: the seed shipped with the program first, the
// organisation metadata the server attaches to the user's groups second.
#include <optional>

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"

class OrgMeta;

enum class CmsFamily {
    dggbSen,
    naracmsGoe,
    naracmsBusan,
    naracmsBsedu,
    naracmsGyo6,
    naracmsJje,
    naracmsGne,
    icehsClassic,
    cnehsClassic,
    caehsClassic,
    vovClassic,
    djsch,
    sjeduhs,
    k2Jne,
    zovi,
    jbedu,
    goehsAs,
    genComizoa,
    daeguEgov,
    unknown,
};

struct CmsFamilyCodec {
    // Exact, case-sensitive name match; anything else is unknown.
    static CmsFamily fromCode(const std::optional<QString>& code);
    static QString nameOf(CmsFamily family);
};

struct SchoolMeta {
    QString groupCode;
    QString schoolName;
    std::optional<QString> sidoCode;
    std::optional<QString> sggCode;
    std::optional<QString> schoolKindCode;
    std::optional<QString> homepageUrl;
    CmsFamily cmsFamily = CmsFamily::unknown;
    korv::Json cmsConfig = korv::Json::object();
    std::optional<QString> schoolInfoCode;
    std::optional<QString> niceSc;
    std::optional<QString> niceSd;
    std::optional<korv::TimePoint> registeredAt;
    std::optional<korv::TimePoint> lastSyncedAt;

    // Throws when "cmsConfig" is neither an object nor null.
    static SchoolMeta fromJson(const korv::Json& map);
    static SchoolMeta fromOrgMeta(const OrgMeta& org, const QString& groupCode);
};

class SchoolMetaLoader {
public:
    static SchoolMetaLoader& instance();

    // Reads the seed once per process; a failed read throws and leaves the
    // loader unloaded, so the next call reads the file again.
    QCoro::Task<void> ensureLoaded();
    bool isLoaded() const { return _loaded; }
    // The seed's entry, else one built from the groups' organisation
    // metadata (never stored), else none.
    std::optional<SchoolMeta> findByGroupCode(const QString& groupCode) const;
    std::optional<SchoolMeta> findByNiceFromSeed(const QString& niceSc, const QString& niceSd) const;

    // Where the seed is read from: the program's asset unless a test says otherwise.
    void setSeedPath(QString path) { _seedPath = std::move(path); }
    // Back to the state of a new process (tests).
    void reset();

private:
    std::optional<SchoolMeta> _lookupOrgMetaCacheByGroupCode(const QString& groupCode) const;

    bool _loaded = false;
    QString _seedPath;
    QHash<QString, SchoolMeta> _byGroupCode;
    QHash<QString, SchoolMeta> _byNice;
};

// The school look-ups the school features share.
struct SchoolInfoRepositoryImpl {
    static QCoro::Task<void> ensureMetaLoaded() { return SchoolMetaLoader::instance().ensureLoaded(); }
    static std::optional<SchoolMeta> tryFindMetaSync(const QString& groupCode) {
        return SchoolMetaLoader::instance().findByGroupCode(groupCode);
    }
};
