#pragma once
// The staff dialog that lists what is known about an image: the stored
// analysis when the attachment carries one, else an analysis made now.
#include <optional>

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "services/media_viewer/image_analysis.h"

class ImageInfoDialog : public QDialog {
    Q_OBJECT
public:
    ImageInfoDialog(QWidget* parent, QString text, std::optional<korv::Json> analysisJson);
    QString text() const { return _text; }

    // Completes once the result dialog is shown; only staff see anything.
    static QCoro::Task<void> show(QWidget* context, std::optional<QString> localPath, std::optional<QString> url,
                                  std::optional<korv::Json> stored);
    // Who counts as staff (the program installs the real check).
    static std::function<bool()> isStaff;

private:
    QString _text;
};
