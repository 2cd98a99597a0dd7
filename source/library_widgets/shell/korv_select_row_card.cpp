#include "library_widgets/shell/korv_select_row_card.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "models/korv_list_card_model.h"
#include "platform/async.h"

namespace select_row_card_detail {

// The ground of a record's rows: a faint wash of the text colour.
QColor selectedRowGround(const lib_korv_ui::KorvTheme& theme) { return theme.onSurfaceAt(theme.isDark ? 0.06 : 0.03); }

void startRemoval(EdrUserRowSource* record, const QString& documentCode, const QString& groupCode,
                  const QString& userCode) {
    korv::runDetached(record->removeEdrUser(documentCode, groupCode, userCode), "EDR removeEdrUser");
}

}  // namespace select_row_card_detail

QStringList EdrUserRowSource::checkedKeys() const {
    QStringList keys;
    const QHash<QString, bool> states = checkStates();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (it.value()) keys << it.key();
    }
    return keys;
}

KorvSelectRowCard::KorvSelectRowCard(KorvSelectRow row, KorvListCardModel* model, QWidget* parent)
    : QWidget(parent), _row(std::move(row)), _model(model) {
    init();
    if (_model) connect(_model, &KorvListCardModel::changed, this, qOverload<>(&QWidget::update));
}

KorvSelectRowCard::KorvSelectRowCard(KorvSelectRow row, EdrUserRowSource* record, QWidget* parent)
    : QWidget(parent), _row(std::move(row)), _record(record) {
    init();
    if (_record) connect(_record, &EdrUserRowSource::changed, this, qOverload<>(&QWidget::update));
}

void KorvSelectRowCard::init() {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_row.title);
    connect(&lib_korv_ui::KorvThemeNotifier::instance(), &lib_korv_ui::KorvThemeNotifier::changed, this,
            qOverload<>(&QWidget::update));
}

bool KorvSelectRowCard::isChecked() const {
    if (_record) return _record->checkStates().value(_row.checkStateKey, false);
    return _model && _model->getCheckState(_row.checkStateKey);
}

lib_korv_ui::KorvListCardConfig KorvSelectRowCard::cardConfig() const {
    lib_korv_ui::KorvListCardConfig c;
    c.kind = lib_korv_ui::KorvListCardType::selectitem;
    c.title = _row.title;
    // Plain rows are titled in black, which a dark theme turns into its own text colour.
    const auto& theme = lib_korv_ui::KorvTheme::current();
    c.titleColor = theme.isDark && _row.titleColor == QColor(Qt::black) ? theme.onSurface : _row.titleColor;
    // The second line ends in a line break when it names the group; the card
    // draws it on one line.
    c.description = _row.secondLine.trimmed();
    c.descriptionColor = theme.onSurfaceAt(0.6);
    if (_row.user) c.thumbnail = _row.user->userImagethumb.isEmpty() ? _row.user->userImage : _row.user->userImagethumb;
    c.badge = 0;
    c.use_checkbutton = true;
    c.hasModel = true;
    c.checked = isChecked();
    c.selectionCode = _row.checkStateKey;
    return c;
}

QSize KorvSelectRowCard::sizeHint() const {
    const QSize card = lib_korv_ui::KorvListCardWidget::sizeHint(cardConfig(), width() > 0 ? width() : 360);
    return _record ? card + QSize(0, 2 * kSelectedRowGap) : card;
}

QRect KorvSelectRowCard::cardRect() const {
    return _record ? rect().adjusted(0, kSelectedRowGap, 0, -kSelectedRowGap) : rect();
}

void KorvSelectRowCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_record) p.fillRect(rect(), select_row_card_detail::selectedRowGround(lib_korv_ui::KorvTheme::current()));
    QStyleOptionViewItem option;
    option.initFrom(this);
    if (hasFocus()) option.state |= QStyle::State_HasFocus;
    if (underMouse()) option.state |= QStyle::State_MouseOver;
    const QRect card = cardRect();
    p.translate(card.topLeft());
    lib_korv_ui::KorvListCardWidget::paint(p, QRect(QPoint(), card.size()), cardConfig(), option);
}

void KorvSelectRowCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit userTapped(_row.user);
}

void KorvSelectRowCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit userTapped(_row.user);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void KorvSelectRowCard::contextMenuEvent(QContextMenuEvent* event) {
    // Only the rows of a record offer removal; the menu key opens it at the row.
    if (!_record) return;
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(cardRect().center());
    korv::runDetached(showSelectedRowRemovalMenu(this, at, _record, _row.user), "EDR removal menu");
}

lib_korv_ui::QaivPopupMenuItem selectedRowRemovalEntry(QWidget* context, EdrUserRowSource* record, UserPtr user) {
    lib_korv_ui::QaivPopupMenuItem item;
    item.icon = QStringLiteral("delete_outline");
    const bool anyChecked = !record->checkedKeys().isEmpty();
    // The two texts are shown as written.
    item.label = anyChecked ? QStringLiteral("REMOVE_SELECTION") : QStringLiteral("REMOVE");
    QPointer<QWidget> where = context;
    QPointer<EdrUserRowSource> source = record;
    item.action = [where, source, user, anyChecked] {
        lib_korv_ui::korvContextMenu().close();
        if (!source) return;
        const QString documentCode = source->currentDocumentCode();
        if (anyChecked) {
            korv::runDetached(showDeleteSelectedStudentAlert(where, source, documentCode), "EDR delete selected");
        } else {
            korv::runDetached(showDeleteStudentAlert(where, source, {user}, documentCode), "EDR delete one");
        }
    };
    return item;
}

QCoro::Task<void> showSelectedRowRemovalMenu(QWidget* context, QPoint globalPos, EdrUserRowSource* record,
                                             UserPtr user) {
    if (!record) co_return;
    std::vector<lib_korv_ui::QaivPopupMenuItem> entries{selectedRowRemovalEntry(context, record, std::move(user))};
    co_await lib_korv_ui::korvContextMenu().show(context, globalPos, std::move(entries));
}

QCoro::Task<void> showDeleteSelectedStudentAlert(QWidget* context, EdrUserRowSource* record, QString documentCode) {
    QPointer<EdrUserRowSource> source = record;
    const bool confirmed = co_await lib_korv_ui::showKorvAdaptiveConfirm(
        context, korv_localization::getLocalizedLabel(QStringLiteral("delete_selected_students_confirm")),
        QStringLiteral("delete_student_title"), QStringLiteral("tag_delete_button"), QStringLiteral("cancel"));
    if (!confirmed || !source) co_return;
    // The checks of the moment of confirming, over a copy of the record's users.
    const QStringList checked = source->checkedKeys();
    for (const EdrUserRowSource::RecordUser& u : source->userList()) {
        if (checked.contains(u.groupCode + QLatin1Char('_') + u.userCode)) {
            select_row_card_detail::startRemoval(source, documentCode, u.groupCode, u.userCode);
        }
    }
}

QCoro::Task<void> showDeleteStudentAlert(QWidget* context, EdrUserRowSource* record, QList<UserPtr> users,
                                         QString documentCode) {
    QPointer<EdrUserRowSource> source = record;
    const bool confirmed = co_await lib_korv_ui::showKorvAdaptiveConfirm(
        context, korv_localization::getLocalizedLabel(QStringLiteral("delete_student_confirm")),
        QStringLiteral("delete_student_title"), QStringLiteral("tag_delete_button"), QStringLiteral("cancel"));
    if (!confirmed || !source || users.isEmpty() || !users.first()) co_return;
    select_row_card_detail::startRemoval(source, documentCode, users.first()->groupCode, users.first()->userCode);
}

QList<QWidget*> KorvSelectWidget::Gen_KorvOurChatWidget_Cards(const QList<SelectableUser>& users,
                                                              KorvListCardModel* model) const {
    QList<QWidget*> cards;
    for (KorvSelectRow& row : Gen_KorvOurChatWidget_List(users)) cards << new KorvSelectRowCard(std::move(row), model);
    if (cards.isEmpty()) cards << new QWidget;
    return cards;
}

KorvSelectRowCard* KorvSelectWidget::Gen_KorvSelectedWidget(const SelectableUser& entry,
                                                            EdrUserRowSource* record) const {
    return new KorvSelectRowCard(buildRow(entry), record);
}
