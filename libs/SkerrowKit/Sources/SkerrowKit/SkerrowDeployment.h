#pragma once

#include <string_view>

namespace SkerrowKit::Deployment {

// The base addresses of the production services. Both end in "/skerrow/" so that request
// paths resolve under it. Every other part of the service takes them from here.
inline constexpr std::string_view ingestHost = "https://ingest.vexlo.com/skerrow/";
inline constexpr std::string_view advertisingHost = "https://ads-ingest.vexlo.com/skerrow/";

} // namespace SkerrowKit::Deployment
