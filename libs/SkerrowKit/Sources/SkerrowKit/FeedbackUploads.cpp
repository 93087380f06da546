/*
 * Turns the upload progress of a report's attachments into JSON and back with nlohmann::json.
 * `encode` writes every field but an absent session; `decode` accepts only an object holding an
 * "attachments" array of items with "committed" and "stored", and reports any other shape as no
 * value rather than an exception.
 */
#include "FeedbackUploads.h"

#include "JsonCoding.h"

namespace SkerrowKit {

FeedbackUploads FeedbackUploads::fresh(std::size_t count)
{
    // Each attachment starts with no session, 0 bytes committed and not stored.
    return { std::vector<Attachment>(count) };
}

QByteArray FeedbackUploads::encode() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const Attachment& attachment : attachments) {
        // nlohmann::json keeps object keys sorted, so the text lists committed, session, stored
        // whatever the insertion order.
        nlohmann::json item = { { "committed", attachment.committed }, { "stored", attachment.stored } };
        if (attachment.session)
            item["session"] = *attachment.session;
        list.push_back(std::move(item));
    }
    const nlohmann::json json = { { "attachments", std::move(list) } };
    // Indent -1 gives the compact form; the `replace` handler puts U+FFFD in place of invalid
    // UTF-8 in a session instead of throwing.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<FeedbackUploads> FeedbackUploads::decode(QByteArrayView bytes)
{
    // With exceptions off, malformed text does not throw here; the discarded value it yields goes
    // on to the key checks below.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    try {
        const nlohmann::json& list = Platform::requireKey(json, "attachments");
        if (!list.is_array())
            return std::nullopt;
        FeedbackUploads result;
        for (const nlohmann::json& item : list)
            result.attachments.push_back({ Platform::decodeOptional<QString>(item, "session"),
                Platform::decodeInteger(Platform::requireKey(item, "committed"), "committed"),
                Platform::decodeBool(Platform::requireKey(item, "stored"), "stored") });
        return result;
    } catch (const Platform::DecodingError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace SkerrowKit
