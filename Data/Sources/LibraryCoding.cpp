#include "LibraryCoding.h"

#include "JsonCoding.h"

#include <simdjson.h>

#include <optional>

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

// Opening a library decodes thousands of records, and nlohmann's own parser spends most of
// that time reading characters one at a time. simdjson reads the same text several times
// faster into a compact tape, from which the document is built directly. It is only a faster
// path to the same document: whatever it refuses or could read differently (an error of any
// kind, nesting past the bound, the integer "-0", a text too large for one record) goes to
// nlohmann's parser, which stays the judge of every malformed file and of every error's kind.
class FastDocument {
public:
    std::optional<nlohmann::json> read(const QByteArray& bytes)
    {
        if (bytes.size() > maximumRecordSize || mayHoldNegativeZero(bytes))
            return std::nullopt;
        simdjson::dom::element root;
        if (m_parser.parse(bytes.constData(), std::size_t(bytes.size())).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        nlohmann::json result;
        if (!build(root, result))
            return std::nullopt;
        return result;
    }

private:
    // Whether the text may hold the integer "-0": nlohmann reads it as a signed integer, simdjson
    // as the same zero as "0", which nlohmann reads as unsigned. Only a "-0" that no digit,
    // point or exponent follows, and that stands where a value can start (at the start, after a
    // byte-order mark, a bracket, colon, comma or white space), counts. The hyphens of the
    // UUIDs that fill every record never stand there, so a record naming an asset like
    // "…-0A5F-…" keeps the fast path; a string that does is left to nlohmann, which costs
    // nothing but time.
    static bool mayHoldNegativeZero(const QByteArray& bytes)
    {
        for (qsizetype at = bytes.indexOf('-'); at >= 0; at = bytes.indexOf('-', at + 1)) {
            if (at + 1 >= bytes.size() || bytes[at + 1] != '0')
                continue;
            const char before = at > 0 ? bytes[at - 1] : ' ';
            if (!QByteArrayView("[:, \t\n\r\xbf").contains(before))
                continue;
            const char next = at + 2 < bytes.size() ? bytes[at + 2] : ' ';
            if (next != '.' && next != 'e' && next != 'E' && (next < '0' || next > '9'))
                return true;
        }
        return false;
    }

    // Builds `out` from `element` at nesting `depth` (the outermost value is at 0); false for
    // what nlohmann's parser is to judge instead.
    static bool build(const simdjson::dom::element& element, nlohmann::json& out, int depth = 0)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::OBJECT: {
            simdjson::dom::object fields;
            if (depth + 1 > maximumDepth || element.get_object().get(fields) != simdjson::SUCCESS)
                return false;
            out = nlohmann::json::object();
            auto& members = out.get_ref<nlohmann::json::object_t&>();
            for (const simdjson::dom::key_value_pair field : fields) {
                // Our files keep their keys sorted, so each key goes in at the end after one
                // comparison; any other order falls back to an ordinary search. The last of
                // equal keys wins, as in nlohmann's parser.
                nlohmann::json& value
                    = members.emplace_hint(members.end(), std::string(field.key), nlohmann::json())->second;
                value = nlohmann::json();
                if (!build(field.value, value, depth + 1))
                    return false;
            }
            return true;
        }
        case Type::ARRAY: {
            simdjson::dom::array items;
            if (depth + 1 > maximumDepth || element.get_array().get(items) != simdjson::SUCCESS)
                return false;
            out = nlohmann::json::array();
            auto& values = out.get_ref<nlohmann::json::array_t&>();
            values.reserve(items.size());
            for (const simdjson::dom::element item : items) {
                values.emplace_back();
                if (!build(item, values.back(), depth + 1))
                    return false;
            }
            return true;
        }
        case Type::STRING: {
            std::string_view text;
            if (element.get_string().get(text) != simdjson::SUCCESS)
                return false;
            out = std::string(text);
            return true;
        }
        case Type::INT64: {
            std::int64_t value = 0;
            if (element.get_int64().get(value) != simdjson::SUCCESS)
                return false;
            // nlohmann reads an integer without a sign as unsigned, and one with a sign as
            // signed.
            if (value >= 0)
                out = nlohmann::json::number_unsigned_t(value);
            else
                out = nlohmann::json::number_integer_t(value);
            return true;
        }
        case Type::UINT64: {
            std::uint64_t value = 0;
            if (element.get_uint64().get(value) != simdjson::SUCCESS)
                return false;
            out = nlohmann::json::number_unsigned_t(value);
            return true;
        }
        case Type::DOUBLE: {
            double value = 0;
            if (element.get_double().get(value) != simdjson::SUCCESS)
                return false;
            out = nlohmann::json::number_float_t(value);
            return true;
        }
        case Type::BOOL: {
            bool value = false;
            if (element.get_bool().get(value) != simdjson::SUCCESS)
                return false;
            out = value;
            return true;
        }
        case Type::NULL_VALUE:
            out = nullptr;
            return true;
        }
        return false;
    }

    simdjson::dom::parser m_parser { std::size_t(maximumRecordSize) };
};

nlohmann::json decode(const QByteArray& bytes)
{
    // A parser keeps its buffers between documents; one per reading thread.
    thread_local FastDocument fast;
    if (auto document = fast.read(bytes))
        return std::move(*document);

    nlohmann::json result;
    BoundedDocument document(result);
    if (!nlohmann::json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &document))
        throw Platform::DecodingError("The value is nested deeper than a library file can be");
    return result;
}

} // namespace corvia::LibraryCoding
