#pragma once
// The one drawing of both box cards (sent and received), for the standalone
// widgets and for list delegates alike. Every length is × scale.
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "library_widgets/box_cards/box_card_status.h"

class QPainter;

// One tag chip of the box cards: "#" + tag + " " and its laid-out width.
struct KorvTagWidget {
    QString text;
    double width = 0;
};

struct KorvTagRow {
    QList<KorvTagWidget> shown;
    int hidden = 0;  // shown as "+N"
};

// How many chips of these widths show: the chip with which the running sum
// first exceeds half the nominal width is the last one.
int fitKorvTagWidths(const QList<double>& widths, double width);
// Chips of the tags; the chip with which the running width first exceeds
// width / 2 (unscaled) is the last shown.
KorvTagRow createKorvTagWidges(const QStringList& tags, double width, double scale);

struct BoxCardLook {
    double width = 250;
    double scale = 1;
    BoxCardMode mode = BoxCardMode::list;
    bool desktop = true;
    bool hovered = false;
    bool selected = false;
    bool focused = false;

    QColor gradientFrom;
    QColor gradientTo;
    QString headerIcon;  // Material icon name, or "box_message" for the app's own icon
    QString title;

    const QImage* picture = nullptr;  // null: the default picture
    std::optional<QString> lockIcon;
    int ownResponses = 0;  // the "+N" pill from 2
    bool notificationsOff = false;

    std::optional<QString> deadlineText;
    QColor deadlineColor = QColor(0xBA000000);
    bool deadlineStrong = false;
    QList<QPair<QString, QString>> dateLines;  // time, label
    bool twoDateLines = true;
    std::optional<QString> description;  // chat and review modes
    std::optional<QString> senderName;
    const QImage* senderPicture = nullptr;
    KorvTagRow tags;
    bool sortTypeSet = false;

    bool statusColumn = false;
    BoxStatusView status;
    // The badge at the card's top right corner (already scaled).
    std::optional<QString> cornerIcon;
    double cornerRadius = 12;
    double cornerIconSize = 14;
    bool cornerTransparent = false;
};

QSizeF boxCardSize(const BoxCardLook& look);
void paintBoxCard(QPainter& painter, const QRectF& rect, const BoxCardLook& look);
// Where the status view stands (the gauge's tap area).
QRectF boxCardStatusRect(const QRectF& rect, const BoxCardLook& look);
// The colours of the current theme the status rules read.
box_status_resolver::StatusScheme boxCardScheme();
