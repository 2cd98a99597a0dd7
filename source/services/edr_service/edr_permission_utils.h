#pragma once
// A user's effective rights on the open document, its tabs and sections, from
// the permission pool; which tabs, sections and documents the user may see;
// and setting or clearing one user's right at one scope.
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/edr/edr_records.h"

class EdrMainProvider;
class EdrPermissionProvider;

struct PermissionAndIsOwner {
    std::optional<PermissionType> effectivePermission;
    bool isOwner = false;
    PermissionOrigin origin = PermissionOrigin::none;
    std::optional<EdrPermission> originalPermission;

    // One debug line: codes and the resolution, no texts.
    void summry(const QString& label) const;
};

struct TabSectionPermission {
    std::optional<EdrTab> tab;
    std::optional<EdrSection> section;
    PermissionType permission = PermissionType::VIEW;
};

namespace PermissionUtils {

PermissionAndIsOwner getAllPermissionAndIsOwner(const EdrMainProvider& main, const QList<EdrPermission>& permissions,
                                                const QString& userCode);
PermissionAndIsOwner getTabPermissionAndIsOwner(const EdrMainProvider& main, const QList<EdrPermission>& permissions,
                                                const QString& tabCode, const QString& userCode);
PermissionAndIsOwner getSectionPermissionAndIsOwner(const EdrMainProvider& main,
                                                    const QList<EdrPermission>& permissions,
                                                    const QString& sectionCode, const QString& tabCode,
                                                    const QString& userCode);
bool isOwner(const EdrMainProvider& main, const QString& userCode);
// MODIFY when any is MODIFY, else VIEW (also for none).
PermissionType getHigherPermission(const QList<EdrPermission>& permissions);

// Right none clears the user's entries at that scope (only the last removal
// notifies); a right creates one entry for the open document.
QCoro::Task<void> addAllPermission(EdrMainProvider& main, EdrPermissionProvider& permissions,
                                   std::optional<PermissionType> type, QString userCode);
QCoro::Task<void> addTabPermission(EdrMainProvider& main, EdrPermissionProvider& permissions,
                                   std::optional<PermissionType> type, QString tabCode, QString userCode);
QCoro::Task<void> addSectionPermission(EdrMainProvider& main, EdrPermissionProvider& permissions,
                                       std::optional<PermissionType> type, QString sectionCode, QString tabCode,
                                       QString userCode);

}  // namespace PermissionUtils

// The tabs the user may see, in the given order, each with its right.
QList<TabSectionPermission> filterTabsByPermission(const QList<EdrTab>& tabs, const QString& userCode);
// The sections of the given document the user may see, each with its right.
QList<TabSectionPermission> filterSectionsByPermission(const QString& edrCode, const QList<EdrSection>& sections,
                                                       const QString& userCode);
// The documents of the signed-in user's group on which the user holds a right.
QList<EdrMain> getAccessibleEdrMainList();
