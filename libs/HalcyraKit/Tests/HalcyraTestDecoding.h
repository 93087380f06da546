#pragma once

#include "HalcyraDecoder.h"

#include <nlohmann/json.hpp>

#include <optional>

// Decodes `text` as the service's reply or as a value kept on the device; none when decoding
// fails the way the coding rules make it fail (anything else escapes and fails the test).
template <typename T> std::optional<T> decoded(const HalcyraKit::HalcyraDecoder& decoder, const char* text)
{
    try {
        return decoder.decode<T>(nlohmann::json::parse(text));
    } catch (const Platform::DecodingError&) {
        return std::nullopt;
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;
    }
}

template <typename T> std::optional<T> fromService(const char* text)
{
    return decoded<T>(HalcyraKit::HalcyraDecoder::service(), text);
}

template <typename T> std::optional<T> fromDevice(const char* text)
{
    return decoded<T>(HalcyraKit::HalcyraDecoder::plain(), text);
}
