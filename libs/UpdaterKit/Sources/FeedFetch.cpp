// The probe's one HTTP exchange, kept apart so it can move onto the project's shared HTTP
// client without touching the probe.
#include "FeedFetch.h"

#include <curl/curl.h>

#include <memory>

namespace UpdaterKit {

namespace {

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t appendBody(char* data, size_t size, size_t count, void* body)
{
    static_cast<QByteArray*>(body)->append(data, qsizetype(size * count));
    return size * count;
}

// Called by libcurl about once a second and on every chunk; a non-zero answer aborts.
int checkStop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

} // namespace

std::variant<FeedResponse, NewerUpdateProbe::TransferError> fetchFeed(const QUrl& url, std::stop_token stop)
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlFree> curl(initialised ? curl_easy_init() : nullptr);
    if (!curl)
        return NewerUpdateProbe::TransferError { QStringLiteral("The network library could not be started."), false };

    const QByteArray address = url.toEncoded();
    // Nothing cached on the way may answer: the probe exists to see the feed as it is now.
    std::unique_ptr<curl_slist, SlistFree> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    const long timeoutSeconds = long(NewerUpdateProbe::timeout.count());
    QByteArray body;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, NewerUpdateProbe::userAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The timeout counts time without progress, not the whole transfer: a slow but moving
    // download of a large feed is not cut off.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stop);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        const QString detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        return NewerUpdateProbe::TransferError { QStringLiteral("Unable to load the update feed: ") + detail,
            code == CURLE_OPERATION_TIMEDOUT };
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return FeedResponse { int(status), std::move(body) };
}

} // namespace UpdaterKit
