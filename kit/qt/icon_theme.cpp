/*
 * Draws an icon at each size given on the command line and saves it as a PNG in a hicolor theme
 * folder. It returns 0 on success, 2 for bad arguments and 1 when a file can't be written.
 */
#include "kit/qt/icon_theme.h"

#include "kit/core/pixel_canvas.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace kit {

namespace {

// Icons are drawn on one canvas, with a column and row to spare.
constexpr int kLargestIcon = PixelCanvas::kSize - 1;

}  // namespace

int writeIconTheme(int argc, char* argv[], const char* name, const ObjectDrawing& drawObject) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Sizes are checked one at a time, so icons written before a bad argument stay on disk.
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 8 || size > kLargestIcon) {
            std::fprintf(stderr, "%s: icon size %s is not between 8 and %d\n", argv[0], argv[i], kLargestIcon);
            return 2;
        }
        const std::vector<uint32_t> pixels = renderIcon(size, drawObject);
        // QImage uses the pixel buffer without copying it, so the vector must outlive the image.
        const QImage image(reinterpret_cast<const uchar*>(pixels.data()), size, size, qsizetype{size} * 4,
                           QImage::Format_ARGB32);
        // Size 48 goes to hicolor/48x48/apps.
        const QString apps = QString("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        const QString file = apps + "/" + name + ".png";
        if (!QDir().mkpath(apps) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}

}  // namespace kit
