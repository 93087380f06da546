#pragma once

#include "skerrow/v1/client.pb.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace SkerrowKit {

// The durable queue of identity updates ("privacy.json" in the diagnostics folder): the newest
// unacknowledged update per installation and the newest update overall, each a serialized client
// message marked as an identity update and stamped with a revision. It survives the erase that
// withdrawing consent performs, so a revocation made then is still delivered later.
struct PrivacyOutbox {
    struct State {
        // The last revision handed out; only grows.
        std::int64_t revision = 0;
        std::optional<QByteArray> latest;
        // Per installation identifier.
        std::map<QString, QByteArray> pending;
        std::set<QString> granted;
        bool operator==(const State&) const = default;
    };

    QString path;
    State state;

    // Reads "privacy.json" in `folder`; a missing or undecodable file gives the empty state.
    static PrivacyOutbox open(const QString& folder);

    std::optional<skerrow::v1::Client> latestClient() const;
    // The pending updates that decode, ordered by installation identifier.
    std::vector<skerrow::v1::Client> pending() const;
    // Queues `client` as the newest update of its installation and writes the file.
    void store(const skerrow::v1::Client& client);
    // The service acknowledged `client`: drops its installation's pending update and strips the
    // identifiers of the latest update when it belongs to the same installation; writes the file.
    void retire(const skerrow::v1::Client& client);

    // The file's JSON for a state, and the state of a file (none when it does not decode).
    static QByteArray encode(const State& state);
    static std::optional<State> decode(const QByteArray& bytes);

private:
    void save() const;
};

} // namespace SkerrowKit
