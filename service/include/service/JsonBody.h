#pragma once
// A request body as JSON, for the servers that take JSON from the network. Header only: its users link
// nlohmann_json themselves.
#include <nlohmann/json.hpp>

#include <string>

// The body as JSON; discarded when it is not JSON or nests deeper than maxDepth. A deeper document is
// refused while it is parsed, before it is built (building, copying and freeing nested values recurse).
inline nlohmann::json ParseJsonBody(const std::string& body, int maxDepth) {
    struct TooDeep {};
    using json = nlohmann::json;
    try {
        return json::parse(
            body,
            [maxDepth](int depth, json::parse_event_t event, json&) {
                if ((event == json::parse_event_t::object_start ||
                     event == json::parse_event_t::array_start) &&
                    depth >= maxDepth)
                    throw TooDeep{};
                return true;
            },
            false);
    } catch (const TooDeep&) {
        return json(json::value_t::discarded);
    }
}
