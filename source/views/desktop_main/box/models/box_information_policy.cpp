#include "views/desktop_main/box/models/box_information_policy.h"

const BoxUserResponse* BoxInformationPolicy::targetResponse() const {
    if (!_isFromView || !_response) return nullptr;
    if (_response->boxcode != _box.boxcode || _response->groupcode != _box.groupcode) return nullptr;
    return &*_response;
}

bool BoxInformationPolicy::isInformational() const { return _isFromView && _box.isInformationalMessage(); }

bool BoxInformationPolicy::showsResponse() const { return !isInformational() && targetResponse() != nullptr; }

QString BoxInformationPolicy::personCode() const {
    return showsResponse() ? targetResponse()->usercode : _box.usercode;
}

QString BoxInformationPolicy::personGroupCode() const {
    return showsResponse() ? targetResponse()->groupcode : _box.groupcode;
}

QString BoxInformationPolicy::personLabelKey() const {
    if (isInformational()) return QStringLiteral("box_information_sender");
    return showsResponse() ? QStringLiteral("author") : QStringLiteral("creator");
}

QString BoxInformationPolicy::sectionLabelKey() const {
    return showsResponse() ? QStringLiteral("response_info") : QStringLiteral("document_info");
}

QString BoxInformationPolicy::title(const QString& authorName) const {
    if (!showsResponse()) return _box.title;
    return QStringLiteral("[") + authorName + QStringLiteral("] ") + _box.title;
}

QList<BoxInformationDate> BoxInformationPolicy::dates() const {
    QList<BoxInformationDate> out;
    if (isInformational()) {
        out << BoxInformationDate{QStringLiteral("box_information_sent_date"), _box.insertdate};
        return out;
    }
    if (showsResponse()) {
        const BoxUserResponse* r = targetResponse();
        const bool submitted = r->status == QLatin1String("DONE") || r->status == QLatin1String("APPROVED") ||
                               r->status == QLatin1String("REJECTED");
        if (submitted && r->responsedate) out << BoxInformationDate{QStringLiteral("submission_date"), r->responsedate};
    } else {
        out << BoxInformationDate{QStringLiteral("creation_date"), _box.insertdate};
        out << BoxInformationDate{QStringLiteral("modification_date"), _box.moditydate};
    }
    if (!_box.isFormBox() && !_editsDraftDeadline && _box.hasResponseInputItems()) {
        out << BoxInformationDate{QStringLiteral("box_deadline_title"), _box.scheduledCloseDate()};
    }
    return out;
}
