#pragma once
// What the information panel beside a box shows: whose box or response it
// is, which dates apply, whether tags show and how the section is titled.
// Every label is a localisation key.
#include <optional>

#include <QList>
#include <QString>

#include "common/korv_clock.h"
#include "views/desktop_main/box/models/box_main.h"

struct BoxInformationDate {
    QString labelKey;
    std::optional<korv::TimePoint> date;
};

class BoxInformationPolicy {
public:
    BoxInformationPolicy(const BoxMain& box, std::optional<BoxUserResponse> response, bool isFromView,
                         bool editsDraftDeadline)
        : _box(box), _response(std::move(response)), _isFromView(isFromView), _editsDraftDeadline(editsDraftDeadline) {}

    const BoxUserResponse* targetResponse() const;
    bool isInformational() const;
    bool showsResponse() const;
    QString personCode() const;
    QString personGroupCode() const;
    bool showTags() const { return !isInformational(); }
    QString personLabelKey() const;
    QString sectionLabelKey() const;
    QList<BoxInformationDate> dates() const;
    // The response author's name in square brackets before the title when a response shows.
    QString title(const QString& authorName) const;

private:
    const BoxMain& _box;
    std::optional<BoxUserResponse> _response;
    bool _isFromView;
    bool _editsDraftDeadline;
};
