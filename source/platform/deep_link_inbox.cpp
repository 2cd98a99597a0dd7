#include "platform/deep_link_inbox.h"

#include <QDebug>

DeepLinkInbox& DeepLinkInbox::instance() {
    static DeepLinkInbox inbox;
    return inbox;
}

QString DeepLinkInbox::describe(const QUrl& link) {
    return link.scheme() + QStringLiteral("://") + link.host() + link.path();
}

int DeepLinkInbox::offer(const QStringList& arguments) {
    int taken = 0;
    for (const QString& argument : arguments) {
        const QUrl link(argument, QUrl::StrictMode);
        if (!link.isValid() || link.scheme().compare(scheme(), Qt::CaseInsensitive) != 0) continue;
        ++taken;
        qInfo().noquote() << "[DEEPLINK] arrived" << describe(link);
        Q_EMIT linkArrived(link);
    }
    return taken;
}
