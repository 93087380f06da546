#pragma once

#include "RawValueEnum.h"

namespace corvia {

// The tabs of the settings window. Declared here, below the windows, because the interface-test
// launch route names one; the settings window shows them.
enum class SettingsTab { general, halcyra };

} // namespace corvia

template <> struct Platform::RawValues<corvia::SettingsTab> {
    using T = corvia::SettingsTab;
    static constexpr Platform::RawValueTable<T, 2> table { {
        { T::general, "general" },
        { T::halcyra, "halcyra" },
    } };
};
