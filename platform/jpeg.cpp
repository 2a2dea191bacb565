/*
 * Decodes JPEG bytes with libjpeg into an RGB888 QImage, and loads a file's bytes for it.
 * libjpeg's fatal errors go to onError, which formats the message and longjmps back into
 * decodeJpeg; that branch destroys the decompressor and any half-built image, then throws.
 */
#include "platform/jpeg.h"

#include "platform/exceptions.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// base must stay the first member: libjpeg holds only its address, and onError casts that back to
// the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped, not printed.
void onMessage(j_common_ptr, int) {}

} // namespace

namespace platform {

QImage decodeJpeg(const QByteArray& data)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    // Only trivially destructible state lives across setjmp.
    QImage* volatile image = nullptr;
    // Nonzero only after onError's jump; image is still null if the failure came before
    // allocation.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        delete image;
        throw Exception(QStringLiteral("JPEG: %1").arg(QString::fromLocal8Bit(errors.message)));
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // RGB output gives three bytes per pixel, matching Format_RGB888's scanlines.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = new QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    QImage result = std::move(*image);
    delete image;
    return result;
}

QImage loadJpeg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError::forPath(path);
    return decodeJpeg(file.readAll());
}

} // namespace platform
