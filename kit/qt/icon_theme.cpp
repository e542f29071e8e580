#include "kit/qt/icon_theme.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace kit {

int writeIconTheme(int argc, char* argv[], const char* name, const ObjectDrawing& drawObject) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 8 || size > 460) {
            std::fprintf(stderr, "%s: icon size %s is not between 8 and 460\n", argv[0], argv[i]);
            return 2;
        }
        const std::vector<uint32_t> pixels = renderIcon(size, drawObject);
        QImage image(size, size, QImage::Format_ARGB32);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixel(x, y, pixels[static_cast<size_t>(y) * size + x]);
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
