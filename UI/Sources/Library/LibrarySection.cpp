/*
 * Derives a section's template id, its sidebar identifier and its hash from which variant
 * alternative it holds.
 */
#include "LibrarySection.h"

#include "UuidText.h"

namespace corvia {

std::optional<QUuid> LibrarySection::templateId() const
{
    if (const auto* page = std::get_if<Template>(&value))
        return page->id;
    return std::nullopt;
}

QString LibrarySection::identifier() const
{
    if (const auto page = templateId())
        return QStringLiteral("corvia.sidebar.template.") + Platform::uuidText(*page);
    if (std::holds_alternative<Unedited>(value))
        return QStringLiteral("corvia.sidebar.unedited");
    if (std::holds_alternative<Attention>(value))
        return QStringLiteral("corvia.sidebar.attention");
    return QStringLiteral("corvia.sidebar.all");
}

size_t qHash(const LibrarySection& section, size_t seed)
{
    // Hashes the alternative's index with the template id, a null UUID for the fixed sections, so
    // equal sections hash alike and the fixed ones differ by index alone.
    return qHashMulti(seed, section.value.index(), section.templateId().value_or(QUuid()));
}

} // namespace corvia
