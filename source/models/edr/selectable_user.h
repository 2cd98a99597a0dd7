#pragma once
// A group member offered in a selection list (the record editor's students,
// the pickers' rows).
#include "common/korv_json.h"
#include "models/user.h"

struct SelectableUser {
    bool isselected = false;
    UserPtr userinfo;

    // "isselected" and the member's own map under "userinfo".
    korv::Json toJson() const {
        korv::Json j = korv::Json::object();
        j["isselected"] = isselected;
        j["userinfo"] = userinfo ? userinfo->toJson() : korv::Json(nullptr);
        return j;
    }
};
