#pragma once

#include <QDir>
#include <QStringList>

#include <optional>

struct QMetaObject;

namespace InterfaceComponents {

// Resource bundles are folders named "<name>.bundle" that modules ship their images and other
// resources in, either on disk beside the program or a library, or compiled into the program as
// Qt resources (":/<name>.bundle").
namespace ResourceBundle {

// Finds and opens the bundle called `name`. The places searched, in order:
//  1. the folder of the program or shared library that holds the class `near`;
//  2. the program's folder, then the resources compiled into the program;
//  3. the folders Qt loads plugins from;
//  4. the folders of every loaded shared library, in the order the loader lists them.
// The first place holding a readable folder of that name wins; a file of that name that is
// no folder is passed over. Found nowhere: none.
std::optional<QDir> named(const QString& name, const QMetaObject& near);

// The places `named` searches, in order, without repeats.
QStringList searchLocations(const QMetaObject& near);

// The first bundle called `name` that can be opened in `locations`, tried in order.
std::optional<QDir> named(const QString& name, const QStringList& locations);

} // namespace ResourceBundle

} // namespace InterfaceComponents
