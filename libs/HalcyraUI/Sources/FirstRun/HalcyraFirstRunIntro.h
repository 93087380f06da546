#pragma once

#include <QIcon>
#include <QList>
#include <QString>

namespace HalcyraUI {

// What the host app tells a new user about itself on the first run's intro page.
struct HalcyraFirstRunIntro {
    // One row of the intro's feature list. Rows are told apart by title, so two features of one
    // intro have different titles.
    struct Feature {
        QString systemImage;
        QString title;
        QString detail;
    };

    // The window title and, after "Welcome to ", the intro's title.
    QString appName;
    // The intro's subtitle; empty shows none.
    QString tagline;
    // The intro's hero; this application shows its own icon.
    QIcon icon;
    QList<Feature> features;
};

} // namespace HalcyraUI
