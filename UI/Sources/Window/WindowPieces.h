#pragma once

#include "PhotoLibrary.h"

#include <QList>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

namespace corvia {

// A column layout on `widget` with no margins and no spacing, for hosts whose children draw
// their own edges.
inline QVBoxLayout* bareColumn(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The library's photos by identity, in the library's order.
inline QList<QUuid> photoIds(const PhotoLibrary& library)
{
    QList<QUuid> ids;
    ids.reserve(library.projects.size());
    for (const PhotoProject& project : library.projects)
        ids << project.id;
    return ids;
}

} // namespace corvia
