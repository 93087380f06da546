/*
 * GoogleTest finds these PrintTo overloads through argument-dependent lookup in UpdaterKit, so
 * failing phase comparisons print a short name, and downloads their progress or "none", instead of
 * raw bytes.
 */
#pragma once

#include "UpdateState.h"

#include <ostream>
#include <string>

// Readable phases in test failures.
namespace UpdaterKit {

inline void PrintTo(const UpdateState::Downloading& phase, std::ostream* out)
{
    *out << "downloading(" << (phase.progress ? std::to_string(*phase.progress) : "none") << ")";
}
inline void PrintTo(const UpdateState::Idle&, std::ostream* out)
{
    *out << "idle";
}
inline void PrintTo(const UpdateState::ReadyToInstall&, std::ostream* out)
{
    *out << "readyToInstall";
}
inline void PrintTo(const UpdateState::Installing&, std::ostream* out)
{
    *out << "installing";
}

} // namespace UpdaterKit
