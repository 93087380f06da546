/*
 * Works out an attribute value's budget size and its hash, each by checking which variant case is
 * held.
 */
#include "AttributeValue.h"

#include "Graphemes.h"

namespace SkerrowKit {

std::int64_t AttributeValue::dataSize() const
{
    if (const auto* text = std::get_if<QString>(&value))
        return Platform::utf8Length(*text);
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return bytes->size();
    // Only the integer, double and bool cases reach here, each counted as a fixed 16.
    return 16;
}

std::size_t AttributeValue::hash() const
{
    const std::size_t position = value.index();
    const std::size_t payload = std::visit(
        [](const auto& item) -> std::size_t {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, double>)
                return qHash(item == 0.0 ? 0.0 : item); // -0.0 == 0.0, so they must hash alike
            else
                return qHash(item);
        },
        value);
    // The case index keeps, say, int 1 and bool true apart even if their payload hashes coincide.
    return qHashMulti(0, position, payload);
}

} // namespace SkerrowKit
