#pragma once

#include "ObservedOperation.h"
#include "OperationOutcome.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace SkerrowKit {

class Skerrow;

// One timed attempt of a named workflow. It reports its start when made and its outcome once;
// after a failure it can be retried once, as a new attempt under the same id. Nothing is
// reported once consent has been withdrawn (or given again) since the first attempt began.
// Any thread.
class SkerrowOperation : public std::enable_shared_from_this<SkerrowOperation> {
    struct Passkey { };

public:
    SkerrowOperation(
        Passkey, QString id, QString name, int attempt, std::shared_ptr<Skerrow> skerrow, std::int64_t generation);

    // The first attempt, already reported as started.
    static std::shared_ptr<SkerrowOperation> begin(
        std::shared_ptr<Skerrow> skerrow, const QString& id, const QString& name, std::int64_t generation);

    // Only the first call has any effect.
    void finish(Observability::OperationOutcome outcome);
    // The next attempt, or none unless this one failed and was not retried yet.
    std::shared_ptr<SkerrowOperation> retry();
    // The two closures the photo store holds; both keep this operation alive.
    Observability::ObservedOperation observed();

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    int attempt() const { return m_attempt; }
    std::int64_t generation() const { return m_generation; }

private:
    bool generationHolds() const;
    void report(std::optional<Observability::OperationOutcome> outcome, std::uint64_t durationMs) const;

    const QString m_id;
    const QString m_name;
    const int m_attempt;
    const std::shared_ptr<Skerrow> m_skerrow;
    const std::int64_t m_generation;
    const std::uint64_t m_started;
    std::mutex m_mutex;
    std::optional<Observability::OperationOutcome> m_outcome;
    bool m_retried = false;
};

} // namespace SkerrowKit
