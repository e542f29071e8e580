#include "kit/core/pdf_sheet.h"
#include "testing/former_pdf_sheet.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

// The kit's PDF writer read back from the bytes it writes: the file's own
// structure (cross-reference table, objects, references) and what its page
// draws, worked out by interpreting the page's content and its forms.

using namespace kit;

namespace {

// The page of every case: A4 in points, a printable area with four different
// margins, a lattice of units centred on it.
constexpr double kPaperWidth = 595, kPaperHeight = 842;
constexpr PdfPageGeometry kGeometry{kPaperWidth, kPaperHeight, 12, 20, 570, 800};

// A figure of a copy in sheet units, relative to the copy's centre.
struct ShapeFigure {
    double dx, dy, radius;
    bool filled;
};
using Shape = std::vector<ShapeFigure>;

// Where a figure lies on the paper, in points from its top left corner.
struct PaperFigure {
    double x, y, radius;
    bool filled;
};

std::string inflate(const std::string& packed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::string("(broken zlib stream)");
}

std::string deflate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
                  1) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// A PDF file as its cross-reference table finds it. Every fault of its
// structure is in `faults`.
struct PdfFile {
    std::string bytes;
    std::map<int, std::string> dictionaries;  // object number: the object up to its stream, if any
    std::map<int, std::string> streams;       // object number: its stream's data, inflated
    std::vector<std::string> faults;

    explicit PdfFile(std::string file) : bytes(std::move(file)) {
        const size_t startxref = bytes.rfind("startxref\n");
        if (startxref == std::string::npos || bytes.substr(bytes.size() - 6) != "%%EOF\n") {
            faults.push_back("no startxref or %%EOF at the end");
            return;
        }
        const size_t table = std::stoul(bytes.substr(startxref + 10));
        std::istringstream xref(bytes.substr(table));
        std::string keyword;
        int first = -1, count = 0;
        xref >> keyword >> first >> count;
        if (keyword != "xref" || first != 0 || count < 2) {
            faults.push_back("startxref does not point at a cross-reference table");
            return;
        }
        xref.get();  // the end of the line
        for (int number = 0; number < count; ++number) {
            char entry[21] = {};
            xref.read(entry, 20);
            const std::string line(entry, 20);
            if (number == 0) {
                if (line != "0000000000 65535 f \n")
                    faults.push_back("entry 0 is not the head of the free list: " + line);
                continue;
            }
            if (line.substr(10) != " 00000 n \n") {
                faults.push_back("entry " + std::to_string(number) + " is not a 20-byte in-use entry: " + line);
                continue;
            }
            const size_t offset = std::stoul(line.substr(0, 10));
            const std::string head = std::to_string(number) + " 0 obj\n";
            if (bytes.compare(offset, head.size(), head) != 0) {
                faults.push_back("entry " + std::to_string(number) + " points at offset " + std::to_string(offset) +
                                 ", which is not the start of its object");
                continue;
            }
            readObject(number, offset + head.size());
        }
        const std::string trailer = bytes.substr(table);
        if (trailer.find("/Size " + std::to_string(count) + " ") == std::string::npos)
            faults.push_back("the trailer's /Size is not the table's " + std::to_string(count) + " entries");
    }

    void readObject(int number, size_t at) {
        const size_t end = bytes.find("\nendobj\n", at);
        const size_t streamAt = bytes.find(">>\nstream\n", at);
        if (end == std::string::npos) {
            faults.push_back("object " + std::to_string(number) + " has no endobj");
            return;
        }
        if (streamAt == std::string::npos || streamAt > end) {
            dictionaries[number] = bytes.substr(at, end - at);
            return;
        }
        const std::string dictionary = bytes.substr(at, streamAt + 2 - at);
        dictionaries[number] = dictionary;
        const size_t length = dictionary.find("/Length ");
        if (length == std::string::npos) {
            faults.push_back("stream " + std::to_string(number) + " has no /Length");
            return;
        }
        const size_t dataAt = streamAt + 10, size = std::stoul(dictionary.substr(length + 8));
        if (bytes.compare(dataAt + size, 11, "\nendstream\n") != 0) {
            faults.push_back("stream " + std::to_string(number) + " does not end where its /Length says");
            return;
        }
        const std::string data = bytes.substr(dataAt, size);
        streams[number] = dictionary.find("/FlateDecode") != std::string::npos ? inflate(data) : data;
    }

    // The object `number` up to its stream, or nothing.
    std::string object(int number) const {
        auto it = dictionaries.find(number);
        return it == dictionaries.end() ? std::string() : it->second;
    }

    // The object that `key` (what comes before the reference, as "/Root " in
    // "/Root 1 0 R") refers to in `text`, or 0.
    static int reference(const std::string& text, const std::string& key) {
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return 0;
        size_t digits = 0;
        const int number = std::stoi(text.substr(at + key.size()), &digits);
        return text.compare(at + key.size() + digits, 4, " 0 R") == 0 ? number : 0;
    }

    // The objects that `text` refers to.
    static std::vector<int> references(const std::string& text) {
        std::vector<int> numbers;
        for (size_t at = text.find(" 0 R"); at != std::string::npos; at = text.find(" 0 R", at + 1)) {
            size_t start = at;
            while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
                --start;
            numbers.push_back(start < at ? std::stoi(text.substr(start, at - start)) : 0);
        }
        return numbers;
    }
};

// A PDF transformation matrix [a b c d e f].
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // This matrix applied after `inner`: the current matrix after cm names `inner`.
    Matrix after(const Matrix& inner) const {
        return {inner.a * a + inner.b * c, inner.a * b + inner.b * d,     inner.c * a + inner.d * c,
                inner.c * b + inner.d * d, inner.e * a + inner.f * c + e, inner.e * b + inner.f * d + f};
    }
    void apply(double x, double y, double& outX, double& outY) const {
        outX = a * x + c * y + e;
        outY = b * x + d * y + f;
    }
};

// Draws what a content stream and the forms it uses draw, each figure (a
// closed path of curves) by the centre and mean radius of its points on the
// curve, on the paper from its top left corner.
class PageDrawing {
public:
    explicit PageDrawing(const PdfFile& file) : file_(file) {
        const int catalog = PdfFile::reference(file.bytes.substr(file.bytes.rfind("trailer")), "/Root ");
        const int pages = PdfFile::reference(dictionary(catalog), "/Pages ");
        const int page = PdfFile::reference(dictionary(pages), "/Kids [");
        page_ = dictionary(page);
        // One content stream, or an array of them drawn as one.
        std::string content;
        const size_t at = page_.find("/Contents ");
        const size_t end = page_.compare(at + 10, 1, "[") == 0 ? page_.find(']', at) : page_.find(" R", at);
        for (int contents : PdfFile::references(page_.substr(at, end - at + 2))) {
            if (!file.streams.count(contents)) {
                faults.push_back("the page's content names no stream");
                return;
            }
            content += file.streams.at(contents) + "\n";
        }
        if (content.empty())
            faults.push_back("the page has no content stream");
        run(content, Matrix{}, 0);
    }

    std::vector<PaperFigure> figures;
    std::vector<std::vector<std::pair<double, double>>> outlines;  // each figure's points on the curve, on the paper
    std::vector<std::vector<std::pair<double, double>>> halfwayOutlines;  // and its curves' points halfway
    std::vector<std::string> faults;
    std::map<int, int> formUses;  // form object: how often the page's content draws it
    int saves = 0;                // of the graphics state, each of which costs a rasteriser

private:
    std::string dictionary(int number) const {
        auto it = file_.dictionaries.find(number);
        return it == file_.dictionaries.end() ? std::string() : it->second;
    }

    void run(const std::string& content, Matrix ctm, int depth) {
        std::vector<Matrix> saved;
        std::vector<std::string> operands;
        std::vector<std::pair<double, double>> onCurve, midArc;
        std::istringstream tokens(content);
        std::string token;
        auto number = [&](size_t fromEnd) { return std::stod(operands[operands.size() - fromEnd]); };
        while (tokens >> token) {
            const bool operand = token[0] == '/' || token[0] == '-' || token[0] == '.' || std::isdigit(token[0]);
            if (operand) {
                operands.push_back(token);
                continue;
            }
            if (token == "q") {
                ++saves;
                saved.push_back(ctm);
            } else if (token == "Q") {
                ctm = saved.back();
                saved.pop_back();
            } else if (token == "cm") {
                ctm = ctm.after(Matrix{number(6), number(5), number(4), number(3), number(2), number(1)});
            } else if (token == "m") {
                onCurve.assign(1, point(ctm, number(2), number(1)));
                midArc.clear();
            } else if (token == "c") {
                // The curve's point halfway, (P0 + 3 P1 + 3 P2 + P3) / 8.
                const auto start = onCurve.back(), first = point(ctm, number(6), number(5)),
                           second = point(ctm, number(4), number(3)), end = point(ctm, number(2), number(1));
                midArc.emplace_back((start.first + 3 * first.first + 3 * second.first + end.first) / 8,
                                    (start.second + 3 * first.second + 3 * second.second + end.second) / 8);
                onCurve.push_back(end);
            } else if (token == "B" || token == "S") {
                figure(onCurve, token == "B");
                halfwayOutlines.emplace_back();
                for (const auto& [x, y] : midArc)
                    halfwayOutlines.back().emplace_back(x, kPaperHeight - y);
                onCurve.clear();
            } else if (token == "Do") {
                const std::string name = operands.back();
                const int form = PdfFile::reference(page_, name + " ");
                if (depth == 0)
                    ++formUses[form];
                if (!file_.streams.count(form) || dictionary(form).find("/Subtype /Form") == std::string::npos) {
                    faults.push_back(name + " is not a form of the file");
                } else {
                    run(file_.streams.at(form), ctm.after(formMatrix(dictionary(form))), depth + 1);
                }
            }
            operands.clear();
        }
        if (!saved.empty())
            faults.push_back("a q without its Q");
    }

    // A form's /Matrix, from its space to the space it is drawn in.
    static Matrix formMatrix(const std::string& form) {
        const size_t at = form.find("/Matrix [");
        if (at == std::string::npos)
            return {};
        std::istringstream entries(form.substr(at + 9));
        Matrix matrix;
        entries >> matrix.a >> matrix.b >> matrix.c >> matrix.d >> matrix.e >> matrix.f;
        return matrix;
    }

    static std::pair<double, double> point(const Matrix& ctm, double x, double y) {
        std::pair<double, double> out;
        ctm.apply(x, y, out.first, out.second);
        return out;
    }

    void figure(const std::vector<std::pair<double, double>>& points, bool filled) {
        // A circle's path: its start and the ends of four quarter curves, the last back at the start.
        if (points.size() != 5) {
            faults.push_back("a path of " + std::to_string(points.size()) + " points on the curve");
            return;
        }
        double x = 0, y = 0;
        for (size_t i = 1; i < 5; ++i)
            x += points[i].first / 4, y += points[i].second / 4;
        double radius = 0;
        for (size_t i = 1; i < 5; ++i)
            radius += std::hypot(points[i].first - x, points[i].second - y) / 4;
        figures.push_back({x, kPaperHeight - y, radius, filled});
        outlines.emplace_back();
        for (size_t i = 1; i < 5; ++i)
            outlines.back().emplace_back(points[i].first, kPaperHeight - points[i].second);
    }

    const PdfFile& file_;
    std::string page_;
};

// Writes a page of `copies` copies (centre in sheet units, angle, shape) on
// a sheet `unitsAcross` by `unitsDown` units, and keeps where each figure
// should lie on the paper by the page's rules: the printable area spans the
// sheet, the half-axes are lengths in units across.
struct WrittenPage {
    std::string document;
    std::vector<PaperFigure> expected;
};

struct Copy {
    double x, y, angle;
    const Shape* shape;
};

// `turnWay` -1 turns the figures the other way from the angle the page is told.
template <class Page = PdfSheetPage>
WrittenPage writePage(const std::vector<Copy>& copies, double unitsAcross, double unitsDown, bool compressed,
                      int turnWay = 1) {
    Page page(static_cast<int32_t>(kPaperWidth * 20), static_cast<int32_t>(kPaperHeight * 20), kGeometry,
              "Lattice (test)", compressed ? typename Page::Deflate(&deflate) : typename Page::Deflate());
    page.setScaleWidth(static_cast<float>(unitsAcross));
    page.setScaleHeight(static_cast<float>(unitsDown));
    page.setScaleLeft(static_cast<float>(-unitsAcross / 2));
    page.setScaleTop(static_cast<float>(-unitsDown / 2));
    const double across = kGeometry.printableWidth / unitsAcross, down = kGeometry.printableHeight / unitsDown;
    WrittenPage written;
    for (const Copy& copy : copies) {
        const double cosA = std::cos(copy.angle), sinA = turnWay * std::sin(copy.angle);
        page.beginCopy(copy.x, copy.y, static_cast<float>(cosA), static_cast<float>(turnWay * sinA));
        for (const ShapeFigure& f : *copy.shape) {
            // Turned as the object routines turn their figures, in sheet units.
            const double x = copy.x + f.dx * cosA - f.dy * sinA, y = copy.y + f.dx * sinA + f.dy * cosA;
            page.setFillStyle(f.filled ? kFillSolid : kFillTransparent);
            page.Circle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(f.radius));
            written.expected.push_back({kGeometry.printableLeft + (x + unitsAcross / 2) * across,
                                        kGeometry.printableTop + (y + unitsDown / 2) * down, f.radius * across,
                                        f.filled});
        }
        page.endCopy();
    }
    page.EndDoc();
    written.document = page.document();
    return written;
}

// A pollen grain: a filled centre and a ring of outlined circles.
const Shape kGrain = {{0, 0, 30, true}, {60, 0, 12, false}, {-30, 52, 12, false}, {-30, -52, 12, false}};

std::vector<Copy> lattice(const Shape& shape, int columns, int rows, double pitch, double angleStep) {
    std::vector<Copy> copies;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            copies.push_back({(column - columns / 2.0) * pitch, (row - rows / 2.0) * pitch,
                              angleStep * (row * columns + column), &shape});
    return copies;
}

// The faults of a drawing against what should have been drawn, in the same order.
std::vector<std::string> drawingFaults(const std::vector<PaperFigure>& drawn,
                                       const std::vector<PaperFigure>& expected) {
    std::vector<std::string> faults;
    if (drawn.size() != expected.size())
        faults.push_back(std::to_string(drawn.size()) + " figures drawn, " + std::to_string(expected.size()) +
                         " expected");
    for (size_t i = 0; i < std::min(drawn.size(), expected.size()) && faults.size() < 5; ++i) {
        const PaperFigure &d = drawn[i], &e = expected[i];
        // The writer's numbers have three decimals; a form turned into place adds their error along its reach.
        if (std::hypot(d.x - e.x, d.y - e.y) > 0.05 || std::fabs(d.radius - e.radius) > 0.05 || d.filled != e.filled) {
            std::ostringstream text;
            text << "figure " << i << " drawn at " << d.x << ", " << d.y << " r " << d.radius
                 << (d.filled ? " filled" : "") << ", expected at " << e.x << ", " << e.y << " r " << e.radius
                 << (e.filled ? " filled" : "");
            faults.push_back(text.str());
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

int formObjects(const PdfFile& file) {
    int forms = 0;
    for (const auto& [number, dictionary] : file.dictionaries)
        forms += dictionary.find("/Subtype /Form") != std::string::npos;
    return forms;
}

}  // namespace

// Each row: a page the writer must get right, plain and compressed.
TEST(PdfSheet, TheFileIsWholeAndDrawsEveryFigureWhereTheSheetPutsIt) {
    std::vector<Shape> manyShapes;
    manyShapes.reserve(24);
    for (int i = 0; i < 24; ++i)
        manyShapes.push_back({{0, 0, 10.0 + i, true}, {25.0 + i, 0, 4, false}});
    std::vector<Copy> ofManyShapes;
    for (size_t i = 0; i < manyShapes.size(); ++i)
        for (int k = 0; k < 3; ++k)
            ofManyShapes.push_back({-5000 + 400.0 * static_cast<double>(i), -6000 + 3000.0 * k, 0, &manyShapes[i]});
    struct Row {
        const char* name;
        std::vector<Copy> copies;
        double unitsAcross, unitsDown;
    };
    const Row rows[] = {
        {"one shape, unturned", lattice(kGrain, 8, 10, 1200, 0), 11400, 16000},
        {"one shape, turned", lattice(kGrain, 6, 6, 1500, 0.37), 11400, 16000},
        {"turned, units across and down of different lengths", lattice(kGrain, 6, 6, 1500, 0.37), 11400, 12000},
        {"more shapes than forms", ofManyShapes, 11400, 16000},
        {"no copies", {}, 11400, 16000},
    };
    for (const Row& row : rows)
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (compressed ? ", compressed" : ", plain"));
            const WrittenPage page = writePage(row.copies, row.unitsAcross, row.unitsDown, compressed);
            const PdfFile file(page.document);
            EXPECT_EQ(joined(file.faults), "");
            EXPECT_EQ(page.document.compare(0, 9, "%PDF-1.4\n"), 0);
            // Every reference names an object of the file.
            for (const auto& [number, dictionary] : file.dictionaries)
                for (int target : PdfFile::references(dictionary))
                    EXPECT_TRUE(file.dictionaries.count(target)) << "object " << number << " refers to " << target;
            const int catalog = PdfFile::reference(page.document.substr(page.document.rfind("trailer")), "/Root ");
            EXPECT_NE(file.object(catalog).find("/Type /Catalog"), std::string::npos);
            const int info = PdfFile::reference(page.document.substr(page.document.rfind("trailer")), "/Info ");
            EXPECT_NE(file.object(info).find("/Title (Lattice \\(test\\))"), std::string::npos);
            const std::string pageObject = file.object(
                PdfFile::reference(file.object(PdfFile::reference(file.object(catalog), "/Pages ")), "/Kids ["));
            EXPECT_NE(pageObject.find("/MediaBox [0 0 595 842]"), std::string::npos) << pageObject;

            const PageDrawing drawing(file);
            EXPECT_EQ(joined(drawing.faults), "");
            EXPECT_EQ(joined(drawingFaults(drawing.figures, page.expected)), "");
            // Streams are compressed exactly when the writer is given a way to.
            for (const auto& [number, dictionary] : file.dictionaries) {
                if (file.streams.count(number)) {
                    EXPECT_EQ(dictionary.find("/FlateDecode") != std::string::npos, compressed) << dictionary;
                }
            }
        }
}

// Every copy is drawn in the content itself, with no form and no saved
// graphics state of its own (each costs poppler milliseconds at 600 dpi),
// and a regular page of copies of one shape stays a few kilobytes however
// many copies it has: its runs of equal copies are drawn by one stream each.
TEST(PdfSheet, CopiesAreDrawnInTheContentAndARegularPageStaysSmall) {
    const Shape dot = {{0, 0, 20, true}};
    std::vector<Copy> mixed = lattice(dot, 5, 5, 2000, 0);
    const std::vector<Copy> grains = lattice(kGrain, 10, 12, 900, 0);
    mixed.insert(mixed.end(), grains.begin(), grains.begin() + 30);
    struct Row {
        const char* name;
        std::vector<Copy> copies;
        size_t mostBytes;
    };
    const Row rows[] = {
        {"grains", grains, 8000},
        {"dots and grains", mixed, 8000},
        {"twelve thousand grains", lattice(kGrain, 100, 120, 100, 0), 8000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WrittenPage page = writePage(row.copies, 11400, 16000, true);
        const PdfFile file(page.document);
        const PageDrawing drawing(file);
        ASSERT_EQ(joined(file.faults) + joined(drawing.faults), "");
        EXPECT_EQ(formObjects(file), 0);
        EXPECT_TRUE(drawing.formUses.empty());
        EXPECT_LE(drawing.saves, 1 + static_cast<int>(row.copies.size() / 4096));
        EXPECT_LT(page.document.size(), row.mostBytes);
        EXPECT_EQ(joined(drawingFaults(drawing.figures, page.expected)), "");
    }
}

// Copies of as many shapes as copies are each drawn where the sheet puts them.
TEST(PdfSheet, CopiesOfManyShapesAreEachDrawnWhereTheSheetPutsThem) {
    std::vector<Shape> shapes;
    shapes.reserve(60);
    for (int i = 0; i < 60; ++i)
        shapes.push_back({{0, 0, 8.0 + i, false}, {30.0 + i, 0, 3, true}});
    std::vector<Copy> copies;
    for (size_t i = 0; i < shapes.size(); ++i)
        copies.push_back({-5000 + 160.0 * static_cast<double>(i), 0, 0, &shapes[i]});
    const WrittenPage page = writePage(copies, 11400, 16000, true);
    const PdfFile file(page.document);
    const PageDrawing drawing(file);
    ASSERT_EQ(joined(file.faults) + joined(drawing.faults), "");
    EXPECT_EQ(formObjects(file), 0);
    EXPECT_EQ(joined(drawingFaults(drawing.figures, page.expected)), "");
}

// Copies of round figures turned on a page whose units across and down
// differ, as many as a full page of grains, and more than the transform is
// kept for: every circle is drawn round, of its radius, where the sheet puts
// it, to within a thousandth and a half of a point (the written numbers'
// rounding), and no copy saves the graphics state.
TEST(PdfSheet, TurnedCopiesOnUnequalUnitsAreExact) {
    // A pollen grain of filled circles, radii 84 to 50 units, reaching 158
    // units from its centre.
    const Shape pollen = {{0, 0, 84, true},     {30, 0, 84, true},   {-30, 0, 84, true},  {60, 0, 66, true},
                          {-60, 0, 66, true},   {90, 0, 50, true},   {-90, 0, 50, true},  {130, 90, 70, true},
                          {-130, 90, 70, true}, {120, 45, 60, true}, {-120, 45, 60, true}};
    // Angles spread over `range` radians, in no order.
    auto turnedLattice = [](const Shape& shape, int columns, int rows, double range = 2 * std::numbers::pi) {
        std::vector<Copy> copies;
        uint32_t state = 12345;
        for (int column = 0; column < columns; ++column)
            for (int row = 0; row < rows; ++row) {
                state = state * 1664525u + 1013904223u;
                copies.push_back({-5500 + 11000.0 * column / columns, -7500 + 15000.0 * row / rows,
                                  static_cast<double>(state >> 8) / (1 << 24) * range, &shape});
            }
        return copies;
    };
    struct Row {
        const char* name;
        std::vector<Copy> copies;
        double unitsDown;  // across, 11400 units span 570 points
        int turnWay;
    };
    const Row rows[] = {
        {"a unit down 2.7 % shorter than across", turnedLattice(pollen, 60, 70), 16432, 1},
        {
            "a unit down 7.5 % longer than across, angles within one radian",
            turnedLattice(pollen, 60, 70, 1),
            14880,
            1,
        },
        {"figures turned the other way from the angle", turnedLattice(pollen, 60, 70), 16432, -1},
        {"filled and outlined circles", turnedLattice(kGrain, 60, 70), 16432, 1},
        {"few copies", turnedLattice(pollen, 6, 8), 16432, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WrittenPage page = writePage(row.copies, 11400, row.unitsDown, true, row.turnWay);
        const PdfFile file(page.document);
        const PageDrawing drawing(file);
        ASSERT_EQ(joined(file.faults) + joined(drawing.faults), "");
        ASSERT_EQ(drawing.figures.size(), page.expected.size());
        int faults = 0;
        for (size_t i = 0; i < page.expected.size() && faults < 5; ++i) {
            const PaperFigure& e = page.expected[i];
            for (const auto& [x, y] : drawing.outlines[i]) {
                const double off = std::hypot(x - e.x, y - e.y) - e.radius;
                if (std::fabs(off) > 1.5e-3) {
                    ADD_FAILURE() << "figure " << i << ": a point of its outline lies " << off
                                  << " pt off the circle of radius " << e.radius << " about " << e.x << ", " << e.y;
                    ++faults;
                    break;
                }
            }
            // Round: the curves' points halfway, between those, lie equally far
            // from the circle's centre as drawn.
            const PaperFigure& d = drawing.figures[i];
            double nearest = 1e9, farthest = 0;
            for (const auto& [x, y] : drawing.halfwayOutlines[i]) {
                nearest = std::min(nearest, std::hypot(x - d.x, y - d.y));
                farthest = std::max(farthest, std::hypot(x - d.x, y - d.y));
            }
            if (farthest - nearest > 1.5e-3) {
                ADD_FAILURE() << "figure " << i << " of radius " << e.radius << " is out of round by "
                              << farthest - nearest << " pt";
                ++faults;
            }
        }
        double worst = 0;
        for (size_t i = 0; i < page.expected.size(); ++i)
            worst = std::max(worst, std::hypot(drawing.figures[i].x - page.expected[i].x,
                                               drawing.figures[i].y - page.expected[i].y));
        EXPECT_EQ(formObjects(file), 0);
        EXPECT_LE(drawing.saves, 1 + static_cast<int>(row.copies.size() / 4096));
    }
}

namespace {

// A page rasterised by poppler without antialiasing, one byte a pixel.
struct Raster {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    std::string fault;
};

Raster rasterise(const std::string& document, int dpi) {
    Raster raster;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pdf-sheet-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "page.pdf", std::ios::binary) << document;
    const std::string command = "pdftoppm -gray -aa no -aaVector no -singlefile -r " + std::to_string(dpi) + " '" +
                                (folder / "page.pdf").string() + "' '" + (folder / "page").string() + "'";
    if (std::system(command.c_str()) != 0) {
        raster.fault = "pdftoppm could not rasterise the page";
    } else {
        std::ifstream file(folder / "page.pgm", std::ios::binary);
        std::string magic;
        int most = 0;
        file >> magic >> raster.width >> raster.height >> most;
        file.get();
        raster.pixels.resize(static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height));
        file.read(reinterpret_cast<char*>(raster.pixels.data()), static_cast<std::streamsize>(raster.pixels.size()));
        if (magic != "P5" || most != 255 || !file)
            raster.fault = "pdftoppm wrote no whole greyscale page";
    }
    std::filesystem::remove_all(folder);
    return raster;
}

// The centre of the dark pixels within `reach` millimetres of (x, y)
// millimetres, and how many there are.
struct Blot {
    double x = 0, y = 0;
    long count = 0;
};

Blot blotNear(const Raster& raster, double dpi, double x, double y, double reach) {
    const double perMm = dpi / 25.4;
    Blot blot;
    const int left = std::max(0, static_cast<int>((x - reach) * perMm)),
              right = std::min(raster.width - 1, static_cast<int>((x + reach) * perMm)),
              top = std::max(0, static_cast<int>((y - reach) * perMm)),
              bottom = std::min(raster.height - 1, static_cast<int>((y + reach) * perMm));
    double sumX = 0, sumY = 0;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            if (raster.pixels[static_cast<size_t>(row) * static_cast<size_t>(raster.width) +
                              static_cast<size_t>(column)] < 128) {
                sumX += column + 0.5;
                sumY += row + 0.5;
                ++blot.count;
            }
    if (blot.count > 0) {
        blot.x = sumX / static_cast<double>(blot.count) / perMm;
        blot.y = sumY / static_cast<double>(blot.count) / perMm;
    }
    return blot;
}

}  // namespace

// The page as the kit writes it now against the page the former writer wrote
// of the same copies, both rasterised by poppler at 600 dpi: every copy (the
// centre of its pixels) lies within 0.01 mm of where the former page put
// it, with as many pixels to within a few outline pixels. Copies unturned
// and turned, on units across and down of equal and of different lengths.
TEST(PdfSheet, EveryCopyRastersWhereTheFormerWriterPutIt) {
    const Shape pollen = {{0, 0, 84, true},     {30, 0, 84, true},   {-30, 0, 84, true},  {60, 0, 66, true},
                          {-60, 0, 66, true},   {90, 0, 50, true},   {-90, 0, 50, true},  {130, 90, 70, true},
                          {-130, 90, 70, true}, {120, 45, 60, true}, {-120, 45, 60, true}};
    const Shape grain = {{0, 0, 90, true}, {180, 0, 36, false}, {-90, 156, 36, false}, {-90, -156, 36, false}};
    struct Row {
        const char* name;
        const Shape* shape;
        double unitsDown, angleStep;
    };
    const Row rows[] = {
        {"unturned pollen, unequal units", &pollen, 16432, 0},
        {"turned pollen, unequal units", &pollen, 16432, 0.61},
        {"turned grains, equal units", &grain, 16000, 0.37},
        {"turned grains, unequal units", &grain, 14880, 0.37},
    };
    constexpr double kDpi = 600;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Copy> copies = lattice(*row.shape, 7, 10, 1400, row.angleStep);
        const WrittenPage now = writePage(copies, 11400, row.unitsDown, true);
        const WrittenPage former = writePage<kit::testing::FormerPdfSheetPage>(copies, 11400, row.unitsDown, true);
        const Raster nowRaster = rasterise(now.document, static_cast<int>(kDpi)),
                     formerRaster = rasterise(former.document, static_cast<int>(kDpi));
        ASSERT_EQ(nowRaster.fault + formerRaster.fault, "");
        const size_t figures = row.shape->size();
        double worst = 0;
        for (size_t copy = 0; copy < copies.size(); ++copy) {
            // The copy's centre on paper is where its first figure is, in millimetres.
            const PaperFigure& centre = now.expected[copy * figures];
            const double x = centre.x * 25.4 / 72, y = centre.y * 25.4 / 72;
            const Blot drawn = blotNear(nowRaster, kDpi, x, y, 14), before = blotNear(formerRaster, kDpi, x, y, 14);
            ASSERT_GT(before.count, 1000) << "copy " << copy;
            const double moved = std::hypot(drawn.x - before.x, drawn.y - before.y);
            worst = std::max(worst, moved);
            EXPECT_LE(moved, 0.01) << "copy " << copy << " at " << x << ", " << y << " mm";
            EXPECT_NEAR(static_cast<double>(drawn.count), static_cast<double>(before.count), 40.0) << "copy " << copy;
        }
        std::printf("%s: copies moved by at most %.4f mm\n", row.name, worst);
    }
}
