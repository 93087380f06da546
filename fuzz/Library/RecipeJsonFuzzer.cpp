// Arbitrary text as the JSON of an edit recipe. Reading may refuse it (a JSON or decoding
// error), and so may the range checks (the recipe errors); a recipe that passes them must be
// written and read back unchanged, and merging it onto the defaults from the defaults must
// give it back. Anything else is a finding.
#include "EditRecipe.h"
#include "JsonCoding.h"
#include "PhotoError.h"

#include <cstdint>
#include <cstdlib>

using namespace corvia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EditRecipe recipe;
    try {
        recipe = nlohmann::json::parse(data, data + size).get<EditRecipe>().validated();
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const Platform::DecodingError&) {
        return 0;
    } catch (const PhotoError& error) {
        if (error.kind() != PhotoError::Kind::invalidRecipe && error.kind() != PhotoError::Kind::invalidDimensions)
            std::abort();
        return 0;
    }

    const nlohmann::json written = recipe;
    if (nlohmann::json::parse(written.dump()).get<EditRecipe>() != recipe)
        std::abort();
    if (!recipe.changedFields(recipe).isEmpty())
        std::abort();
    if (EditRecipe::rebase(recipe, EditRecipe {}, EditRecipe {}) != recipe)
        std::abort();
    return 0;
}
