#include "LibraryCoding.h"

namespace corvia::LibraryCoding {

QByteArray encode(const nlohmann::json& json)
{
    // nlohmann's objects keep their keys in a sorted map, so dumping without indentation
    // gives exactly the sorted, compact form.
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

nlohmann::json decode(const QByteArray& bytes)
{
    return nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

} // namespace corvia::LibraryCoding
