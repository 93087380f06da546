#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace corvia {

// A section of the sidebar: what the library page of a window lists. The three fixed sections
// filter the library's photos; a template's section shows that template's page, which lists
// every photo so that the template can be applied to them.
struct LibrarySection {
    struct All {
        bool operator==(const All&) const = default;
    };
    struct Unedited {
        bool operator==(const Unedited&) const = default;
    };
    struct Attention {
        bool operator==(const Attention&) const = default;
    };
    // A template's page; two are equal when they name the same template.
    struct Template {
        QUuid id;
        bool operator==(const Template&) const = default;
    };
    using Value = std::variant<All, Unedited, Attention, Template>;

    Value value;

    static LibrarySection all() { return { All {} }; }
    static LibrarySection unedited() { return { Unedited {} }; }
    static LibrarySection attention() { return { Attention {} }; }
    static LibrarySection templatePage(const QUuid& id) { return { Template { id } }; }

    // The template whose page this is; none for the fixed sections.
    std::optional<QUuid> templateId() const;

    // The accessibility identifier of the section's sidebar row: "corvia.sidebar.all",
    // "corvia.sidebar.unedited", "corvia.sidebar.attention", or "corvia.sidebar.template."
    // followed by the template's upper-case UUID text.
    QString identifier() const;

    bool operator==(const LibrarySection&) const = default;
};

size_t qHash(const LibrarySection& section, size_t seed = 0);

} // namespace corvia
