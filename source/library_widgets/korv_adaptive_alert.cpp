#include "library_widgets/korv_adaptive_alert.h"

#include <QMessageBox>

#include "lib_data/localization/korv_localization.h"

void showKorvAdaptiveAlert(QWidget* parent, const QString& title, const QString& content,
                           std::function<void()> onClosed) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, content, QMessageBox::NoButton, parent);
    box->addButton(korv_localization::getLocalizedLabel(QStringLiteral("confirm")), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, [onClosed = std::move(onClosed)](int) {
        if (onClosed) onClosed();
    });
    box->open();
}
