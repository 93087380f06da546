#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// Files the preparation tests and benchmarks make for themselves, and the independent command
// line tools that check what preparation wrote.
namespace FeedbackMediaFixtures {

// Whether `program` is on the path.
bool hasTool(const QString& program);
// Runs `program` with `arguments`, waiting up to two minutes; its standard output, or a null
// string when it could not run or failed.
QString run(const QString& program, const QStringList& arguments);

// A picture of `size` with a gradient and a red mark in its top-left corner, so an upright or
// turned decode can be told apart.
QImage markedPicture(QSize size);
// Writes `image` to `path` in `format` ("jpeg", "png", "gif", "tiff", "bmp"). False on failure.
bool writePicture(const QImage& image, const QString& path, const char* format);
// Writes `image` as HEIC, stored as it is and marked with the EXIF `orientation` (1 to 8), which
// the file's own transformation boxes carry out; fast rather than good.
bool writeHeic(const QImage& image, const QString& path, int orientation);
// Sets tags with exiftool ("-GPSLatitude=48.1", ...), leaving no backup file.
bool tag(const QString& path, const QStringList& assignments);

// A movie made by FFmpeg's test sources: `seconds` of `size` pictures at 10 frames a second in
// H.264, with a sine tone when `withSound`; `extra` options go right before the output name.
bool makeMovie(const QString& path, QSize size, double seconds, bool withSound, const QStringList& extra = {});

} // namespace FeedbackMediaFixtures
