#include "services/edr_service/edr_permission_utils.h"

#include <QSet>

#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/edr_service/edr_providers.h"

namespace {

bool edrLive(const EdrPermission& p) { return p.del_yn == QLatin1String("N"); }

// The newest by modify time, then by insert time.
std::optional<EdrPermission> edrLatestOne(const QList<EdrPermission>& candidates) {
    std::optional<EdrPermission> best;
    for (const EdrPermission& p : candidates) {
        if (!best || p.modifydate > best->modifydate ||
            (p.modifydate == best->modifydate && p.insertdate > best->insertdate))
            best = p;
    }
    return best;
}

template <class Pred>
QList<EdrPermission> edrPermissionsWhere(const QList<EdrPermission>& list, Pred pred) {
    QList<EdrPermission> out;
    for (const EdrPermission& p : list) {
        if (pred(p)) out << p;
    }
    return out;
}

PermissionAndIsOwner edrNoRight() { return PermissionAndIsOwner{}; }

PermissionAndIsOwner edrResolved(PermissionType type, PermissionOrigin origin, std::optional<EdrPermission> original,
                                 bool owner) {
    PermissionAndIsOwner r;
    r.effectivePermission = type;
    r.origin = origin;
    r.originalPermission = std::move(original);
    r.isOwner = owner;
    return r;
}

std::optional<PermissionType> edrLevelOf(const QList<EdrPermission>& list) {
    if (list.isEmpty()) return std::nullopt;
    return PermissionUtils::getHigherPermission(list);
}

}  // namespace

void PermissionAndIsOwner::summry(const QString& label) const {
    korv::Json j = korv::Json::object();
    j["PermissionAndIsOwner.summry()"] = label.toStdString();
    j["edrCode"] = originalPermission ? korv::Json(originalPermission->edrcode.toStdString()) : korv::Json(nullptr);
    j["effectivePermission"] =
        effectivePermission ? korv::Json(permissionTypeName(*effectivePermission).toStdString()) : korv::Json(nullptr);
    j["isOwner"] = isOwner;
    j["origin"] = permissionOriginName(origin).toStdString();
    j["originalPermission"] = originalPermission ? korv::Json(originalPermission->no.toStdString()) : korv::Json(nullptr);
    j["userCode"] = originalPermission ? korv::Json(originalPermission->usercode.toStdString()) : korv::Json(nullptr);
    qaivDebugPrint(QString::fromStdString(j.dump()));
}

namespace PermissionUtils {

bool isOwner(const EdrMainProvider& main, const QString& userCode) {
    const auto doc = main.getCurrentEdrDocument();
    return doc && doc->usercode == userCode;
}

PermissionType getHigherPermission(const QList<EdrPermission>& permissions) {
    for (const EdrPermission& p : permissions) {
        if (p.permission == PermissionType::MODIFY) return PermissionType::MODIFY;
    }
    return PermissionType::VIEW;
}

PermissionAndIsOwner getAllPermissionAndIsOwner(const EdrMainProvider& main, const QList<EdrPermission>& permissions,
                                                const QString& userCode) {
    const auto doc = main.currentEdrDocumentCode();
    if (!doc) return edrNoRight();
    const auto all = edrLatestOne(edrPermissionsWhere(permissions, [&](const EdrPermission& p) {
        return edrLive(p) && p.edrcode == *doc && p.usercode == userCode && p.permissionscope == PermissionScope::ALL;
    }));
    if (!all) return edrNoRight();
    return edrResolved(all->permission, PermissionOrigin::explicitGrant, all, isOwner(main, userCode));
}

PermissionAndIsOwner getTabPermissionAndIsOwner(const EdrMainProvider& main, const QList<EdrPermission>& permissions,
                                                const QString& tabCode, const QString& userCode) {
    const auto doc = main.currentEdrDocumentCode();
    const QList<EdrPermission> mine =
        edrPermissionsWhere(permissions, [&](const EdrPermission& p) { return edrLive(p) && p.usercode == userCode; });
    const auto all = edrLatestOne(edrPermissionsWhere(mine, [&](const EdrPermission& p) {
        return doc && p.edrcode == *doc && p.permissionscope == PermissionScope::ALL;
    }));
    const auto tab = edrLatestOne(edrPermissionsWhere(
        mine, [&](const EdrPermission& p) { return p.permissionscope == PermissionScope::TAB && p.tabcode == tabCode; }));
    const bool owner = isOwner(main, userCode);
    if (all && all->permission == PermissionType::MODIFY)
        return edrResolved(PermissionType::MODIFY, PermissionOrigin::inherited, tab, owner);
    if (tab) return edrResolved(tab->permission, PermissionOrigin::explicitGrant, tab, owner);
    if (all) return edrResolved(PermissionType::VIEW, PermissionOrigin::inherited, std::nullopt, owner);
    return edrNoRight();
}

PermissionAndIsOwner getSectionPermissionAndIsOwner(const EdrMainProvider& main,
                                                    const QList<EdrPermission>& permissions,
                                                    const QString& sectionCode, const QString& tabCode,
                                                    const QString& userCode) {
    const auto doc = main.currentEdrDocumentCode();
    const QList<EdrPermission> mine =
        edrPermissionsWhere(permissions, [&](const EdrPermission& p) { return edrLive(p) && p.usercode == userCode; });
    const auto all = edrLatestOne(edrPermissionsWhere(mine, [&](const EdrPermission& p) {
        return doc && p.edrcode == *doc && p.permissionscope == PermissionScope::ALL;
    }));
    const auto tab = edrLatestOne(edrPermissionsWhere(
        mine, [&](const EdrPermission& p) { return p.permissionscope == PermissionScope::TAB && p.tabcode == tabCode; }));
    const auto section = edrLatestOne(edrPermissionsWhere(mine, [&](const EdrPermission& p) {
        return p.permissionscope == PermissionScope::SECTION && p.sectioncode == sectionCode;
    }));
    const bool owner = isOwner(main, userCode);
    const auto is = [](const std::optional<EdrPermission>& p, PermissionType t) { return p && p->permission == t; };
    if (is(all, PermissionType::MODIFY))
        return edrResolved(PermissionType::MODIFY, PermissionOrigin::inherited, section, owner);
    if (is(section, PermissionType::MODIFY))
        return edrResolved(PermissionType::MODIFY, PermissionOrigin::explicitGrant, section, owner);
    if (is(tab, PermissionType::MODIFY))
        return edrResolved(PermissionType::MODIFY, PermissionOrigin::inherited, section, owner);
    if (is(all, PermissionType::VIEW) || is(tab, PermissionType::VIEW))
        return edrResolved(PermissionType::VIEW, PermissionOrigin::inherited, section, owner);
    if (is(section, PermissionType::VIEW))
        return edrResolved(PermissionType::VIEW, PermissionOrigin::explicitGrant, section, owner);
    return edrNoRight();
}

namespace {
QCoro::Task<void> edrSetPermission(EdrMainProvider& main, EdrPermissionProvider& permissions,
                                   std::optional<PermissionType> type, PermissionScope scope, QString tabCode,
                                   QString sectionCode, QString userCode) {
    const auto doc = main.currentEdrDocumentCode();
    if (!doc) {
        qaivDebugEDR(QStringLiteral("선택된 생기부 정보가 없습니다"));
        co_return;
    }
    QStringList existing;
    for (const EdrPermission& p : permissions.permissionList()) {
        if (p.edrcode != *doc || p.usercode != userCode || p.permissionscope != scope) continue;
        if (scope == PermissionScope::TAB && p.tabcode != tabCode) continue;
        if (scope == PermissionScope::SECTION && p.sectioncode != sectionCode) continue;
        existing << p.no;
    }
    if (!type) {
        for (int i = 0; i < existing.size(); ++i) {
            const bool last = i == existing.size() - 1;
            co_await permissions.removePermission(existing[i], last);
        }
        co_return;
    }
    const korv::TimePoint now = korv::nowMicros();
    std::optional<QString> tab;
    std::optional<QString> section;
    if (scope != PermissionScope::ALL) tab = tabCode;
    if (scope == PermissionScope::SECTION) section = sectionCode;
    co_await permissions.addPermission(*doc, now, now, *type, scope, userCode, tab, section);
}
}  // namespace

QCoro::Task<void> addAllPermission(EdrMainProvider& main, EdrPermissionProvider& permissions,
                                   std::optional<PermissionType> type, QString userCode) {
    co_await edrSetPermission(main, permissions, type, PermissionScope::ALL, QString(), QString(), userCode);
}

QCoro::Task<void> addTabPermission(EdrMainProvider& main, EdrPermissionProvider& permissions,
                                   std::optional<PermissionType> type, QString tabCode, QString userCode) {
    co_await edrSetPermission(main, permissions, type, PermissionScope::TAB, tabCode, QString(), userCode);
}

QCoro::Task<void> addSectionPermission(EdrMainProvider& main, EdrPermissionProvider& permissions,
                                       std::optional<PermissionType> type, QString sectionCode, QString tabCode,
                                       QString userCode) {
    co_await edrSetPermission(main, permissions, type, PermissionScope::SECTION, tabCode, sectionCode, userCode);
}

}  // namespace PermissionUtils

QList<TabSectionPermission> filterTabsByPermission(const QList<EdrTab>& tabs, const QString& userCode) {
    const auto& main = EdrMainProvider::instance();
    const QList<EdrPermission>& pool = EdrPermissionProvider::instance().permissionList();
    const auto doc = main.currentEdrDocumentCode();
    const QList<EdrPermission> mine =
        edrPermissionsWhere(pool, [&](const EdrPermission& p) { return edrLive(p) && p.usercode == userCode; });
    const QList<EdrPermission> docWide = edrPermissionsWhere(mine, [&](const EdrPermission& p) {
        return doc && p.edrcode == *doc && p.permissionscope == PermissionScope::ALL;
    });
    const auto docLevel = edrLevelOf(docWide);
    QList<TabSectionPermission> out;
    for (const EdrTab& tab : tabs) {
        TabSectionPermission entry;
        entry.tab = tab;
        if (docLevel == PermissionType::MODIFY) {
            entry.permission = PermissionType::MODIFY;
            out << entry;
            continue;
        }
        const auto tabLevel = edrLevelOf(edrPermissionsWhere(mine, [&](const EdrPermission& p) {
            return p.permissionscope == PermissionScope::TAB && p.tabcode == tab.no;
        }));
        if (tabLevel) {
            entry.permission = *tabLevel;
            out << entry;
            continue;
        }
        if (docLevel) {
            entry.permission = *docLevel;
            out << entry;
            continue;
        }
        QSet<QString> sectionCodes;
        for (const EdrSection& s : EdrSectionProvider::instance().getSectionListByTabCode(tab.no)) sectionCodes << s.no;
        const bool viaSection = std::any_of(mine.begin(), mine.end(), [&](const EdrPermission& p) {
            return p.permissionscope == PermissionScope::SECTION && sectionCodes.contains(p.sectioncode);
        });
        if (viaSection) {
            entry.permission = PermissionType::VIEW;
            out << entry;
        }
    }
    return out;
}

QList<TabSectionPermission> filterSectionsByPermission(const QString& edrCode, const QList<EdrSection>& sections,
                                                       const QString& userCode) {
    const QList<EdrPermission>& pool = EdrPermissionProvider::instance().permissionList();
    const QList<EdrPermission> mine =
        edrPermissionsWhere(pool, [&](const EdrPermission& p) { return edrLive(p) && p.usercode == userCode; });
    const auto docLevel = edrLevelOf(edrPermissionsWhere(mine, [&](const EdrPermission& p) {
        return p.edrcode == edrCode && p.permissionscope == PermissionScope::ALL;
    }));
    QList<TabSectionPermission> out;
    for (const EdrSection& section : sections) {
        TabSectionPermission entry;
        entry.section = section;
        if (docLevel == PermissionType::MODIFY) {
            entry.permission = PermissionType::MODIFY;
            out << entry;
            continue;
        }
        const auto tabLevel = edrLevelOf(edrPermissionsWhere(mine, [&](const EdrPermission& p) {
            return p.permissionscope == PermissionScope::TAB && p.tabcode == section.tabcode;
        }));
        const auto sectionLevel = edrLevelOf(edrPermissionsWhere(mine, [&](const EdrPermission& p) {
            return p.permissionscope == PermissionScope::SECTION && p.sectioncode == section.no;
        }));
        if (tabLevel == PermissionType::MODIFY || sectionLevel == PermissionType::MODIFY) {
            entry.permission = PermissionType::MODIFY;
        } else if (docLevel || tabLevel || sectionLevel) {
            entry.permission = PermissionType::VIEW;
        } else {
            continue;
        }
        out << entry;
    }
    if (docLevel != PermissionType::MODIFY) {
        std::stable_sort(out.begin(), out.end(), [](const TabSectionPermission& a, const TabSectionPermission& b) {
            return a.section->displayorder < b.section->displayorder;
        });
    }
    return out;
}

QList<EdrMain> getAccessibleEdrMainList() {
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    QSet<QString> codes;
    for (const EdrPermission& p : EdrPermissionProvider::instance().permissionList()) {
        if (p.usercode == me.userCode && p.del_yn != QLatin1String("Y")) codes << p.edrcode;
    }
    QList<EdrMain> out;
    for (const EdrMain& m : EdrMainProvider::instance().edrMainPool()) {
        if (m.groupcode == me.groupCode && codes.contains(m.no) && m.del_yn != QLatin1String("Y")) out << m;
    }
    return out;
}
