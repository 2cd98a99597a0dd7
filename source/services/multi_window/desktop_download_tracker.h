#pragma once
// Copies of chat attachments the user saved on this computer, recorded in the
// preference "chat_FileCache" under (room code, message code) or (room code,
// key of an attachment given by URL). The set of keys whose copy exists is
// observable, so a file card turns from "Save" to "Open" without its screen
// rebuilding it.
#include <optional>

#include <QObject>
#include <QSet>
#include <QString>

class DesktopDownloadTracker : public QObject {
    Q_OBJECT
public:
    static DesktopDownloadTracker& instance();

    // The recorded path when its file still exists (the key joins `tracked`);
    // a record whose file is gone is removed (and leaves `tracked`).
    static std::optional<QString> resolve(const QString& scope1, const QString& scope2);
    // Records a saved copy (the handler calls it after a save finished).
    static void record(const QString& scope1, const QString& scope2, const QString& path);
    static bool isTracked(const QString& scope1, const QString& scope2);
    // A save action stored the path itself: the key joins `tracked` after this step.
    static void notifyAdded(const QString& scope1, const QString& scope2);
    // Logout: the set empties (listeners hear of it when it held keys).
    static void clearForLogout();
    static void clearForTesting();

Q_SIGNALS:
    void changed();

private:
    DesktopDownloadTracker() = default;
    static QString keyOf(const QString& scope1, const QString& scope2);
    void setTracked(const QString& key, bool tracked);
    QSet<QString> _tracked;
};
