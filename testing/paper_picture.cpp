/*
 * Turns printed output into grey pixel pictures in which 0 is black and 255 is white, along two
 * separate paths. One has pdftoppm render a window of a PDF's first page and parses the resulting
 * PGM; the other decodes a CUPS raster file by itself, page after page, into a header summary plus
 * pixels. The raster path unpacks each page into lines in the page's own colour sense and only
 * then converts them to grey. Failure gives an empty result in both: a default picture, or no
 * pages and a message.
 */
#include "testing/paper_picture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace kit::testing {

namespace {

// The fields of a page header (cups_page_header2_t) that the decoder reads,
// by byte offset.
constexpr int kHeaderBytes = 1796;
// The numeric fields are four bytes each, and arrays follow on from their first offset: the
// vertical resolution is at 280, and the bounding box fills 284 to 299.
constexpr int kHwResolution = 276;
constexpr int kImagingBoundingBox = 284;
constexpr int kPageSize = 352;
constexpr int kWidth = 372;
constexpr int kHeight = 376;
constexpr int kBitsPerColor = 384;
constexpr int kBitsPerPixel = 388;
constexpr int kBytesPerLine = 392;
constexpr int kColorOrder = 396;
constexpr int kColorSpace = 400;
constexpr int kNumColors = 420;
// The name is the last field: 64 bytes from 1732 end exactly at the header's 1796.
constexpr int kPageSizeName = 1732;

// Colour spaces whose zero is black (white, grey and the RGB family); in the
// others zero is no ink, white.
bool zeroIsBlack(uint32_t space) { return space <= 2 || space == 17 || space == 18 || space == 19 || space == 20; }

// A forward-only cursor over the raster bytes. Nothing is checked on taking, so each take() or
// byte() has to follow a has() for at least that many bytes.
class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}
    bool has(qsizetype bytes) const { return position_ + bytes <= data_.size(); }
    // The pointer leads into the caller's array, without a copy, and there is no terminating null
    // after the bytes taken.
    const char* take(qsizetype bytes) {
        const char* at = data_.constData() + position_;
        position_ += bytes;
        return at;
    }
    unsigned char byte() { return static_cast<unsigned char>(*take(1)); }
    bool atEnd() const { return position_ >= data_.size(); }

private:
    // Held by reference, so the array must outlive the reader and stay unmodified.
    const QByteArray& data_;
    qsizetype position_ = 0;
};

}  // namespace

// The crop is in pixels at the given dpi, not in points, and its corner is kept in the picture so
// that a pixel can be traced back to its place on the page.
PaperPicture rasterisePdfWindow(const QString& pdf, int dpi, const QRect& crop) {
    PaperPicture picture;
    QTemporaryDir dir;
    const QString base = dir.path() + "/window";
    QProcess process;
    // With -singlefile the output name gets no page number, which is why base plus ".pgm" is the
    // file to open. A program that cannot be started also ends in the failed wait below.
    process.start("pdftoppm", {"-gray", "-r", QString::number(dpi), "-singlefile", "-f", "1", "-l", "1", "-x",
                               QString::number(crop.x()), "-y", QString::number(crop.y()), "-W",
                               QString::number(crop.width()), "-H", QString::number(crop.height()), pdf, base});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return picture;
    QFile image(base + ".pgm");
    if (!image.open(QIODevice::ReadOnly))
        return picture;
    const QByteArray data = image.readAll();
    // P5: the magic, width, height and largest value, each after white space, then one byte per pixel.
    int values[3] = {0, 0, 0};
    // Starts behind the two magic bytes. For "P5\n40 30\n255\n" the loop reads 40, 30 and 255 and
    // stops at index 12, on the last newline.
    qsizetype position = 2;
    for (int& value : values) {
        while (position < data.size() && std::isspace(static_cast<unsigned char>(data[position])))
            ++position;
        while (position < data.size() && std::isdigit(static_cast<unsigned char>(data[position])))
            value = value * 10 + (data[position++] - '0');
    }
    // Exactly one white-space byte ends the header. Skipping more would swallow pixels whose value
    // happens to be that of a space or newline.
    ++position;
    const size_t pixels = static_cast<size_t>(values[0]) * static_cast<size_t>(values[1]);
    if (!data.startsWith("P5") || values[2] != 255 || data.size() - position < static_cast<qsizetype>(pixels))
        return picture;
    picture.width = values[0];
    picture.height = values[1];
    picture.dpiX = picture.dpiY = dpi;
    picture.left = crop.x();
    picture.top = crop.y();
    picture.grey.assign(data.begin() + position, data.begin() + position + static_cast<qsizetype>(pixels));
    return picture;
}

std::vector<RasterPage> decodeRaster(const QString& fileName, QString* error) {
    // Gives up on the whole file: pages already decoded are dropped too, so a caller never gets a
    // partial list. The message is optional, and is left untouched on success.
    auto fail = [&](const QString& why) {
        if (error)
            *error = fileName + ": " + why;
        return std::vector<RasterPage>();
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail("cannot be read");
    const QByteArray data = file.readAll();
    Reader in(data);
    if (!in.has(4))
        return fail("too short for a raster stream");
    const QByteArray sync(in.take(4), 4);
    // The synchronisation word names the version; read backwards, the byte order is reversed.
    const bool swapped = sync == "tSaR" || sync == "2SaR" || sync == "3SaR";
    // Only the version 2 words announce packed lines; the other accepted words are followed by
    // plain ones.
    const bool compressed = sync == "RaS2" || sync == "2SaR";
    if (!compressed && sync != "RaSt" && sync != "tSaR" && sync != "RaS3" && sync != "3SaR")
        return fail("no raster stream (it starts with \"" + QString::fromLatin1(sync.toHex()) + "\")");
    std::vector<RasterPage> pages;
    while (!in.atEnd()) {
        if (!in.has(kHeaderBytes))
            return fail(QString("page %1 has no whole header").arg(pages.size() + 1));
        const char* header = in.take(kHeaderBytes);
        // Assembles the number byte by byte, so the result doesn't depend on the host's byte
        // order. The bytes 00 00 02 58 give 600 unswapped, as do 58 02 00 00 when swapped.
        auto field = [&](int offset) {
            unsigned char bytes[4];
            std::memcpy(bytes, header + offset, 4);
            return swapped ? uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0]
                           : uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
        };
        RasterPage page;
        page.hwResolutionX = int(field(kHwResolution));
        page.hwResolutionY = int(field(kHwResolution + 4));
        page.pageSizeX = int(field(kPageSize));
        page.pageSizeY = int(field(kPageSize + 4));
        for (int i = 0; i < 4; ++i)
            page.imagingBox[i] = int(field(kImagingBoundingBox + 4 * i));
        // An empty or inverted box counts as not given, and the full page stands in for it: 0 0 0
        // 0 on a page of 595 x 842 becomes 0 0 595 842.
        if (page.imagingBox[2] <= page.imagingBox[0] || page.imagingBox[3] <= page.imagingBox[1]) {
            page.imagingBox[0] = page.imagingBox[1] = 0;
            page.imagingBox[2] = page.pageSizeX;
            page.imagingBox[3] = page.pageSizeY;
        }
        page.bitsPerColor = int(field(kBitsPerColor));
        page.bitsPerPixel = int(field(kBitsPerPixel));
        page.colorSpace = int(field(kColorSpace));
        // The length is bounded because a name that fills its field has no terminating null.
        page.pageSizeName = QString::fromLatin1(header + kPageSizeName, int(qstrnlen(header + kPageSizeName, 64)));
        const uint32_t width = field(kWidth), height = field(kHeight), bytesPerLine = field(kBytesPerLine);
        const uint32_t colours = field(kNumColors);
        if (field(kColorOrder) != 0 || (colours != 0 && colours != 1) ||
            (page.bitsPerPixel != 1 && page.bitsPerPixel != 8) || page.bitsPerColor != page.bitsPerPixel)
            return fail(QString("page %1 is not of one colour at 1 or 8 bits (order %2, %3 colours, %4 bits)")
                            .arg(pages.size() + 1)
                            .arg(field(kColorOrder))
                            .arg(colours)
                            .arg(page.bitsPerPixel));
        // The limits are tested first, so the multiplication after them cannot wrap. The line
        // length must be the tightest packing: 601 pixels at 1 bit need (601 + 7) / 8 = 76 bytes.
        if (width == 0 || height == 0 || width > 100000 || height > 100000 ||
            bytesPerLine != (width * uint32_t(page.bitsPerPixel) + 7) / 8)
            return fail(QString("page %1 has an impossible size").arg(pages.size() + 1));
        // The byte of unprinted paper in this colour space. It fills the rest of a line cut off by
        // code 128, and later decides whether values are inverted.
        const unsigned char blank = zeroIsBlack(field(kColorSpace)) ? 0xff : 0x00;
        // Widened before multiplying, since a large page can exceed 32 bits.
        std::vector<unsigned char> lines(size_t(bytesPerLine) * height);
        if (!compressed) {
            if (!in.has(qsizetype(lines.size())))
                return fail(QString("page %1 is cut short").arg(pages.size() + 1));
            std::memcpy(lines.data(), in.take(qsizetype(lines.size())), lines.size());
        } else {
            // Each line: how often it repeats, then runs of one repeated pixel and
            // literal pixels, in units of one byte below 8 bits per pixel.
            const uint32_t unit = page.bitsPerPixel < 8 ? 1 : uint32_t(page.bitsPerPixel) / 8;
            for (uint32_t y = 0; y < height;) {
                if (!in.has(1))
                    return fail(QString("page %1 is cut short at line %2").arg(pages.size() + 1).arg(y));
                // The stored byte is one less than the number of lines, so it covers 1 to 256.
                const uint32_t repeats = in.byte() + 1u;
                unsigned char* line = lines.data() + size_t(y) * bytesPerLine;
                for (uint32_t x = 0; x < bytesPerLine;) {
                    if (!in.has(1))
                        return fail(QString("page %1 is cut short at line %2").arg(pages.size() + 1).arg(y));
                    const unsigned char code = in.byte();
                    if (code == 128) {
                        std::memset(line + x, blank, bytesPerLine - x);
                        break;
                    }
                    const bool run = code < 128;
                    // Code 3 is a run: the next pixel, 4 times. Code 254 is 257 - 254 = 3 literal
                    // pixels.
                    const uint32_t count = run ? code + 1u : 257u - code;
                    const uint32_t bytes = count * unit;
                    // Checks both ends before copying: the line must have room for the unpacked
                    // bytes, and the input must hold one unit for a run or all the bytes for
                    // literals.
                    if (x + bytes > bytesPerLine || !in.has(run ? unit : bytes))
                        return fail(QString("page %1 has a broken run at line %2").arg(pages.size() + 1).arg(y));
                    if (run) {
                        const char* pixel = in.take(unit);
                        for (uint32_t i = 0; i < count; ++i)
                            std::memcpy(line + x + size_t{i} * unit, pixel, unit);
                    } else {
                        std::memcpy(line + x, in.take(bytes), bytes);
                    }
                    x += bytes;
                }
                for (uint32_t copy = 1; copy < repeats && y + copy < height; ++copy)
                    std::memcpy(line + size_t(copy) * bytesPerLine, line, bytesPerLine);
                y += repeats;
            }
        }
        PaperPicture& picture = page.picture;
        picture.width = int(width);
        picture.height = int(height);
        picture.dpiX = page.hwResolutionX;
        picture.dpiY = page.hwResolutionY;
        picture.grey.resize(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y) {
            const unsigned char* line = lines.data() + size_t(y) * bytesPerLine;
            unsigned char* out = picture.grey.data() + size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                // One-bit pixels are packed from the highest bit down: pixel 10 is in byte 1,
                // shifted right by 5.
                unsigned char value =
                    page.bitsPerPixel == 1 ? ((line[x / 8] >> (7 - x % 8)) & 1 ? 0xff : 0x00) : line[x];
                // Where zero means no ink the value is flipped, so that full ink, 255, comes out
                // as black, 0.
                out[x] = blank == 0xff ? value : static_cast<unsigned char>(255 - value);
            }
        }
        pages.push_back(std::move(page));
    }
    if (pages.empty())
        return fail("no page");
    return pages;
}

}  // namespace kit::testing
