/*
 * Guards the live swc_state in its shared mapping with a mutex. It copies the record into values,
 * records an exit and flushes, and reads the previous launch's file. Only raw bytes are copied
 * under the lock, and string conversion happens after it.
 */
#include "SessionStateFile.h"

#include "DiagnosticsFiles.h"

#include <cstring>
#include <sys/mman.h>

namespace SkerrowKit {

std::uint64_t crashWallMilliseconds(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const qint64 ms = date.toMSecsSinceEpoch();
    // Dates before 1970 give a negative count, which is clamped to 0.
    return ms < 0 ? 0 : std::uint64_t(ms);
}

SessionStateFile::SessionStateFile(swc_state* record)
    : m_record(record)
{
}

PreviousSessionState SessionStateFile::snapshot()
{
    swc_state copy;
    withRecord([&](const swc_state& record) { std::memcpy(&copy, &record, sizeof copy); });
    return PreviousSessionState(copy);
}

void SessionStateFile::flush()
{
    ::msync(m_record, SWC_STATE_FILE_SIZE, MS_ASYNC);
}

void SessionStateFile::recordExit()
{
    // The flush runs after withRecord returns, because flush must not be called while the lock is
    // held.
    withRecord([](swc_state& record) { swc_state_record_exit(&record); });
    flush();
}

std::optional<PreviousSessionState> SessionStateFile::readPrevious(const QString& path)
{
    const std::optional<QByteArray> data = DiagnosticsFiles::readBounded(path, SWC_STATE_FILE_SIZE);
    // readBounded has already refused files larger than SWC_STATE_FILE_SIZE. Here a file shorter
    // than the record is refused.
    if (!data || data->size() < qsizetype(sizeof(swc_state)))
        return std::nullopt;
    swc_state record;
    std::memcpy(&record, data->constData(), sizeof record);
    if (!crashMagicIs(record.magic, "SWST") || record.version != 1)
        return std::nullopt;
    return PreviousSessionState(record);
}

} // namespace SkerrowKit
