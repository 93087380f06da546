#include "LibraryCoding.h"

#include "JsonCoding.h"

namespace corvia::LibraryCoding {

QByteArray encode(const nlohmann::json& json)
{
    // nlohmann's objects keep their keys in a sorted map, so dumping without indentation
    // gives exactly the sorted, compact form.
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// nlohmann's own document builder, stopped as soon as the nesting gets too deep: a file of
// nothing but brackets is refused at its first few bytes instead of being built in memory.
class BoundedDocument {
public:
    using Builder = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

    explicit BoundedDocument(nlohmann::json& result)
        : m_builder(result)
    {
    }

    bool null() { return m_builder.null(); }
    bool boolean(bool value) { return m_builder.boolean(value); }
    bool number_integer(nlohmann::json::number_integer_t value) { return m_builder.number_integer(value); }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) { return m_builder.number_unsigned(value); }
    bool number_float(nlohmann::json::number_float_t value, const std::string& text)
    {
        return m_builder.number_float(value, text);
    }
    bool string(std::string& value) { return m_builder.string(value); }
    bool binary(nlohmann::json::binary_t& value) { return m_builder.binary(value); }
    bool start_object(std::size_t size) { return ++m_depth <= maximumDepth && m_builder.start_object(size); }
    bool key(std::string& value) { return m_builder.key(value); }
    bool end_object()
    {
        --m_depth;
        return m_builder.end_object();
    }
    bool start_array(std::size_t size) { return ++m_depth <= maximumDepth && m_builder.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_builder.end_array();
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error)
    {
        return m_builder.parse_error(position, token, error);
    }

private:
    Builder m_builder;
    int m_depth = 0;
};

} // namespace

nlohmann::json decode(const QByteArray& bytes)
{
    nlohmann::json result;
    BoundedDocument document(result);
    if (!nlohmann::json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &document))
        throw Platform::DecodingError("The value is nested deeper than a library file can be");
    return result;
}

} // namespace corvia::LibraryCoding
