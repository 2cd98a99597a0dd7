#include "views/project_room/custom_analysis_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"
#include "views/project_room/project_room_seams.h"

namespace custom_analysis_detail {
QString caLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
QString caLabelWith(const char* key, QMap<QString, QString> params) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), params);
}
QLabel* wrapped(const QString& text, QWidget* parent, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
}  // namespace custom_analysis_detail

using namespace custom_analysis_detail;

CustomAnalysisDialog::CustomAnalysisDialog(QString roomCode, bool asSheet, QWidget* parent)
    : QDialog(parent), _roomCode(std::move(roomCode)), _asSheet(asSheet) {
    setObjectName(asSheet ? QStringLiteral("customAnalysisSheet") : QStringLiteral("customAnalysisDialog"));
    setWindowTitle(caLabel("report_custom_request"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);

    auto* title = new QHBoxLayout;
    auto* titleText = wrapped(caLabel("report_custom_request"), this, true);
    title->addWidget(titleText, 1);
    _helpButton = new QToolButton(this);
    _helpButton->setObjectName(QStringLiteral("helpToggle"));
    _helpButton->setText(caLabel("report_help_label"));
    connect(_helpButton, &QToolButton::clicked, this, [this] { toggleHelp(); });
    title->addWidget(_helpButton);
    if (_asSheet) {
        _closeButton = new QToolButton(this);
        _closeButton->setObjectName(QStringLiteral("sheetClose"));
        _closeButton->setText(QStringLiteral("✕"));
        _closeButton->setAccessibleName(caLabel("board_close"));
        connect(_closeButton, &QToolButton::clicked, this, [this] { reject(); });
        title->addWidget(_closeButton);
    }
    column->addLayout(title);

    _pages = new QStackedLayout;
    _loadingPage = new QLabel(QStringLiteral("…"), this);
    _loadingPage->setMinimumHeight(80);
    static_cast<QLabel*>(_loadingPage)->setAlignment(Qt::AlignCenter);
    _pages->addWidget(_loadingPage);

    _failedPage = new QWidget(this);
    {
        auto* v = new QVBoxLayout(_failedPage);
        auto* head = wrapped(caLabel("report_settings_load_failed"), _failedPage, true);
        head->setAlignment(Qt::AlignCenter);
        auto* desc = wrapped(caLabel("report_settings_load_failed_desc"), _failedPage);
        desc->setAlignment(Qt::AlignCenter);
        v->addStretch();
        v->addWidget(head);
        v->addWidget(desc);
        v->addStretch();
    }
    _pages->addWidget(_failedPage);

    _editorPage = new QWidget(this);
    {
        auto* v = new QVBoxLayout(_editorPage);
        v->addWidget(wrapped(caLabel("report_custom_request_desc"), _editorPage));
        auto* box = new QFrame(_editorPage);
        box->setFrameShape(QFrame::StyledPanel);
        auto* boxRow = new QHBoxLayout(box);
        auto* boxText = new QVBoxLayout;
        boxText->addWidget(wrapped(caLabel("report_use_standard_briefing"), box, true));
        _standardDesc = wrapped(QString(), box);
        boxText->addWidget(_standardDesc);
        boxRow->addLayout(boxText, 1);
        _standardSwitch = new QCheckBox(box);
        _standardSwitch->setObjectName(QStringLiteral("standardSwitch"));
        _standardSwitch->setAccessibleName(caLabel("report_use_standard_briefing"));
        connect(_standardSwitch, &QCheckBox::clicked, this, [this](bool on) {
            _standardSwitch->setChecked(_standardOn);  // the state decides, after a possible question
            korv::runDetached(toggleStandard(on), "REPORT.toggleStandard");
        });
        boxRow->addWidget(_standardSwitch);
        v->addWidget(box);

        auto* labelRow = new QHBoxLayout;
        labelRow->addWidget(wrapped(caLabel("report_custom_request_label"), _editorPage, true), 1);
        auto* copy = new QToolButton(_editorPage);
        copy->setObjectName(QStringLiteral("copyRequest"));
        copy->setText(caLabel("admin_btn_copy"));
        connect(copy, &QToolButton::clicked, this, [this] { copyToClipboard(); });
        labelRow->addWidget(copy);
        v->addLayout(labelRow);

        _editor = new QPlainTextEdit(_editorPage);
        _editor->setObjectName(QStringLiteral("requestField"));
        _editor->setPlaceholderText(caLabel("report_custom_request_hint"));
        _editor->setMinimumHeight(_editor->fontMetrics().lineSpacing() * 9 + 12);
        connect(_editor, &QPlainTextEdit::textChanged, this, [this] { rebuild(); });
        v->addWidget(_editor, 1);
        _counter = new QLabel(_editorPage);
        _counter->setObjectName(QStringLiteral("requestCounter"));
        _counter->setAlignment(Qt::AlignRight);
        v->addWidget(_counter);
        _overNotice = new QLabel(_editorPage);
        _overNotice->setObjectName(QStringLiteral("requestOverNotice"));
        _overNotice->setAlignment(Qt::AlignRight);
        v->addWidget(_overNotice);

        _helpBox = new QFrame(_editorPage);
        auto* help = new QVBoxLayout(_helpBox);
        const auto helpLine = [&](const char* title, const QString& text) {
            help->addWidget(wrapped(QStringLiteral("「") + caLabel(title) + QStringLiteral("」"), _helpBox, true));
            help->addWidget(wrapped(text, _helpBox));
        };
        helpLine("report_use_standard_briefing", caLabel("report_help_standard_briefing"));
        helpLine("report_help_how_to_use", caLabel("report_help_how_to_desc"));
        helpLine("common_example", caLabel("report_help_example_text"));
        help->addWidget(wrapped(caLabelWith("report_char_limit_help", {{QStringLiteral("maxOn"), QStringLiteral("500")},
                                                                        {QStringLiteral("maxOff"), QStringLiteral("1000")}}),
                                _helpBox));
        v->addWidget(_helpBox);
    }
    _pages->addWidget(_editorPage);
    column->addLayout(_pages, 1);

    _actionsFailed = new QWidget(this);
    {
        auto* row = new QHBoxLayout(_actionsFailed);
        row->addStretch();
        auto* close = new QPushButton(caLabel("board_close"), _actionsFailed);
        connect(close, &QPushButton::clicked, this, [this] { reject(); });
        auto* reload = new QPushButton(caLabel("report_reload_label"), _actionsFailed);
        reload->setObjectName(QStringLiteral("reloadConfig"));
        connect(reload, &QPushButton::clicked, this, [this] { korv::runDetached(retry(), "REPORT.retryConfig"); });
        row->addWidget(close);
        row->addWidget(reload);
    }
    _actionsReady = new QWidget(this);
    {
        auto* row = new QHBoxLayout(_actionsReady);
        row->addStretch();
        _cancelButton = new QPushButton(caLabel("admin_input_cancel"), _actionsReady);
        connect(_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
        _savingMark = new QLabel(QStringLiteral("…"), _actionsReady);
        _saveButton = new QPushButton(caLabel("save_file"), _actionsReady);
        _saveButton->setObjectName(QStringLiteral("saveConfig"));
        _saveButton->setDefault(true);
        connect(_saveButton, &QPushButton::clicked, this, [this] { korv::runDetached(save(), "REPORT.saveConfig"); });
        row->addWidget(_cancelButton);
        row->addWidget(_savingMark);
        row->addWidget(_saveButton);
    }
    column->addWidget(_actionsFailed);
    column->addWidget(_actionsReady);

    if (_asSheet && parent) {
        resize(parent->window()->width(), static_cast<int>(parent->window()->height() * 0.92));
    } else {
        resize(560, 560);
    }
    rebuild();
    korv::runDetached(load(), "REPORT.loadConfig");
}

CustomAnalysisDialog::~CustomAnalysisDialog() = default;

QString CustomAnalysisDialog::text() const { return _editor->toPlainText(); }
void CustomAnalysisDialog::setText(const QString& text) { _editor->setPlainText(text); }
int CustomAnalysisDialog::length() const { return static_cast<int>(text().toUcs4().size()); }

void CustomAnalysisDialog::rebuild() {
    _pages->setCurrentWidget(_loading ? _loadingPage : _loadFailed ? _failedPage : _editorPage);
    _helpButton->setVisible(!_loading && !_loadFailed);
    _helpButton->setText(caLabel("report_help_label") + (_helpOpen ? QStringLiteral(" ▴") : QStringLiteral(" ?")));
    _helpBox->setVisible(_helpOpen);
    _standardSwitch->setChecked(_standardOn);
    _standardSwitch->setEnabled(!_saving);
    _standardDesc->setText(caLabel(_standardOn ? "report_standard_on_desc" : "report_standard_off_desc"));
    const bool isOver = over();
    _counter->setText(QString::number(length()) + QStringLiteral(" / ") + QString::number(limit()));
    _counter->setStyleSheet(isOver ? QStringLiteral("color:#D32F2F;font-weight:bold;") : QStringLiteral("color:palette(mid);"));
    _overNotice->setVisible(isOver);
    _overNotice->setText(caLabelWith("report_reduce_to_max", {{QStringLiteral("max"), QString::number(limit())}}));
    _overNotice->setStyleSheet(QStringLiteral("color:#D32F2F;"));
    _actionsFailed->setVisible(!_loading && _loadFailed);
    _actionsReady->setVisible(!_loading && !_loadFailed);
    _cancelButton->setEnabled(!_saving);
    _savingMark->setVisible(_saving);
    _saveButton->setVisible(!_saving);
    _saveButton->setEnabled(!isOver);
    if (_closeButton) _closeButton->setEnabled(!_saving);
}

void CustomAnalysisDialog::snack(const QString& key) {
    project_room_ui::replaceSnack(_snack, this, korv_localization::getLocalizedLabel(key));
}

QCoro::Task<void> CustomAnalysisDialog::load() {
    QPointer<CustomAnalysisDialog> self(this);
    auto read = korv::startDetached(HttpHelper::create()->getBriefingConfig(_roomCode));
    const std::optional<BriefingConfig> config = co_await read->wait(this);
    if (!self) co_return;
    if (!config) {
        _loadFailed = true;
    } else {
        _standardOn = config->standardOn;
        _shareWithTeachers = config->shareWithTeachers;
        _loadFailed = false;
        _loading = false;
        _editor->setPlainText(config->customPrompt);
    }
    _loading = false;
    rebuild();
}

QCoro::Task<void> CustomAnalysisDialog::retry() {
    _loading = true;
    _loadFailed = false;
    rebuild();
    co_await load();
}

QCoro::Task<void> CustomAnalysisDialog::toggleStandard(bool value) {
    if (value == _standardOn) co_return;
    if (value && length() > kLimitStandard) {
        QPointer<CustomAnalysisDialog> self(this);
        const QString body = caLabelWith("report_reenable_default_briefing_body", {{QStringLiteral("max"), QStringLiteral("500")}});
        auto asked = korv::startDetached(lib_korv_ui::showKorvAdaptiveConfirm(
            this, body, QStringLiteral("report_reenable_default_briefing_title"), QStringLiteral("report_continue_delete"),
            QStringLiteral("cancel_2")));
        const bool yes = co_await asked->wait(this);
        if (!self || !yes) co_return;
        _editor->clear();
    }
    _standardOn = value;
    rebuild();
}

QCoro::Task<void> CustomAnalysisDialog::save() {
    if (_saving || _loadFailed || _loading || over()) co_return;
    _saving = true;
    rebuild();
    QPointer<CustomAnalysisDialog> self(this);
    auto write = korv::startDetached(
        HttpHelper::create()->setBriefingConfig(_roomCode, text().trimmed(), _shareWithTeachers, _standardOn));
    const bool ok = co_await write->wait(this);
    if (!self) co_return;
    if (ok) {
        _outcome = QStringLiteral("saved");
        accept();
        co_return;
    }
    qaivDebugPrint(QStringLiteral("[REPORT] briefing config save refused for room ") + _roomCode);
    _saving = false;
    rebuild();
    snack(QStringLiteral("report_save_failed"));
}

void CustomAnalysisDialog::copyToClipboard() {
    if (text().trimmed().isEmpty()) return;
    QGuiApplication::clipboard()->setText(text());
    snack(QStringLiteral("report_copied_input"));
}

void CustomAnalysisDialog::toggleHelp() {
    _helpOpen = !_helpOpen;
    rebuild();
}
