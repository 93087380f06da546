#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace corvia {

// The scene generator of this system: from a text prompt it paints an empty tabletop before a
// wall, lit by soft daylight through a window, for a product to stand on. Nothing is read from
// outside: the colours of the wall and the table, the side the light comes from, its warmth and
// strength, the height of the table and the grain on it all come from the SHA-256 of the prompt
// exactly as typed. So one prompt always gives the same picture and the same PNG bytes, and
// prompts that differ at all (even by a space) give different ones.
class SceneGenerator {
public:
    static constexpr int sceneWidth = 1536;
    static constexpr int sceneHeight = 1024;

    static QImage image(const QString& prompt);
    // The picture encoded as PNG.
    static QByteArray png(const QString& prompt);
    // Writes the PNG into the application's private temporary folder, in "Scenes", under a name
    // made from the prompt's hash (so writing the same prompt again replaces the file with equal
    // bytes), and returns its path. Throws when the folder or the file cannot be written, with a
    // message for the user.
    static QString write(const QString& prompt);
};

} // namespace corvia
