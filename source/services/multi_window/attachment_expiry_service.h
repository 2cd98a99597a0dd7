#pragma once
// The app-wide set of attachment URLs known to be gone from the server, so
// that every window and view stops offering them.
#include <QObject>
#include <QSet>
#include <QString>

class AttachmentExpiryService : public QObject {
    Q_OBJECT
public:
    static AttachmentExpiryService& instance();

    // False for the empty URL.
    static bool isExpired(const QString& url);
    // Adds the URL right after the caller's step (never inside it), then
    // notifies. The empty URL and a URL already known are ignored.
    static void markExpired(const QString& url);
    // Logout: forgets every URL (listeners hear of it).
    static void clearForLogout();
    static void clearForTesting();

Q_SIGNALS:
    void changed();

private:
    AttachmentExpiryService() = default;
    QSet<QString> _expired;
    quint64 _generation = 0;
};
