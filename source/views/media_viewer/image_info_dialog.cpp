#include "views/media_viewer/image_info_dialog.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper_downloads.h"
#include "services/media_viewer/media_staging.h"

std::function<bool()> ImageInfoDialog::isStaff;

ImageInfoDialog::ImageInfoDialog(QWidget* parent, QString text, std::optional<korv::Json> analysisJson)
    : QDialog(parent), _text(std::move(text)) {
    setObjectName(QStringLiteral("image-info-dialog"));
    setWindowTitle(QStringLiteral("Image Intelligence"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Image Intelligence"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    title->setFont(bold);
    layout->addWidget(title);
    auto* body = new QPlainTextEdit(_text, this);
    body->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    body->setFont(mono);
    body->setObjectName(QStringLiteral("image-info-text"));
    layout->addWidget(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    buttons->addWidget(copy);
    connect(copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(_text); });
    if (analysisJson) {
        auto* copyJson = new QPushButton(QStringLiteral("Copy JSON"), this);
        buttons->addWidget(copyJson);
        const QString plain = image_analysis::plainJsonText(*analysisJson);
        connect(copyJson, &QPushButton::clicked, this, [plain] { QGuiApplication::clipboard()->setText(plain); });
    }
    auto* ok = new QPushButton(korv_localization::getLocalizedLabel(QStringLiteral("ok_2")), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    resize(520, 420);
}

QCoro::Task<void> ImageInfoDialog::show(QWidget* context, std::optional<QString> localPath, std::optional<QString> url,
                                        std::optional<korv::Json> stored) {
    QPointer<QWidget> caller(context);
    if (!isStaff || !isStaff() || !caller) co_return;
    if (!localPath && !url) co_return;
    std::optional<ImageAnalysisResult> analysis;
    QString heading;
    if (stored && stored->is_object() && !stored->empty()) {
        const korv::Json inner = stored->contains("imageAnalysis") ? (*stored)["imageAnalysis"] : *stored;
        analysis = ImageAnalysisResult::fromJson(inner);
        heading = korv_localization::getLocalizedLabel(QStringLiteral("img_meta_stored"));
    } else {
        heading = korv_localization::getLocalizedLabel(QStringLiteral("img_meta_instant"));
        QString path = localPath && media_staging::isProgramFile(*localPath) ? *localPath : QString();
        if (path.isEmpty() && url && media_staging::isServerUrl(*url)) {
            QCoro::Task<std::optional<QString>> fetching = transfer_helper::getCachedFileFromUrl(*url);
            const std::optional<QString> cached = co_await std::move(fetching);
            if (cached) path = *cached;
        }
        if (!caller) co_return;
        auto* progress = new QDialog(caller);
        progress->setModal(true);
        auto* row = new QHBoxLayout(progress);
        row->addWidget(new QLabel(korv_localization::getLocalizedLabel(QStringLiteral("analyzing_image")), progress));
        progress->show();
        QPointer<QDialog> progressGuard(progress);
        if (!path.isEmpty()) {
            QCoro::Task<std::optional<ImageAnalysisResult>> analysing = ImageIntelligenceService::instance().analyze(path);
            analysis = co_await std::move(analysing);
        }
        if (progressGuard) progressGuard->deleteLater();
        if (!caller) co_return;
    }
    const QString text = image_analysis::infoText(heading, url, analysis,
                                                  korv_localization::getLocalizedLabel(QStringLiteral("img_meta_none")));
    std::optional<korv::Json> json;
    if (analysis) json = analysis->toJson();
    auto* dialog = new ImageInfoDialog(caller, text, json);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->QDialog::show();
}
