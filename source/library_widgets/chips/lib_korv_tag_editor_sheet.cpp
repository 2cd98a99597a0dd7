#include "library_widgets/chips/lib_korv_tag_editor_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/chips/lib_korv_category_chip.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/kit_pictures/kit_async.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "platform/async.h"

namespace korv_tag_editor_detail {

using korv_localization::getLocalizedLabel;

// Chips flowing left to right, wrapping, 6 apart both ways.
class ChipFlow : public QWidget {
public:
    using QWidget::QWidget;
    void setChips(const QList<QWidget*>& chips) {
        qDeleteAll(_chips);
        _chips = chips;
        for (QWidget* c : _chips) {
            c->setParent(this);
            c->show();
        }
        setMinimumHeight(relayout(width() > 0 ? width() : 388));
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return const_cast<ChipFlow*>(this)->relayout(w, false); }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    QSize minimumSizeHint() const override { return QSize(100, heightForWidth(width() > 0 ? width() : 320)); }

protected:
    void resizeEvent(QResizeEvent*) override { setMinimumHeight(relayout(width())); }

private:
    int relayout(int width, bool apply = true) {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* c : _chips) {
            const QSize s = c->sizeHint();
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowH + 6;
                rowH = 0;
            }
            if (apply) c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 6;
            rowH = std::max(rowH, s.height());
        }
        return y + rowH;
    }
    QList<QWidget*> _chips;
};

void styleActionButton(QPushButton* b, bool primary) {
    const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
    QColor bg = t.onSurface;
    QColor fg = t.surface;
    if (!primary) {
        bg.setAlphaF(0.08f);
        fg = t.onSurface;
        fg.setAlphaF(0.7f);
    }
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
                                    " padding: 0 16px; font-size: 14px; font-weight: 600; }"
                                    "QPushButton:focus { border: 2px solid %3; }"
                                    "QPushButton:disabled { color: %4; }")
                         .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb), t.primary.name(),
                              t.onSurfaceAt(0.38).name(QColor::HexArgb)));
}

}  // namespace korv_tag_editor_detail

using namespace korv_tag_editor_detail;

KorvTagEditorBody::KorvTagEditorBody(KorvTagEditorConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _currentTags(_config.roomTags) {
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(0);
    if (_config.showTitle) {
        auto* title = new QLabel(getLocalizedLabel(QStringLiteral("tag_editor_title")), this);
        title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(theme.onSurface.name()));
        layout->addWidget(title);
        layout->addSpacing(4);
    }
    _subtitle = new QLabel(this);
    _subtitle->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(theme.onSurfaceAt(0.6).name(QColor::HexArgb)));
    layout->addWidget(_subtitle);
    layout->addSpacing(14);
    _chips = new ChipFlow(this);
    layout->addWidget(_chips);
    layout->addSpacing(14);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    _field = new QLineEdit(this);
    _field->setMaxLength(16);
    _field->setPlaceholderText(getLocalizedLabel(QStringLiteral("room_tag_add_hint")));
    _field->setAccessibleName(getLocalizedLabel(QStringLiteral("room_tag_add_hint")));
    _field->setMinimumHeight(40);
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid transparent; border-radius: 20px;"
                                         " padding: 0 14px; } QLineEdit:focus { border: 1px solid %3; }")
                              .arg(theme.surface.name(), theme.onSurface.name(), theme.primary.name()));
    connect(_field, &QLineEdit::returnPressed, this, &KorvTagEditorBody::addNewTag);
    row->addWidget(_field, 1);
    _addButton = new QPushButton(getLocalizedLabel(QStringLiteral("tag_add_button")), this);
    styleActionButton(_addButton, false);
    connect(_addButton, &QPushButton::clicked, this, &KorvTagEditorBody::addNewTag);
    row->addWidget(_addButton);
    layout->addLayout(row);
    layout->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    _cancelButton = new QPushButton(getLocalizedLabel(QStringLiteral("cancel")), this);
    styleActionButton(_cancelButton, false);
    connect(_cancelButton, &QPushButton::clicked, this, &KorvTagEditorBody::closeRequested);
    _saveButton = new QPushButton(getLocalizedLabel(QStringLiteral("save_label")), this);
    styleActionButton(_saveButton, true);
    connect(_saveButton, &QPushButton::clicked, this, [this] { korv::runDetached(onSavePressed(), "KorvTagEditorBody.save"); });
    buttons->addWidget(_cancelButton, 1);
    buttons->addWidget(_saveButton, 1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    rebuildChips();
}

QStringList KorvTagEditorBody::candidates() const {
    const QStringList presets = tagPresetsFor(_config.groupType.value_or(GroupType::UNDEFINED), _config.userType.value_or(UserType::MEMBER));
    return room_tag_rules::candidateTags(_currentTags, _config.knownTags, presets);
}

QString KorvTagEditorBody::subtitle() const {
    return _config.roomName + QStringLiteral(" (") + QString::number(_currentTags.size()) + QStringLiteral("/10)");
}

QWidget* KorvTagEditorBody::chipFor(const QString& tag) const {
    for (KorvCategoryChip* chip : _chips->findChildren<KorvCategoryChip*>()) {
        if (chip->config().label == tag) return chip;
    }
    return nullptr;
}

void KorvTagEditorBody::rebuildChips() {
    _subtitle->setText(subtitle());
    QList<QWidget*> chips;
    for (const QString& tag : candidates()) {
        KorvCategoryChipConfig c;
        c.label = tag;
        c.selected = _currentTags.contains(tag);
        auto* chip = new KorvCategoryChip(c);
        connect(chip, &KorvCategoryChip::tapped, this, [this, tag] { toggleTag(tag); });
        chips << chip;
    }
    static_cast<ChipFlow*>(_chips)->setChips(chips);
    // Keyboard order: chips, then the field and its button, then the actions.
    QWidget* previous = nullptr;
    for (QWidget* w : chips) {
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    if (previous) setTabOrder(previous, _field);
    _saveButton->setText(_saving ? QStringLiteral("…") : getLocalizedLabel(QStringLiteral("save_label")));
    _saveButton->setEnabled(!_saving);
    _cancelButton->setEnabled(!_saving);
}

void KorvTagEditorBody::showSnack(const QString& key) {
    lib_korv_ui::showKorvSnackBar(this, getLocalizedLabel(key), std::chrono::seconds(2));
    Q_EMIT messageShown(key);
}

void KorvTagEditorBody::toggleTag(const QString& tag) {
    const auto change = room_tag_rules::toggleTag(_currentTags, tag);
    const QString key = room_tag_rules::messageKey(change);
    if (!key.isEmpty()) showSnack(key);
    rebuildChips();
}

void KorvTagEditorBody::addNewTag() {
    const auto change = room_tag_rules::addTypedTag(_currentTags, _field->text());
    const QString key = room_tag_rules::messageKey(change);
    if (!key.isEmpty()) showSnack(key);
    if (change == room_tag_rules::TagChange::changed) {
        _field->clear();
        rebuildChips();
    }
}

QCoro::Task<void> KorvTagEditorBody::onSavePressed() {
    if (_saving) co_return;
    _saving = true;
    rebuildChips();
    bool ok = true;
    try {
        co_await kit_async::awaitBound(this, _config.save(_currentTags));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("KorvTagEditorBody: saving the room tags failed: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    _saving = false;
    if (ok && _config.closeOnSave) {
        Q_EMIT closeRequested();
        co_return;
    }
    rebuildChips();
    showSnack(ok ? QStringLiteral("tag_save_success") : QStringLiteral("tag_save_failed"));
}

QCoro::Task<void> showKorvTagEditor(QWidget* context, std::optional<GroupType> groupType,
                                    std::function<QCoro::Task<void>(QStringList)> save, QString roomName,
                                    QStringList roomTags, QSet<QString> knownTags, std::optional<UserType> userType) {
    const KorvTagEditorConfig config{roomName, roomTags, knownTags, std::move(save), true, groupType, userType, true};
    // Named, not a temporary of the await: g++ 12 destroys those twice.
    lib_korv_ui::KorvSheetBuilder builder = [config](std::function<void(QVariant)> close) -> QWidget* {
        auto* body = new KorvTagEditorBody(config);
        QObject::connect(body, &KorvTagEditorBody::closeRequested, body, [close] { close(QVariant()); });
        return body;
    };
    auto shown = lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder));
    co_await std::move(shown);
}
