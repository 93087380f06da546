#pragma once

#include "EditRecipe.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

namespace corvia {

// A saved look: a recipe applied to photos on import, by drop or by command.
struct PhotoTemplate {
    QUuid id;
    QString name;
    EditRecipe recipe;
    // When it was saved; the library lists templates oldest first.
    QDateTime created;

    bool operator==(const PhotoTemplate&) const = default;
};

// "created" reads as distantPast() when missing; the other keys are required.
void to_json(nlohmann::json& json, const PhotoTemplate& photoTemplate);
void from_json(const nlohmann::json& json, PhotoTemplate& photoTemplate);

} // namespace corvia
