#pragma once
// Keeps the UI language of every window in step with the main window: the
// main window broadcasts each change with a growing revision; other windows
// apply only newer revisions and ask for the current one when they start.
#include <optional>

#include <QLocale>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class WindowLanguageSync : public QObject {
    Q_OBJECT
public:
    static WindowLanguageSync& instance();

    QString language() const { return _language; }
    QCoro::Task<void> broadcast(QString code);
    bool receive(const korv::Json& args, int senderWindowId);
    std::optional<korv::Json> currentFor(int senderWindowId) const;
    QCoro::Task<void> restoreFromMain();
    void syncFromStore();
    static std::optional<QLocale> localeFor(const QString& code);
    static bool isSupported(const QString& code);

    void resetForTesting();

Q_SIGNALS:
    void languageChanged(const QString& code);

private:
    void updateLanguage(const QString& code);
    QString _language;
    qint64 _receivedRevision = -1;
    qint64 _broadcastRevision = 0;
};
