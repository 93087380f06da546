#include "SkerrowIngestPeer.h"

#include "CRC32C.h"
#include "MessageCoding.h"

#include "skerrow/v1/config.pb.h"
#include "skerrow/v1/crash.pb.h"
#include "skerrow/v1/event.pb.h"

#include <google/protobuf/util/json_util.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace SkerrowKit {

namespace v1 = skerrow::v1;
using Reply = HTTPKit::HTTPTestServer::Reply;
using Request = HTTPKit::HTTPTestServer::Request;

namespace {

// The request path is matched against these prefixes with startsWith.
const QByteArray servicePrefix = "/skerrow.v1.IngestService/";
const QByteArray uploadPrefix = "/upload/";

// The protocol's error body, with the HTTP status it goes with.
Reply connectError(int status, const char* code, const QString& message)
{
    // The error body is a compact JSON object with code and message.
    const QJsonObject error { { "code", QString::fromLatin1(code) }, { "message", message } };
    return { status, { { "Content-Type", "application/json" } }, QJsonDocument(error).toJson(QJsonDocument::Compact) };
}

Reply protoReply(const google::protobuf::Message& message)
{
    return { 200, { { "Content-Type", "application/proto" } }, encodeMessage(message) };
}

// Proto field names are kept as they are; if conversion fails, the result is an empty object.
QJsonObject asJson(const google::protobuf::Message& message)
{
    std::string text;
    google::protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    if (!google::protobuf::util::MessageToJsonString(message, &text, options).ok())
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The request in `body`, also put into `record` as JSON; none when it does not decode.
template <typename Message> std::optional<Message> decoded(const QByteArray& body, QJsonObject& record)
{
    // Only MessageDecodingError is caught; the JSON goes into the record only when decoding
    // succeeds.
    try {
        Message message = decodeMessage<Message>(body);
        record.insert("request", asJson(message));
        return message;
    } catch (const MessageDecodingError&) {
        return std::nullopt;
    }
}

} // namespace

// The server's handler captures this, so the peer must outlive the server.
SkerrowIngestPeer::SkerrowIngestPeer(Listener listener)
    : m_listener(std::move(listener))
    , m_server(std::make_unique<HTTPKit::HTTPTestServer>([this](const Request& request) { return answer(request); }))
{
}

SkerrowIngestPeer::~SkerrowIngestPeer()
{
    // The server goes first, so no handler runs while the other members are being destroyed.
    m_server.reset();
}

QUrl SkerrowIngestPeer::host() const
{
    return QUrl(m_server->url());
}

// Each accessor copies under the lock, so tests can read while requests are being served.
std::vector<QString> SkerrowIngestPeer::calls() const
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

std::vector<v1::StartFeedbackRequest> SkerrowIngestPeer::startedFeedback() const
{
    std::lock_guard lock(m_lock);
    return m_started;
}

std::vector<v1::SubmitFeedbackRequest> SkerrowIngestPeer::submittedFeedback() const
{
    std::lock_guard lock(m_lock);
    return m_submitted;
}

std::vector<SkerrowIngestPeer::Put> SkerrowIngestPeer::puts() const
{
    std::lock_guard lock(m_lock);
    return m_puts;
}

QByteArray SkerrowIngestPeer::uploaded(const QByteArray& path) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_uploads.find(path);
    // An unknown path and an upload with nothing held both give an empty array.
    return found == m_uploads.end() ? QByteArray() : found->second.held;
}

Reply SkerrowIngestPeer::answer(const Request& request)
{
    QJsonObject record;
    Reply reply;
    // The checks run in order: route, then content type, then write key. The key must be present,
    // but its value is never checked.
    if (request.method == "PUT" && request.path.startsWith(uploadPrefix)) {
        reply = put(request, record);
    } else if (request.method != "POST" || !request.path.startsWith(servicePrefix)) {
        reply = connectError(404, "unimplemented", QStringLiteral("no such method"));
        record = { { "call", QString::fromLatin1(request.method + ' ' + request.path) } };
    } else {
        const QString method = QString::fromLatin1(request.path.mid(servicePrefix.size()));
        record = { { "call", method } };
        // Parameters are cut off and the value lowercased, so "Application/Proto; x=1" passes.
        const QByteArray contentType = request.header("content-type").split(';').value(0).trimmed().toLower();
        if (contentType != "application/proto")
            reply = connectError(415, "unknown", QStringLiteral("only application/proto is spoken here"));
        else if (request.header("x-skerrow-key").isEmpty())
            reply = connectError(401, "unauthenticated", QStringLiteral("a write key is required"));
        else
            reply = call(method, request.body, record);
    }
    // Every request is recorded, error replies included.
    record.insert("status", reply.status);
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(record.value("call").toString());
    }
    // The listener runs outside the lock, so it may call the accessors.
    if (m_listener)
        m_listener(record);
    return reply;
}

Reply SkerrowIngestPeer::call(const QString& method, const QByteArray& body, QJsonObject& record)
{
    const Reply undecodable = connectError(400, "invalid_argument", QStringLiteral("the request does not decode"));
    // The lock is held for the whole dispatch, including the building of upload URLs.
    std::lock_guard lock(m_lock);
    if (method == u"Track") {
        const auto request = decoded<v1::TrackRequest>(body, record);
        if (!request)
            return undecodable;
        v1::TrackResponse response;
        // accepted echoes the number of events, so an identity-only Track gets 0.
        response.set_accepted(request->events_size());
        return protoReply(response);
    }
    if (method == u"ReportCrash") {
        const auto request = decoded<v1::ReportCrashRequest>(body, record);
        if (!request)
            return undecodable;
        v1::ReportCrashResponse response;
        response.set_accepted(request->reports_size());
        return protoReply(response);
    }
    if (method == u"GetConfig")
        return decoded<v1::GetConfigRequest>(body, record) ? protoReply(v1::GetConfigResponse()) : undecodable;
    if (method == u"StartFeedback") {
        const auto request = decoded<v1::StartFeedbackRequest>(body, record);
        if (!request)
            return undecodable;
        m_started.push_back(*request);
        // A report that starts again gets fresh addresses; what its old ones hold no longer counts.
        v1::StartFeedbackResponse response;
        // Paths are keyed by the report's event id. The old uploads stay in m_uploads, but this
        // report no longer points to them.
        std::vector<QByteArray>& paths = m_reportUploads[request->feedback().event_id()];
        paths.clear();
        for (const v1::FeedbackAttachment& attachment : request->feedback().attachments()) {
            // The counter yields /upload/0, /upload/1 and so on, unique across reports.
            const QByteArray path = uploadPrefix + QByteArray::number(m_nextUpload++);
            // The expected total is the declared size, and nothing is held yet.
            m_uploads[path] = Upload { attachment.size(), {} };
            paths.push_back(path);
            response.add_uploads()->set_upload_url(m_server->url(QString::fromLatin1(path)).toStdString());
        }
        return protoReply(response);
    }
    if (method == u"SubmitFeedback") {
        const auto request = decoded<v1::SubmitFeedbackRequest>(body, record);
        if (!request)
            return undecodable;
        m_submitted.push_back(*request);
        v1::SubmitFeedbackResponse response;
        QJsonArray missingIndexes;
        for (const int index : missing(request->feedback())) {
            response.add_missing(index);
            missingIndexes.append(index);
        }
        record.insert("missing", missingIndexes);
        return protoReply(response);
    }
    // Unknown methods get the same 404 as unknown routes.
    return connectError(404, "unimplemented", QStringLiteral("no such method"));
}

// An attachment is whole only when its upload holds exactly the declared size and its CRC32C
// matches. With two attachments declared but one path assigned, index 1 is reported missing.
std::vector<int> SkerrowIngestPeer::missing(const v1::Feedback& feedback) const
{
    std::vector<int> result;
    const auto found = m_reportUploads.find(feedback.event_id());
    for (int i = 0; i < feedback.attachments_size(); ++i) {
        const v1::FeedbackAttachment& declared = feedback.attachments(i);
        const Upload* upload = nullptr;
        if (found != m_reportUploads.end() && std::size_t(i) < found->second.size())
            upload = &m_uploads.at(found->second[std::size_t(i)]);
        const bool whole = upload && upload->held.size() == declared.size()
            && CRC32C::finish(
                   CRC32C::update(CRC32C::initial, upload->held.constData(), std::size_t(upload->held.size())))
                == declared.crc32c();
        if (!whole)
            result.push_back(i);
    }
    return result;
}

Reply SkerrowIngestPeer::put(const Request& request, QJsonObject& record)
{
    static const QRegularExpression rangeForm(QStringLiteral(R"(^bytes (?:(\d+)-(\d+)|\*)/(\d+)$)"));
    const QByteArray contentRange = request.header("content-range");
    // The query string is ignored when looking up the upload.
    const QByteArray path = request.path.split('?').value(0);
    record = { { "call", "PUT" }, { "path", QString::fromLatin1(path) },
        { "contentRange", QString::fromLatin1(contentRange) }, { "bytes", qint64(request.body.size()) } };

    std::lock_guard lock(m_lock);
    Reply reply;
    const auto found = m_uploads.find(path);
    const QRegularExpressionMatch range = rangeForm.match(QString::fromLatin1(contentRange));
    if (found == m_uploads.end()) {
        reply.status = 404;
    } else if (!range.hasMatch() || range.captured(3).toLongLong() != found->second.total) {
        reply.status = 400;
    } else {
        Upload& upload = found->second;
        if (!range.captured(1).isEmpty()) {
            const qint64 first = range.captured(1).toLongLong();
            const qint64 last = range.captured(2).toLongLong();
            // A chunk is kept only when it starts where the held bytes end, its length matches the
            // range, and it fits the total. Example: with 100 held, "bytes 100-199/300" and 100
            // body bytes, 200 are held.
            if (first == upload.held.size() && last - first + 1 == request.body.size() && last < upload.total)
                upload.held += request.body;
        }
        // 201 means complete; 308 means more is expected. A chunk that is not kept still gets the
        // current progress.
        reply.status = upload.held.size() == upload.total ? 201 : 308;
        // Continuing the example, the reply carries Range "bytes=0-199". With nothing held, no
        // Range header is sent.
        if (reply.status == 308 && !upload.held.isEmpty())
            reply.headers.append({ "Range", "bytes=0-" + QByteArray::number(upload.held.size() - 1) });
    }
    // Every PUT is logged, including those answered with 404 or 400.
    m_puts.push_back(Put { path, contentRange, request.body.size(), reply.status });
    return reply;
}

} // namespace SkerrowKit
