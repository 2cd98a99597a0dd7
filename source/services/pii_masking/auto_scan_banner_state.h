#pragma once
// The progress of the background personal-data scan of one room, as the
// room screen's banner shows it. Process-wide; the scan sets it (scanning
// with progress, then saving, then idle) and carries one room at a time.
#include <optional>

#include <QObject>
#include <QString>

struct AutoScanBannerState {
    std::optional<QString> roomCode;
    int done = 0;
    int total = 0;
    QString phase = QStringLiteral("idle");  // "idle", "scanning" or "saving"
    bool operator==(const AutoScanBannerState&) const = default;
};

class AutoScanBannerStateNotifier : public QObject {
    Q_OBJECT
public:
    static AutoScanBannerStateNotifier& instance();
    const AutoScanBannerState& value() const { return _value; }
    // Notifies only when the state differs.
    void setValue(const AutoScanBannerState& state);

Q_SIGNALS:
    void changed();

private:
    AutoScanBannerState _value;
};
