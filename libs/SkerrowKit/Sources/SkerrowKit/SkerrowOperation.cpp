/*
 * Tracks one attempt of a workflow and yields its start and its outcome with duration as Operation
 * commands on the service's channel. begin and retry create an attempt and report its start at
 * once. finish records the outcome once under the mutex, and observed wraps finish and retry into
 * closures.
 */
#include "SkerrowOperation.h"

#include "Skerrow.h"

namespace SkerrowKit {

SkerrowOperation::SkerrowOperation(
    Passkey, QString id, QString name, int attempt, std::shared_ptr<Skerrow> skerrow, std::int64_t generation)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_attempt(attempt)
    , m_skerrow(std::move(skerrow))
    , m_generation(generation)
    , m_started(m_skerrow->clock()->uptimeMilliseconds())
{
}

std::shared_ptr<SkerrowOperation> SkerrowOperation::begin(
    std::shared_ptr<Skerrow> skerrow, const QString& id, const QString& name, std::int64_t generation)
{
    auto operation = std::make_shared<SkerrowOperation>(Passkey {}, id, name, 1, std::move(skerrow), generation);
    operation->report(std::nullopt, 0);
    return operation;
}

bool SkerrowOperation::generationHolds() const
{
    // The generation moves on when consent is withdrawn or given again, so an attempt made under
    // an older generation stays silent.
    return m_skerrow->front()->withValues(
        [&](const FrontState::Values& values) { return values.consent && values.consentGeneration == m_generation; });
}

void SkerrowOperation::report(std::optional<Observability::OperationOutcome> outcome, std::uint64_t durationMs) const
{
    m_skerrow->channel()->yield(
        Command::Operation { m_name, m_id, m_attempt, outcome, durationMs, m_generation, m_skerrow->clock()->now() });
}

void SkerrowOperation::finish(Observability::OperationOutcome outcome)
{
    {
        std::lock_guard lock(m_mutex);
        // The outcome is stored before the consent check, so a finish under withdrawn consent
        // still uses up the one finish.
        if (m_outcome)
            return;
        m_outcome = outcome;
    }
    if (!generationHolds())
        return;
    const std::uint64_t now = m_skerrow->clock()->uptimeMilliseconds();
    // A reading at or below the start gives 0 rather than wrapping the unsigned difference.
    report(outcome, now > m_started ? now - m_started : 0);
}

std::shared_ptr<SkerrowOperation> SkerrowOperation::retry()
{
    if (!generationHolds())
        return nullptr;
    if (m_skerrow->front()->withValues([](const FrontState::Values& values) { return values.disabled; }))
        return nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_outcome != Observability::OperationOutcome::failure || m_retried)
            return nullptr;
        // Set under the same lock as the check, so concurrent retries produce at most one next
        // attempt.
        m_retried = true;
    }
    // Same id and generation, attempt one higher (attempt 1 failing gives attempt 2), and its own
    // start time.
    auto next = std::make_shared<SkerrowOperation>(Passkey {}, m_id, m_name, m_attempt + 1, m_skerrow, m_generation);
    next->report(std::nullopt, 0);
    return next;
}

Observability::ObservedOperation SkerrowOperation::observed()
{
    std::shared_ptr<SkerrowOperation> self = shared_from_this();
    return Observability::ObservedOperation {
        [self](Observability::OperationOutcome outcome) { self->finish(outcome); },
        [self]() -> std::optional<Observability::ObservedOperation> {
            // Each new attempt gets its own closures, so a chain of retries continues through
            // nested ObservedOperation values.
            if (std::shared_ptr<SkerrowOperation> next = self->retry())
                return next->observed();
            return std::nullopt;
        },
    };
}

} // namespace SkerrowKit
