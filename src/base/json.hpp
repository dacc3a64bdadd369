#pragma once
// The JSON value of the whole program. Ordered, so objects keep the member
// order in which they were built: that is the order the page receives.
#include <nlohmann/json.hpp>

namespace orvan {

using Json = nlohmann::ordered_json;

}  // namespace orvan
