#include "library_widgets/menus/korv_popup_menu_items.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "platform/async.h"

namespace lib_korv_ui {

namespace value_menu_detail {
constexpr int kValueGap = 5;
constexpr int kValueLabelWidth = 180;
constexpr int kValueIconSize = 20;
constexpr int kValuePadding = 8;
constexpr int kValueSideInset = 12;
constexpr double kValueRowRadius = 13;
constexpr double kValueMenuRadius = 20;
constexpr int kValueSheetRowHeight = 52;

QPointer<KorvValueMenuPopup>& openValueMenu() {
    static QPointer<KorvValueMenuPopup> popup;
    return popup;
}

// The grey hairline under every value entry but the last.
QColor dividerGrey() { return korvWithOpacity(QColor(0xFF9E9E9E), 0.25); }

void runActionLogged(const std::function<void()>& action, const char* where) {
    if (!action) return;
    try {
        action();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[KorvActionPopup] %1 action failed: %2")
                           .arg(QString::fromLatin1(where), QString::fromUtf8(e.what())));
    }
}
}  // namespace value_menu_detail

using namespace value_menu_detail;

KorvValueMenuPopup::KorvValueMenuPopup(std::vector<KorvValueMenuRow> rows, QWidget* parent)
    : KorvRowsPopup(static_cast<int>(rows.size()), parent), _rows(std::move(rows)) {}

KorvValueMenuPopup* KorvValueMenuPopup::current() { return openValueMenu().data(); }

QSize KorvValueMenuPopup::sizeHint() const {
    return {kValuePadding * 2 + kValueSideInset * 2 + kValueLabelWidth + kValueIconSize + 8,
            kValuePadding * 2 + static_cast<int>(_rows.size()) * kRowHeight};
}

QRect KorvValueMenuPopup::rowRect(int row) const {
    return {kValuePadding, kValuePadding + row * kRowHeight, width() - 2 * kValuePadding, kRowHeight};
}

QRect KorvValueMenuPopup::dividerRect(int row) const {
    if (row < 0 || row >= static_cast<int>(_rows.size()) || _rows[size_t(row)].isLast) return {};
    const QRect r = rowRect(row);
    return {r.left(), r.bottom(), r.width(), 1};
}

void KorvValueMenuPopup::paintEvent(QPaintEvent*) {
    const KorvTheme& t = KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.onSurfaceAt(0.10), 1));
    p.setBrush(t.popupMenu);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kValueMenuRadius, kValueMenuRadius);
    const QFont font = korvFont(14);
    const QFontMetrics fm(font);
    for (int i = 0; i < static_cast<int>(_rows.size()); ++i) {
        const KorvValueMenuRow& row = _rows[size_t(i)];
        const QRect r = rowRect(i);
        if (i == _current) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.onSurfaceAt(0.07));
            p.drawRoundedRect(r, kValueRowRadius, kValueRowRadius);
        }
        // Gap of 5, the row, then (not for the last) a gap of 5 and the divider.
        const QRect line(r.left() + kValueSideInset, r.top() + kValueGap, r.width() - 2 * kValueSideInset, r.height() - 2 * kValueGap - 1);
        p.setFont(font);
        p.setPen(t.onSurface);
        p.drawText(QRect(line.left(), line.top(), kValueLabelWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(row.label, Qt::ElideRight, kValueLabelWidth));
        if (!row.icon.isEmpty()) {
            paintMaterialIcon(p, QRectF(line.right() - kValueIconSize, line.center().y() - kValueIconSize / 2.0, kValueIconSize, kValueIconSize),
                              row.icon, row.iconColor.value_or(t.onSurface), kValueIconSize);
        }
        const QRect divider = dividerRect(i);
        if (!divider.isEmpty()) p.fillRect(divider, dividerGrey());
    }
    if (hasFocus() && _current >= 0) paintKorvFocusFrame(p, rowRect(_current), kValueRowRadius);
}

void KorvValueMenuPopup::runRow(int row) {
    if (row < 0 || row >= static_cast<int>(_rows.size())) return;
    emit chosen(row);
    hide();
}

QCoro::Task<std::optional<int>> showKorvValueMenuRows(QWidget* context, QPoint globalPos,
                                                      std::vector<KorvValueMenuRow> rows) {
    if (rows.empty()) co_return std::nullopt;
    auto* popup = new KorvValueMenuPopup(std::move(rows), context ? context->window() : nullptr);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    openValueMenu() = popup;
    auto result = korv::Completer<std::optional<int>>::create();
    QObject::connect(popup, &KorvValueMenuPopup::chosen, popup, [result](int row) { result->complete(row); });
    QObject::connect(popup, &KorvValueMenuPopup::closed, popup, [result] { result->complete(std::nullopt); });
    QObject::connect(popup, &QObject::destroyed, [result] { result->complete(std::nullopt); });
    placeKorvPopup(popup, globalPos);
    const std::optional<int> chosen = co_await result->wait();
    co_return chosen;
}

// --- Action popup -----------------------------------------------------------

namespace action_popup_detail {

// A full-width row of the phone sheets: icon at the start (Android only),
// the looked-up label.
QPushButton* sheetRow(const QString& text, const QString& icon, bool centred, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setMinimumHeight(kValueSheetRowHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(korvFont(16));
    if (!icon.isEmpty()) {
        QPixmap pm(24 * 2, 24 * 2);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintMaterialIcon(p, QRectF(0, 0, 24, 24), icon, KorvTheme::current().onSurface, 24);
        p.end();
        button->setIcon(QIcon(pm));
    }
    button->setStyleSheet(centred ? QStringLiteral("text-align: center; padding: 0 16px;")
                                  : QStringLiteral("text-align: left; padding: 0 16px;"));
    return button;
}

QCoro::Task<void> showPhoneSheet(QWidget* context, std::vector<KorvActionDescription> actions, bool ios) {
    const std::vector<KorvActionDescription> shown = actions;
    auto builder = [shown, ios](std::function<void(QVariant)> close) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
            const auto& a = shown[size_t(i)];
            // The iOS action sheet shows no icons.
            auto* row = sheetRow(korv_localization::getLocalizedLabel(a.label), ios ? QString() : a.icon, ios, content);
            row->setObjectName(QStringLiteral("action_%1").arg(i));
            QObject::connect(row, &QPushButton::clicked, content, [close, i] { close(QVariant(i)); });
            column->addWidget(row);
        }
        if (ios) {
            auto* cancel = sheetRow(korv_localization::getLocalizedLabel(QStringLiteral("cancel")), QString(), true, content);
            cancel->setObjectName(QStringLiteral("action_cancel"));
            QObject::connect(cancel, &QPushButton::clicked, content, [close] { close(QVariant()); });
            column->addSpacing(8);
            column->addWidget(cancel);
        }
        return content;
    };
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    KorvSheetOptions options;
    if (!ios) options.topCornerRadius = 16;
    auto sheet = showKorvStandardBottomSheet(context, KorvSheetBuilder(builder), options);
    const std::optional<QVariant> picked = co_await std::move(sheet);
    // The sheet goes before the action runs (its deletion is only queued).
    if (QWidget* shown = currentKorvSheet()) shown->hide();
    if (!picked || !picked->isValid()) co_return;
    const int index = picked->toInt();
    if (index < 0 || index >= static_cast<int>(actions.size())) co_return;
    runActionLogged(actions[size_t(index)].onPressed, ios ? "ios" : "android");
}

}  // namespace action_popup_detail

void showKorvActionPopup(QWidget* context, QPoint globalPos, std::vector<KorvActionDescription> actions) {
    const KorvPlatform platform = korvPlatform();
    if (platform == KorvPlatform::ios || platform == KorvPlatform::android) {
        korv::runDetached(action_popup_detail::showPhoneSheet(context, std::move(actions), platform == KorvPlatform::ios),
                          "showKorvActionPopup.sheet");
        return;
    }
    std::vector<QaivPopupMenuItem> entries;
    entries.reserve(actions.size());
    for (auto& a : actions) entries.push_back(QaivPopupMenuItem{std::move(a.onPressed), std::move(a.label), std::move(a.icon)});
    korv::runDetached(korvContextMenu().show(context, globalPos, std::move(entries)), "showKorvActionPopup.menu");
}

}  // namespace lib_korv_ui
