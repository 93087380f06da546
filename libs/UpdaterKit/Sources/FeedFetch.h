#pragma once

#include "NewerUpdateProbe.h"

#include <QByteArray>
#include <QUrl>

#include <stop_token>
#include <variant>

namespace UpdaterKit {

// The feed document as the server answered it. A status of 0 means the answer was not HTTP.
struct FeedResponse {
    int status = 0;
    QByteArray body;
};

// One GET of `url` for the newer-build probe, blocking, on the calling thread: header
// "User-Agent: Trevik NewerUpdateProbe", no cached answer used, and a failure when nothing
// arrives for NewerUpdateProbe::timeout. Stops early, with a transfer error, once `stop` is
// requested.
std::variant<FeedResponse, NewerUpdateProbe::TransferError> fetchFeed(const QUrl& url, std::stop_token stop);

} // namespace UpdaterKit
