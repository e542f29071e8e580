#include "kit/qt/desktop_identity.h"

#include "kit/qt/first_frame.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

namespace kit {

void identifyAsDesktopProgram(const QString& name, const ObjectDrawing& drawObject) {
    QGuiApplication::setDesktopFileName(name);
    // The theme lookup and the drawn icon take longer than the rest of a
    // start: the window shows first and gets its icon a moment later.
    afterFirstFrame([name, drawObject] {
        // A platform without a desktop's icon theme (offscreen) names none and
        // searches no system folder: the installed icons are in the theme that
        // every other one inherits, in the icons folders of the data folders.
        if (QIcon::themeName().isEmpty()) {
            QStringList paths = QIcon::themeSearchPaths();
            for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                                   QStandardPaths::LocateDirectory))
                if (!paths.contains(folder))
                    paths << folder;
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName("hicolor");
        }
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) {
            for (int size : {SHEET_ICON_SIZES}) {
                const std::vector<uint32_t> pixels = renderIcon(size, drawObject);
                const QImage image(reinterpret_cast<const uchar*>(pixels.data()), size, size, qsizetype{size} * 4,
                                   QImage::Format_ARGB32);
                icon.addPixmap(QPixmap::fromImage(image.copy()));
            }
        }
        QGuiApplication::setWindowIcon(icon);
    });
}

}  // namespace kit
