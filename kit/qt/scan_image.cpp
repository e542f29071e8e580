/*
 * Reads the two files that a check of a scan starts from: the picture, as closely packed grey
 * pixels with a resolution, and the CSV table of the record. A file that cannot be read is
 * reported in the result's `error`, not thrown.
 */
#include "kit/qt/scan_image.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cmath>
#include <cstring>

namespace kit {

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;

}  // namespace

ScanImage readScanImage(const QString& fileName, double dpi) {
    ScanImage result;
    QImageReader reader(fileName);
    // A scan is large; Qt's default cap of 256 MB would refuse a 1200-dpi A3.
    reader.setAllocationLimit(2048);
    QImage image = reader.read();
    if (image.isNull()) {
        result.error = fileName + ": " + reader.errorString();
        return result;
    }
    if (dpi > 0) {
        result.scan.dpiAcross = result.scan.dpiDown = dpi;
    } else {
        // A new image carries the resolution Qt assumes when none is set; a file with the same one
        // on both axes counts as stating none.
        const QImage unstated(1, 1, QImage::Format_Grayscale8);
        if (image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0 ||
            (image.dotsPerMeterX() == unstated.dotsPerMeterX() && image.dotsPerMeterY() == unstated.dotsPerMeterY())) {
            result.error = fileName + ": the file states no resolution; give its dots per inch";
            result.needsResolution = true;
            return result;
        }
        // Qt holds whole dots per metre, which cannot tell 300 dpi from 299.9994.
        const auto inches = [](int dotsPerMetre) {
            // 300 dpi is stored as 11811 dots per metre, which gives 299.9994 and becomes 300;
            // 11800 gives 299.72 and stays.
            const double stated = dotsPerMetre / kInchesPerMetre;
            return std::fabs(stated - std::round(stated)) < 0.02 ? std::round(stated) : stated;
        };
        result.scan.dpiAcross = inches(image.dotsPerMeterX());
        result.scan.dpiDown = inches(image.dotsPerMeterY());
        result.resolutionFromFile = true;
    }
    image = image.convertToFormat(QImage::Format_Grayscale8);
    result.scan.width = image.width();
    result.scan.height = image.height();
    const auto rowBytes = static_cast<size_t>(image.width());
    result.scan.pixels.resize(rowBytes * static_cast<size_t>(image.height()));
    // Qt pads rows to a multiple of 4 bytes, so a row 5 pixels wide takes 8. Copying row by row
    // drops the padding.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(result.scan.pixels.data() + rowBytes * static_cast<size_t>(y), image.constScanLine(y), rowBytes);
    return result;
}

RecordTable readRecordFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        RecordTable table;
        table.error = (fileName + ": " + file.errorString()).toStdString();
        return table;
    }
    const QByteArray text = file.readAll();
    // The view points into `text`, which lives until the call has returned.
    return readRecordTable(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

}  // namespace kit
