#pragma once

#include <QRect>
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
    int bitsPerColor = 0;
    int bitsPerPixel = 0;
    int colorSpace = 0;  // cups_cspace_t
    QString pageSizeName;
    PaperPicture picture;  // the whole page

    // A raster page is a whole number of points tall, and the rasteriser puts
    // the document's bottom left corner on the page's: the paper's top edge
    // lies below the raster's first row by the difference of the heights.
    void alignWithPaperOfHeight(double paperHeightPoints) {
        picture.top = -(pageSizeY - paperHeightPoints) * picture.dpiY / 72;
    }
};

// Decodes the pages of a CUPS raster (v1 to v3) or PWG raster stream, in
// either byte order, of one colour (grey or black) at 1 or 8 bits. Empty
// with the reason in `error` when it cannot.
std::vector<RasterPage> decodeRaster(const QString& file, QString* error = nullptr);

}  // namespace kit::testing
