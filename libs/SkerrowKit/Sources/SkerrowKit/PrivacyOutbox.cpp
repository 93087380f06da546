/*
 * Keeps the identity-update queue in a JSON file. encode writes the revision, the base64 of the
 * latest update, a map of base64 pending updates keyed by installation, and the granted list.
 * decode turns that back into a State and refuses the whole file when any field is malformed. open
 * reads the file within a size bound and falls back to the empty state. store and retire change
 * the in-memory state, then save rewrites the whole file, so the state in memory is what the file
 * holds after each call.
 */
#include "PrivacyOutbox.h"

#include "DiagnosticsFiles.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace SkerrowKit {

namespace {

// The file holds one envelope per installation and the latest one: a few kilobytes. A file far
// larger than that is damaged and read as empty.
constexpr qint64 largestOutboxFile = 16 * 1024 * 1024;

// Refuses anything but a string, and stops at the first bad character instead of skipping it, so
// one damaged value makes decode refuse the whole file.
std::optional<QByteArray> strictBase64(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    auto decoded
        = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::string base64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

// None when the bytes are not a valid client message; every caller skips such an entry or treats
// it as absent.
std::optional<skerrow::v1::Client> decodeClient(const QByteArray& bytes)
{
    skerrow::v1::Client client;
    if (!client.ParseFromArray(bytes.constData(), int(bytes.size())))
        return std::nullopt;
    return client;
}

std::optional<QByteArray> serialize(const skerrow::v1::Client& client)
{
    std::string bytes;
    if (!client.SerializeToString(&bytes))
        return std::nullopt;
    return QByteArray::fromStdString(bytes);
}

} // namespace

QByteArray PrivacyOutbox::encode(const State& state)
{
    // "revision" is always written, and "latest" only when there is one, so decode reads a missing
    // "latest" as none.
    nlohmann::json json = nlohmann::json::object();
    json["revision"] = state.revision;
    if (state.latest)
        json["latest"] = base64(*state.latest);
    json["pending"] = nlohmann::json::object();
    for (const auto& [install, bytes] : state.pending)
        json["pending"][install.toStdString()] = base64(bytes);
    json["granted"] = nlohmann::json::array();
    for (const QString& install : state.granted)
        json["granted"].push_back(install.toStdString());
    // The replace handler swaps invalid UTF-8 for a replacement character instead of throwing, so
    // encoding a state never throws.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<PrivacyOutbox::State> PrivacyOutbox::decode(const QByteArray& bytes)
{
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object, so decode returns none for it.
    const nlohmann::json json
        = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    State state;
    // A missing key keeps the State default, so a file without "revision" starts counting from 0.
    if (json.contains("revision")) {
        const auto& revision = json["revision"];
        // Revisions start at 0 and only grow; a negative one is damage, as is one no store could
        // ever raise again.
        if (revision.is_number_unsigned()) {
            // nlohmann reads a non-negative integer literal as unsigned, so ordinary revisions
            // take this branch and negatives take the signed one; a fractional number or a string
            // fails both and is refused.
            if (revision.get<std::uint64_t>() >= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            state.revision = std::int64_t(revision.get<std::uint64_t>());
        } else if (revision.is_number_integer()) {
            if (revision.get<std::int64_t>() < 0)
                return std::nullopt;
            state.revision = revision.get<std::int64_t>();
        } else {
            return std::nullopt;
        }
    }
    if (json.contains("latest")) {
        state.latest = strictBase64(json["latest"]);
        if (!state.latest)
            return std::nullopt;
    }
    if (json.contains("pending")) {
        if (!json["pending"].is_object())
            return std::nullopt;
        // Each value has to decode strictly; one bad entry refuses the whole file rather than
        // being dropped.
        for (const auto& [install, value] : json["pending"].items()) {
            auto bytes = strictBase64(value);
            if (!bytes)
                return std::nullopt;
            state.pending[QString::fromStdString(install)] = std::move(*bytes);
        }
    }
    if (json.contains("granted")) {
        if (!json["granted"].is_array())
            return std::nullopt;
        // A repeated installation collapses into one entry of the set.
        for (const auto& install : json["granted"]) {
            if (!install.is_string())
                return std::nullopt;
            state.granted.insert(QString::fromStdString(install.get<std::string>()));
        }
    }
    return state;
}

// A read failure, an oversized file or a decode failure all leave the empty state; the next store
// or retire then writes that state over the damaged file.
PrivacyOutbox PrivacyOutbox::open(const QString& folder)
{
    PrivacyOutbox outbox { folder + QStringLiteral("/privacy.json"), {} };
    if (const auto bytes = DiagnosticsFiles::readBounded(outbox.path, largestOutboxFile))
        if (auto state = decode(*bytes))
            outbox.state = std::move(*state);
    return outbox;
}

std::optional<skerrow::v1::Client> PrivacyOutbox::latestClient() const
{
    return state.latest ? decodeClient(*state.latest) : std::nullopt;
}

std::vector<skerrow::v1::Client> PrivacyOutbox::pending() const
{
    // The map is ordered by installation identifier already.
    std::vector<skerrow::v1::Client> clients;
    // Entries whose bytes do not parse are skipped without error, so the result can be shorter
    // than the map.
    for (const auto& [install, bytes] : state.pending)
        if (auto client = decodeClient(bytes))
            clients.push_back(std::move(*client));
    return clients;
}

void PrivacyOutbox::store(const skerrow::v1::Client& client)
{
    // Decoding refuses a file at the largest revision, so only a running service that stored
    // 2^63 updates could get here.
    if (state.revision == std::numeric_limits<std::int64_t>::max())
        qFatal("PrivacyOutbox: the revision counter is exhausted");
    // Works on a copy, so the caller's message keeps its device; the stored update has no device,
    // carries the identity-update flag and has the new revision inside its identifiers.
    skerrow::v1::Client update = client;
    update.clear_device();
    update.set_identity_update(true);
    // The increment happens before stamping, so the first update ever stored carries revision 1.
    state.revision += 1;
    update.mutable_identifiers()->set_revision(state.revision);
    const auto bytes = serialize(update);
    // When serialization fails, nothing is queued and the file is not written; only the in-memory
    // revision has moved on.
    if (!bytes)
        return;
    state.latest = *bytes;
    // Keyed by installation, so a newer update for the same installation replaces the older one,
    // while other installations keep theirs.
    state.pending[QString::fromStdString(update.install_id())] = *bytes;
    save();
}

void PrivacyOutbox::retire(const skerrow::v1::Client& client)
{
    const QString install = QString::fromStdString(client.install_id());
    // Erasing an installation that has no entry does nothing; the file is still rewritten below.
    state.pending.erase(install);
    if (state.latest) {
        // The latest update is kept but loses all its identifiers, the revision among them, and
        // only when it belongs to the acknowledged installation.
        if (auto latest = decodeClient(*state.latest); latest && latest->install_id() == client.install_id()) {
            latest->mutable_identifiers()->Clear();
            state.latest = serialize(*latest);
        }
    }
    save();
}

void PrivacyOutbox::save() const
{
    // Writes the complete encoded state each time; no partial or append updates.
    DiagnosticsFiles::tryReplaceWhole(path, encode(state));
}

} // namespace SkerrowKit
