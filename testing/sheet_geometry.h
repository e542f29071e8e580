#pragma once

#include "testing/geometry_oracle.h"
#include "testing/private_cups.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kit::testing {

// One thing a user does in a window: moves a slider to a value, or clicks a
// button (value kClick).
struct UserStep {
    static constexpr int kClick = -1;
    const char* control;
    int value;
};

// A paper of a printer of the test's own (a PPD with its size and printable
// area), upright, in mm, and whether its queue prints in landscape.
struct TestPaper {
    const char* ppdName;  // its PPD name ("A4", "Letter", "150x200mm")
    double widthMm;
    double heightMm;
    // The unprintable margins, upright, in mm: left, top, right, bottom.
    double left, top, right, bottom;
    bool landscape = false;
    // The paper by its name, where the driver's size of it differs (A4 of
    // 595 x 842 pt is 210 x 297 mm): the page's Width and Height in twips.
    double namedWidthMm = 0, namedHeightMm = 0;
};

// What prints the page: a queue of a PPD of the test's own writing the PDF
// that CUPS made of the job; a driverless queue to a simulated IPP Everywhere
// printer of the paper and margins that takes PWG raster only, or PDF only;
// or a queue of a raster driver's PPD (`driver`, a name that lpadmin -m
// takes) writing the CUPS raster that the driver's filter gets, which then
// goes through the driver by cupsfilter.
enum class Chain { PdfQueue, DriverlessPwgRaster, DriverlessPdf, DriverRaster };

// One row of a program's sheet-geometry table: a paper, and what the user
// does from the start of the window up to the press of print.
struct GeometryRow {
    const char* name;
    TestPaper paper;
    std::vector<UserStep> steps;
    Chain chain = Chain::PdfQueue;
    const char* driver = nullptr;
    // Job defaults of the queue, as lpadmin options ("-o", "print-scaling-default=fit").
    QStringList queueDefaults = {};
    // How far a copy's centre may lie from where the rules put it, in mm.
    double centreWithinMm = 0.05;
};

// A figure of a printed copy in sheet units: its centre and its half-axes
// across and down, both counted in units across (a circle is round on paper),
// and which figures of the same copy lie on top of it and may hide it.
struct SheetFigure {
    QString name;
    double x, y;
    double across, down;
    std::vector<size_t> hiddenBy;
};

// The sheet as the rules lay it out on a paper: sheet coordinates with the
// origin at the centre of the printable area, W x H sheet units for a paper
// of W x H twips (by its name), and the nodes of the page pass.
struct SheetLayout {
    explicit SheetLayout(const TestPaper& paper);

    int widthTwips = 0;  // W and H, in the orientation it prints in
    int heightTwips = 0;
    double paperWidthMm = 0;  // the paper in that orientation
    double paperHeightMm = 0;
    double left = 0, top = 0;  // printable area in that orientation, mm
    double printableWidth = 0, printableHeight = 0;

    // The page pass's nodes: first node and count across and down at a step.
    int firstNodeX() const;
    int firstNodeY() const;
    int nodesAcross(int step) const;
    int nodesDown(int step) const;

    // A sheet position in mm from the top left corner of the paper as it prints.
    double mmAcross(double x) const { return left + (x + widthTwips / 2.0) * printableWidth / widthTwips; }
    double mmDown(double y) const { return top + (y + heightTwips / 2.0) * printableHeight / heightTwips; }
    // One unit across in mm, the unit of every length of a figure.
    double unitMm() const { return printableWidth / widthTwips; }
};

// The rules for one program: its window, and the figures of the printed copy
// number `copy` (counted column by column from the first node) at the node
// (nodeX, nodeY), for the row's user steps. The copies stand on their nodes
// (no jitter in any row).
struct GeometryProgram {
    std::function<std::unique_ptr<QWidget>()> makeWindow;
    std::function<std::vector<SheetFigure>(const GeometryRow& row, int copy, int nodeX, int nodeY)> figures;
    // The lattice pitch after the row's steps (dx, dy), in the window's units.
    std::function<std::pair<int, int>(const GeometryRow& row)> pitch;
};

// Each row: a private scheduler whose default queue is a printer of the row's
// paper, the window driven through the row's steps, one press of print; then
// two windows of the printed page (four copies near its top left corner and
// four near its bottom right), rasterised at 1200 dpi or as the printer
// received them, each copy's figures measured in mm from the paper's edges and
// compared with where the rules put them: centres within the row's limit,
// half-axes within 0.02 mm or one device pixel. The printer gets one
// document of one page.
class SheetGeometryTest : public QObject {
    Q_OBJECT

public:
    SheetGeometryTest(GeometryProgram program, std::vector<GeometryRow> rows)
        : program_(std::move(program)), rows_(std::move(rows)) {}

private slots:
    void initTestCase();
    void copiesLieWhereTheRulesPutThem_data();
    void copiesLieWhereTheRulesPutThem();
    void cleanupTestCase();

private:
    GeometryProgram program_;
    std::vector<GeometryRow> rows_;
    std::unique_ptr<PrivateCups> cups_;
};

// Applies the steps to a window, as a user's clicks and slider moves.
void perform(QWidget& window, const std::vector<UserStep>& steps);

// The expected figures of copies in mm on the paper, for the oracle.
std::vector<ExpectedFigure> onPaper(const SheetLayout& layout, const std::vector<SheetFigure>& figures);

// A PPD of the paper for a queue that prints into a PDF file.
QString testPrinterPpd(const TestPaper& paper);

}  // namespace kit::testing
