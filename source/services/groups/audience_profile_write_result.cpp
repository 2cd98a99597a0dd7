#include "services/groups/audience_profile_write_result.h"

#include "common/korv_json.h"

namespace audience_profile_write_result {

AudienceProfileWriteResult audienceProfileWriteResultOf(int status, const QByteArray& body, bool synthetic) {
    if (synthetic) return AudienceProfileWriteResult::unknown;
    switch (status) {
        case 200: return AudienceProfileWriteResult::ok;
        case 403: {
            const korv::Json v = korv::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
            const bool isDefault = v.is_object() && v.contains("error") && v["error"].is_string() &&
                                   v["error"].get<std::string>() == "forbidden_default_profile";
            return isDefault ? AudienceProfileWriteResult::defaultProfile : AudienceProfileWriteResult::notAdmin;
        }
        case 404: return AudienceProfileWriteResult::notFound;
        case 409: return AudienceProfileWriteResult::conflict;
        default: return AudienceProfileWriteResult::failed;
    }
}

}  // namespace audience_profile_write_result
