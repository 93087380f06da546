#pragma once

#include <optional>

namespace InterfaceComponents {

// Holds at most one input together with the output derived from it, so a view can keep an
// expensive derived value across updates and derive it again only when the input changes. Both
// are empty until a view stores a pair.
template <typename Input, typename Output> class DerivedValueCache {
public:
    std::optional<Input> input;
    std::optional<Output> output;
};

} // namespace InterfaceComponents
