#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace corvia {

// The scene generator of this system: from a text prompt it paints, on this computer, an empty
// tabletop before a wall, lit by daylight through a window, for a product to stand on. The words
// of the prompt choose what they name: the surface (wood and its tones, marble, concrete, linen,
// paper, stone, glass), colours ("sage wall", "white marble"), the light (soft, warm, cool,
// bright, morning, dusk, studio) and the setting (kitchen, bathroom, studio, outdoor, shelf).
// Whatever the words leave open (and everything, for a prompt that names none of them) comes
// from the SHA-256 of the prompt exactly as typed: the colours, the side the light comes from,
// its warmth and strength, the height of the table and its grain. Nothing is read from outside,
// so one prompt always gives the same picture and the same PNG bytes, and prompts that differ at
// all (even by a space) give different ones.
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
