#pragma once
// One content item of a box page (input field, check box, radio group, list,
// date, image, sketch, signature, approval block or group) and its JSON form.
// Boxes carry their items as JSON objects; the editor and the answering views
// turn each into this record and back.
#include <memory>
#include <optional>

#include <QRgb>
#include <QString>

#include "common/korv_json.h"

namespace ColorUtils {
// "#RRGGBB": the alpha is not written.
QString colorToHex(QRgb color);
// Six hex digits (with or without "#") are opaque; eight carry their alpha.
// None when the text is not hexadecimal.
std::optional<QRgb> colorFromString(const QString& text);
}  // namespace ColorUtils

// One of the nine alignment texts; "CENTER" for anything unknown.
QString normalizeAlign(const korv::Json* value);

class MovableBoxData {
public:
    // Tells items apart across rebuilds; copies keep it.
    struct Identity {};

    int pageindex = 0;
    int index = 0;
    int parentindex = -1;
    QRgb color = 0xFF6EA9E6;
    std::optional<int> selectionStartPosition;
    std::optional<int> selectionStartSize;
    double px = 0;
    double py = 0;
    double width = 0;
    double height = 0;
    double fontscale = 1.0;
    bool visible = false;
    bool focus = false;
    bool isselected = false;
    QString name;
    QString formdescription;
    bool dateisrange = false;
    std::optional<QString> daterangeend;
    QString type = QStringLiteral("text");
    bool bnecessity = false;
    bool isalterflag = false;
    bool acceptsinput = true;
    QString imagefit = QStringLiteral("cover");
    bool sketchenabled = false;
    QString sketchbg = QStringLiteral("image");
    QString sketchbgcolor = QStringLiteral("#FFFFFFFF");
    double checkboxscale = 1.0;
    int limitcount = -1;
    int targetgroupid = 0;
    QString targetuserid;
    korv::Json targetusercodes = korv::Json::array();
    korv::Json forwardsusercodes = korv::Json::array();
    std::optional<korv::Json> value;
    korv::Json listitems = korv::Json::array();
    korv::Json radioitems = korv::Json::array();
    korv::Json formatitems = korv::Json::array();
    QString formatcode;
    QString align = QStringLiteral("CENTER");
    bool storedItem = false;
    std::shared_ptr<const Identity> identity = std::make_shared<const Identity>();

    // Throws korv::RecordParseError for a missing or mistyped required value.
    static MovableBoxData fromJson(const korv::Json& map);
    korv::Json toJson() const;

    // The replacements of copyWith; an unset member keeps the item's value.
    struct Changes {
        std::optional<bool> acceptsInput;
        std::optional<QString> align;
        std::optional<bool> bNecessity;
        std::optional<double> checkboxScale;
        std::optional<QRgb> color;
        std::optional<QString> dateRangeEnd;  // the empty text clears the range end
        std::optional<bool> focus;
        std::optional<double> fontScale;
        std::optional<QString> formDescription;
        std::optional<QString> formatCode;
        std::optional<korv::Json> formatItems;
        std::optional<korv::Json> forwardsUserCodes;
        std::optional<double> height;
        std::optional<QString> imageFit;
        std::optional<bool> isAlterFlag;
        std::optional<int> limitCount;
        std::optional<korv::Json> listItems;
        std::optional<QString> name;
        std::optional<int> parentIndex;
        std::optional<korv::Json> radioItems;
        std::optional<bool> sketchEnabled;
        std::optional<korv::Json> targetUserCodes;
        std::optional<QString> type;
        std::optional<korv::Json> value;  // a value whose text form is empty clears it
        std::optional<double> width;
    };
    MovableBoxData copyWith(const Changes& changes) const;
    bool sameItem(const MovableBoxData& other) const { return identity == other.identity; }
};
