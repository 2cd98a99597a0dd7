#pragma once
// The tool-window protocol: what a tool window is started with and the
// versioned message "korvani.auxiliary.v1" between windows.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "services/multi_window/multi_window_channel.h"

struct AuxiliaryWindowSpec {
    QString kind;
    QString identity;
    QString title;
    korv::Json payload = korv::Json::object();
    QString language;
    bool dark = false;
    std::optional<double> aspectRatio;
    std::optional<double> initialContentAspectRatio;
    int ownerWindowId = 0;

    // The start argument, written with ownerWindowId as the owner.
    static QString encode(const AuxiliaryWindowSpec& spec, int ownerWindowId);
    // Throws AuxiliaryFormatError with the rule's code.
    static AuxiliaryWindowSpec decode(const korv::Json& value);
    static bool isAuxiliary(const korv::Json& value);
};

class AuxiliaryFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AuxiliaryInitialGeometry {
    QRectF frame;
    QSizeF minimumSize;
    // Throws AuxiliaryFormatError ("invalid_initial_window_geometry",
    // "initial_window_work_area_too_small").
    static AuxiliaryInitialGeometry fit(QSizeF decoration, QRectF area, double contentAspectRatio);
};

class AuxiliaryWindowService {
public:
    using Handler = std::shared_ptr<std::function<QCoro::Task<korv::Json>(int senderWindowId, korv::Json payload)>>;

    static constexpr int kMaxMessageBytes = 65536;
    static constexpr int kRequestLimitMs = 3000;

    // Sends one message and waits at most 3 s for the answer (then throws
    // WindowCallError "timeout"); throws AuxiliaryFormatError("invalid_auxiliary_request")
    // before sending, WindowCallError as the channel reports.
    static QCoro::Task<korv::Json> request(int targetWindowId, QString action, korv::Json payload = korv::Json::object());
    // The receiving side; throws WindowCallError with the protocol's codes.
    static QCoro::Task<korv::Json> handle(korv::Json args, int senderWindowId);
    static void registerAction(const QString& action, Handler handler);
    static void unregisterAction(const QString& action, const Handler& handler);
    // Closes a tool window; the main window (id 0 or below) never.
    static QCoro::Task<void> close(int windowId);
    // Opens the tool window of the requested kind and identity and answers its
    // id. One that runs already is brought forward and handed the requested
    // title and payload (action kReopenAction) instead of starting another
    // process; onCreated is then not called. A new window is bound through
    // onCreated before it is titled, placed and shown. Opens of one kind and
    // identity at once share one window.
    static QCoro::Task<int> open(AuxiliaryWindowSpec spec, std::function<void(int windowId)> onCreated = {});
    static constexpr const char* kReopenAction = "window.reopen";
    // The frame a new tool window opens with: fitted to its content's aspect
    // ratio when it has one and the placement is known, else its default size
    // centred in the work area, never larger than the area nor smaller than
    // its minimum. No placement: the default size at (0, 0).
    static WindowFrame initialFrame(const AuxiliaryWindowSpec& spec, const std::optional<WindowFitMetrics>& placement);
    // Forgets the windows this engine opened (tests).
    static void resetForTesting();
    static QSizeF initialSize(std::optional<double> aspectRatio);

    static std::function<void(const QString&)> log;
};
