#pragma once

#include "HTTPTestServer.h"

#include "skerrow/v1/feedback.pb.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace SkerrowKit {

// The ingest service as the diagnostics transport meets it, on 127.0.0.1, for tests that run the
// real transport and uploader (or the whole application) against something that answers like
// the service:
//
// - POST "/skerrow.v1.IngestService/<Method>" with an "application/proto" body and a write key
//   ("x-skerrow-key"). Track and ReportCrash accept everything they carry, GetConfig hands out
//   the default settings, StartFeedback opens one resumable upload per attachment at
//   "/upload/<n>" on this peer, and SubmitFeedback lists as missing every attachment whose
//   upload is not complete or whose bytes do not match the size and CRC-32C it declares.
//   A wrong content type, a missing key, a body that does not decode or an unknown method gets
//   the protocol's JSON error.
// - PUT "/upload/<n>" with "Content-Range: bytes FIRST-LAST/TOTAL" and those bytes, or
//   "bytes */TOTAL" with none to ask how far the upload has come. The answer is 201 once all
//   bytes are held, else 308 with "Range: bytes=0-<last byte held>" (none while nothing is
//   held). A piece that does not start where the held bytes end is not taken.
//
// Everything received is recorded; each call is also handed, described as JSON, to the
// listener (from the thread that served it).
class SkerrowIngestPeer {
public:
    struct Put {
        QByteArray path;
        QByteArray contentRange;
        qsizetype bytes = 0;
        int status = 0;
    };

    // {"call": "StartFeedback" | "SubmitFeedback" | "Track" | "ReportCrash" | "GetConfig", "status": <HTTP status>,
    //  "request": <the decoded request in protobuf's JSON form>, "missing": [...] (SubmitFeedback only)}
    // or {"call": "PUT", "path": ..., "contentRange": ..., "bytes": n, "status": <HTTP status>}.
    using Listener = std::function<void(const QJsonObject&)>;

    explicit SkerrowIngestPeer(Listener listener = {});
    ~SkerrowIngestPeer();

    SkerrowIngestPeer(const SkerrowIngestPeer&) = delete;
    SkerrowIngestPeer& operator=(const SkerrowIngestPeer&) = delete;

    // "http://127.0.0.1:<port>", the host the transport is configured with.
    QUrl host() const;

    // The names of the calls in the order they were answered; "PUT" for an upload.
    std::vector<QString> calls() const;
    std::vector<skerrow::v1::StartFeedbackRequest> startedFeedback() const;
    std::vector<skerrow::v1::SubmitFeedbackRequest> submittedFeedback() const;
    std::vector<Put> puts() const;
    // The bytes held for the upload at `path` ("/upload/<n>"); empty for an unknown one.
    QByteArray uploaded(const QByteArray& path) const;

private:
    struct Upload {
        qint64 total = 0;
        QByteArray held;
    };

    HTTPKit::HTTPTestServer::Reply answer(const HTTPKit::HTTPTestServer::Request& request);
    HTTPKit::HTTPTestServer::Reply call(const QString& method, const QByteArray& body, QJsonObject& record);
    HTTPKit::HTTPTestServer::Reply put(const HTTPKit::HTTPTestServer::Request& request, QJsonObject& record);
    std::vector<int> missing(const skerrow::v1::Feedback& feedback) const;

    Listener m_listener;
    mutable std::mutex m_lock;
    std::vector<QString> m_calls;
    std::vector<skerrow::v1::StartFeedbackRequest> m_started;
    std::vector<skerrow::v1::SubmitFeedbackRequest> m_submitted;
    std::vector<Put> m_puts;
    std::map<QByteArray, Upload> m_uploads;
    // The upload paths StartFeedback last handed out for each report, by event identifier.
    std::map<std::string, std::vector<QByteArray>> m_reportUploads;
    int m_nextUpload = 1;
    // Last, so that the server stops (and its threads end) before the state they use goes.
    std::unique_ptr<HTTPKit::HTTPTestServer> m_server;
};

} // namespace SkerrowKit
