#pragma once

#include <QRect>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <vector>

namespace kit::testing {

// A picture of a sheet of paper, or of a window of it: grey device pixels
// (0 black, 255 white) at dpiX across and dpiY down, the window's top left
// corner `left` pixels across and `top` pixels down from the paper's.
struct PaperPicture {
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
    double left = 0;
    double top = 0;
    std::vector<unsigned char> grey;

    unsigned char at(int x, int y) const {
        return grey[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    bool dark(int x, int y) const { return at(x, y) < 128; }
    // Millimetres from the paper's left and top edges of a place in the
    // window's pixel coordinates (0 is a pixel's left or top edge).
    double mmAcross(double column) const { return (left + column) * 25.4 / dpiX; }
    double mmDown(double row) const { return (top + row) * 25.4 / dpiY; }
    // The pixel column or row of a place in millimetres from the paper's edges.
    double columnAt(double mm) const { return mm * dpiX / 25.4 - left; }
    double rowAt(double mm) const { return mm * dpiY / 25.4 - top; }
};

// The window `crop` (pixels at `dpi` from the paper's top left corner) of the
// first page of a PDF file, rasterised by poppler with its antialiasing.
PaperPicture rasterisePdfWindow(const QString& pdf, int dpi, const QRect& crop);

// A page of CUPS or PWG raster, as a printer receives it.
struct RasterPage {
    int hwResolutionX = 0;
    int hwResolutionY = 0;
    int pageSizeX = 0;  // points
    int pageSizeY = 0;
    // What the raster covers, in points from the page's bottom left corner
    // (left, bottom, right, top): the imageable area of a driver that
    // rasterises only that, or the whole page.
    int imagingBox[4] = {0, 0, 0, 0};
    int bitsPerColor = 0;
    int bitsPerPixel = 0;
    int colorSpace = 0;  // cups_cspace_t
    QString pageSizeName;
    PaperPicture picture;  // the whole page

    // Places the picture on the document that was printed, a page of
    // `document` points: CUPS puts it unscaled in the middle of the queue's
    // paper of `paper` points (its PPD's size, which may be rounded to whole
    // points), and the rasteriser puts that paper's bottom left corner on the
    // raster page's, which is a whole number of points tall.
    void placeDocument(QSizeF document, QSizeF paper) {
        const double shiftAcross = (paper.width() - document.width()) / 2;
        const double shiftUp = (paper.height() - document.height()) / 2;
        picture.left = (imagingBox[0] - shiftAcross) * picture.dpiX / 72;
        picture.top = (document.height() - imagingBox[3] + shiftUp) * picture.dpiY / 72;
    }
};

// Decodes the pages of a CUPS raster (v1 to v3) or PWG raster stream, in
// either byte order, of one colour (grey or black) at 1 or 8 bits. Empty
// with the reason in `error` when it cannot.
std::vector<RasterPage> decodeRaster(const QString& file, QString* error = nullptr);

}  // namespace kit::testing
