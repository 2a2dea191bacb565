#pragma once
// JPEG pictures of the window layouts, decoded with libjpeg.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

// Decodes JPEG data; throws platform::Exception on data libjpeg refuses.
QImage decodeJpeg(const QByteArray& data);
// Reads and decodes a JPEG file or resource (":/..." paths).
QImage loadJpeg(const QString& path);

} // namespace platform
