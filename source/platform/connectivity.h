#pragma once
// Whether the operating system reports any network, and whether it is mobile
// data. Backed by QNetworkInformation where a backend exists; otherwise the
// line counts as connected, and tests drive the report themselves.
#include <QObject>
#include <QStringList>

class QNetworkInformation;

namespace korv {

class Connectivity : public QObject {
    Q_OBJECT
public:
    static Connectivity& instance();

    bool isUp() const { return _up; }
    bool isMobileData() const { return _medium == QLatin1String("mobile"); }
    // The present kinds of connection: empty when down, else one of "wifi",
    // "ethernet", "mobile", "bluetooth" or "other".
    QStringList kinds() const;
    // Whether the platform reports changes (a backend was loaded).
    bool hasBackend() const { return _backend != nullptr; }

    // Replaces the report (tests, or a platform without a backend).
    // medium: one of the kinds above; empty derives it from mobileData, and a
    // medium given decides mobileData.
    void setReport(bool up, bool mobileData = false, const QString& medium = QString());

Q_SIGNALS:
    // Every change of the report.
    void changed(bool up);

private:
    Connectivity();
    void readBackend();
    QNetworkInformation* _backend = nullptr;
    bool _up = true;
    QString _medium = QStringLiteral("other");
};

}  // namespace korv
