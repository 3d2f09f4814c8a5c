#pragma once
// Answers of the JSON front ends: a body and its status, and a refusal as {"error": message}.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace kxhttp {

inline constexpr const char* kJsonType = "application/json; charset=utf-8";

inline void Answer(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), kJsonType);
}

inline void Error(httplib::Response& res, int status, const std::string& message) {
    Answer(res, status, nlohmann::json{{"error", message}});
}

}  // namespace kxhttp
