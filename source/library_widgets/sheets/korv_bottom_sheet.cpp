#include "library_widgets/sheets/korv_bottom_sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "platform/async.h"

namespace lib_korv_ui {

namespace sheet_detail {

const QColor kChoiceRed = QColor::fromRgba(0xFFD0342C);
const QColor kChoiceGrey = QColor::fromRgba(0xFF6B7280);

QPointer<QWidget>& sheetSlot() {
    static QPointer<QWidget> sheet;
    return sheet;
}

// A choice button in the look of its style.
class ChoiceButton : public QPushButton {
public:
    ChoiceButton(const KorvChoiceOption& option, bool desktopAction, QWidget* parent)
        : QPushButton(option.label, parent), _option(option), _desktopAction(desktopAction) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setMinimumHeight(desktopAction ? 36 : (option.style == KorvChoiceStyle::subtle ? 46 : 48));
        setFont(korvFont(desktopAction ? 14 : 15,
                         option.style == KorvChoiceStyle::primary && desktopAction ? QFont::Bold : QFont::Medium));
        setObjectName(QStringLiteral("korvChoice_") + option.value);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        const int icon = _option.leadingIcon.isEmpty() ? 0 : 20 + 12;
        return {icon + fm.horizontalAdvance(text()) + 32, minimumHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const KorvTheme& t = KorvTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor ink = t.onSurface;
        if (_desktopAction) {
            if (_option.style == KorvChoiceStyle::destructive) ink = kChoiceRed;
            if (_option.style == KorvChoiceStyle::subtle) ink = kChoiceGrey;
            if (isDown() || underMouse()) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.onSurfaceAt(0.06));
                p.drawRoundedRect(box, 10, 10);
            }
        } else {
            switch (_option.style) {
            case KorvChoiceStyle::primary:
                p.setPen(Qt::NoPen);
                p.setBrush(isDown() ? t.primary.darker(110) : t.primary);
                p.drawRoundedRect(box, 10, 10);
                ink = t.onPrimary;
                break;
            case KorvChoiceStyle::normal:
            case KorvChoiceStyle::destructive:
                p.setPen(QPen(t.onSurfaceAt(0.2), 1));
                p.setBrush(isDown() ? t.hover : Qt::transparent);
                p.drawRoundedRect(box, 10, 10);
                ink = _option.style == KorvChoiceStyle::destructive ? t.error : t.onSurface;
                break;
            case KorvChoiceStyle::subtle:
                ink = t.onSurfaceVariant;
                break;
            }
        }
        // The label shrinks to fit rather than being cut.
        QFont f = font();
        const int iconW = _option.leadingIcon.isEmpty() ? 0 : 20 + 12;
        const double room = width() - 24 - iconW;
        const double natural = QFontMetricsF(f).horizontalAdvance(text());
        if (natural > room && room > 0) f.setPixelSize(std::max(8, int(f.pixelSize() * room / natural)));
        const double labelW = QFontMetricsF(f).horizontalAdvance(this->text());
        double x = (width() - iconW - labelW) / 2;
        if (!_option.leadingIcon.isEmpty()) {
            paintMaterialIcon(p, QRectF(x, (height() - 20) / 2.0, 20, 20), _option.leadingIcon, ink, 20);
            x += iconW;
        }
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(x, 0, labelW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, this->text());
        if (hasFocus()) paintKorvFocusFrame(p, rect(), 10);
    }

private:
    KorvChoiceOption _option;
    bool _desktopAction;
};

// The sheet over its window: barrier above, panel at the bottom.
class SheetOverlay : public QWidget {
public:
    SheetOverlay(QWidget* window, const KorvSheetOptions& options) : QWidget(window), _options(options) {
        setFocusPolicy(Qt::StrongFocus);
        panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("korvSheetPanel"));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(16, options.dismissByGesture ? 22 : 16, 16, 16);
        window->installEventFilter(this);
    }
    QWidget* panel;
    std::function<void()> onDismiss;

    void place() {
        QWidget* w = parentWidget();
        setGeometry(w->rect());
        int pw = width();
        if (_options.maxWidth) pw = std::min(pw, *_options.maxWidth);
        const int wanted = panel->sizeHint().height();
        const int limit = _options.isScrollControlled ? height() : height() * 9 / 16;
        const int ph = std::min(wanted, limit);
        panel->setGeometry((width() - pw) / 2, height() - ph, pw, ph);
    }
    bool hasDragHandle() const { return _options.dismissByGesture; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        const KorvTheme& t = KorvTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 0x50));
        const QRectF box = panel->geometry();
        const double radius = _options.topCornerRadius;
        QPainterPath shape;
        shape.moveTo(box.left(), box.bottom() + 1);
        shape.lineTo(box.left(), box.top() + radius);
        shape.quadTo(box.left(), box.top(), box.left() + radius, box.top());
        shape.lineTo(box.right() - radius, box.top());
        shape.quadTo(box.right(), box.top(), box.right(), box.top() + radius);
        shape.lineTo(box.right(), box.bottom() + 1);
        shape.closeSubpath();
        p.fillPath(shape, t.surface);
        if (hasDragHandle()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.onSurfaceAt(0.25));
            p.drawRoundedRect(QRectF(box.center().x() - 18, box.top() + 8, 36, 4), 2, 2);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        _pressAt = event->position();
        if (!panel->geometry().contains(event->position().toPoint()) && _options.dismissByGesture && onDismiss) {
            onDismiss();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A downward drag from the handle area closes a dismissible sheet.
        const QRectF handle(panel->x(), panel->y(), panel->width(), 24);
        if (_options.dismissByGesture && handle.contains(_pressAt) && event->position().y() - _pressAt.y() > 40 &&
            onDismiss) {
            onDismiss();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            if (_options.dismissByGesture && onDismiss) onDismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    KorvSheetOptions _options;
    QPointF _pressAt;
};

QWidget* spacedOptions(const std::vector<KorvChoiceOption>& options, bool row, bool desktopAction,
                       const std::function<void(QString)>& choose, QWidget* parent) {
    auto* box = new QWidget(parent);
    QBoxLayout* layout = row ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(row ? 10 : 8);
    for (const auto& option : options) {
        auto* button = new ChoiceButton(option, desktopAction, box);
        QObject::connect(button, &QPushButton::clicked, box, [choose, value = option.value] { choose(value); });
        layout->addWidget(button, row ? 1 : 0);
    }
    return box;
}

QLabel* choiceText(const QString& text, double px, int weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(korvFont(px, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

}  // namespace sheet_detail

using namespace sheet_detail;

QWidget* currentKorvSheet() { return sheetSlot().data(); }

QCoro::Task<std::optional<QVariant>> showKorvStandardBottomSheet(QWidget* context, KorvSheetBuilder builder,
                                                                 KorvSheetOptions options) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return std::nullopt;
    auto result = korv::Completer<std::optional<QVariant>>::create();
    auto* overlay = new SheetOverlay(window, options);
    QPointer<SheetOverlay> guard(overlay);
    const auto finish = [result, guard](std::optional<QVariant> value) {
        if (result->isCompleted()) return;
        result->complete(std::move(value));
        if (guard) guard->deleteLater();
    };
    overlay->onDismiss = [finish] { finish(std::nullopt); };
    QWidget* content = builder([finish](QVariant value) { finish(std::move(value)); });
    overlay->panel->layout()->addWidget(content);
    QObject::connect(overlay, &QObject::destroyed, [result] { result->complete(std::nullopt); });
    sheetSlot() = overlay;
    overlay->place();
    overlay->show();
    overlay->raise();
    overlay->setFocus();
    if (QWidget* first = content->nextInFocusChain(); first && content->isAncestorOf(first)) first->setFocus();
    const std::optional<QVariant> value = co_await result->wait();
    co_return value;
}

QCoro::Task<std::optional<QString>> showKorvAdaptiveChoice(QWidget* context, bool asDialog,
                                                           std::vector<KorvChoiceOption> options, QString title,
                                                           KorvChoiceConfig config) {
    const KorvTheme& t = KorvTheme::current();
    if (!asDialog) {
        // Named, not temporaries of the await: g++ 12 destroys those twice.
        KorvSheetBuilder builder = [options, title, config, &t](std::function<void(QVariant)> close) -> QWidget* {
                auto* body = new QWidget;
                auto* layout = new QVBoxLayout(body);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                layout->addWidget(choiceText(title, 17, QFont::Bold, t.onSurface, body));
                layout->addSpacing(config.description ? 6 : 16);
                if (config.description) {
                    layout->addWidget(choiceText(*config.description, 13.5, QFont::Normal, t.onSurfaceVariant, body));
                    layout->addSpacing(18);
                }
                const auto choose = [close](QString v) { close(QVariant(v)); };
                if (config.scrollableOptions) {
                    auto* scroll = new QScrollArea(body);
                    scroll->setObjectName(QStringLiteral("korvChoiceScroll"));
                    scroll->setFrameShape(QFrame::NoFrame);
                    scroll->setWidgetResizable(true);
                    scroll->setWidget(spacedOptions(options, false, false, choose, nullptr));
                    lib_korv_ui::showSurfaceThrough(scroll);
                    scroll->setMaximumHeight(std::max(100, int(body->screen() ? body->screen()->size().height() * 0.55
                                                                               : 400)));
                    layout->addWidget(scroll);
                } else {
                    layout->addWidget(spacedOptions(options, config.horizontal, false, choose, body));
                }
                return body;
            };
        auto shown = showKorvStandardBottomSheet(context, std::move(builder));
        const std::optional<QVariant> chosen = co_await std::move(shown);
        if (!chosen) co_return std::nullopt;
        co_return chosen->toString();
    }

    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, t.surface);
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 12);
    auto picked = std::make_shared<std::optional<QString>>();
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(choiceText(title, 16, QFont::Bold, t.onSurface, dialog), 1);
    if (config.showCloseButton) {
        auto* close = new QPushButton(dialog);
        close->setObjectName(QStringLiteral("korvChoiceClose"));
        close->setFlat(true);
        close->setFixedSize(28, 28);
        close->setFont(materialIconFont(20));
        const char32_t cp = materialCodePoint(u"close");
        close->setText(QString::fromUcs4(&cp, 1));
        close->setAccessibleName(QStringLiteral("close"));
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        titleRow->addWidget(close);
    }
    layout->addLayout(titleRow);
    const auto choose = [dialog, picked](QString value) {
        *picked = value;
        if (dialog) dialog->accept();
    };
    if (config.scrollableOptions) {
        dialog->setFixedWidth(420 + 44);
        auto* scroll = new QScrollArea(dialog);
        scroll->setObjectName(QStringLiteral("korvChoiceScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* column = new QWidget;
        auto* cl = new QVBoxLayout(column);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(0);
        if (config.description) cl->addWidget(choiceText(*config.description, 14, QFont::Normal, t.onSurface, column));
        for (const auto& option : options) {
            auto* b = new ChoiceButton(option, false, column);
            QObject::connect(b, &QPushButton::clicked, dialog, [choose, v = option.value] { choose(v); });
            cl->addWidget(b);
        }
        scroll->setWidget(column);
        lib_korv_ui::showSurfaceThrough(scroll);
        scroll->setMaximumHeight(std::max(100, int((dialog->screen() ? dialog->screen()->size().height() : 700) * 0.55)));
        layout->addWidget(scroll);
    } else {
        if (config.description) {
            layout->addWidget(choiceText(*config.description, 14, QFont::Normal, t.onSurfaceVariant, dialog));
        }
        auto* actions = new QHBoxLayout();
        actions->addStretch();
        for (const auto& option : options) {
            auto* b = new ChoiceButton(option, true, dialog);
            QObject::connect(b, &QPushButton::clicked, dialog, [choose, v = option.value] { choose(v); });
            actions->addWidget(b);
        }
        layout->addLayout(actions);
    }
    auto closed = korv::Signal::create();
    QObject::connect(dialog, &QDialog::finished, dialog, [closed] { closed->complete(korv::Unit{}); });
    QObject::connect(dialog, &QObject::destroyed, [closed] { closed->complete(korv::Unit{}); });
    dialog->open();
    co_await closed->wait();
    co_return *picked;
}

}  // namespace lib_korv_ui
