/*
 * Finds ellipses in a picture of a printed page and compares their position and size in
 * millimetres with the expected ones. For each figure, geometryFaults first works out how much of
 * the outline other figures leave visible and passes over those with too little. measureFigure
 * then collects the points near the expected outline where the grey changes between dark and
 * light, and fits an ellipse or a circle to them by least squares. A fault is reported for a
 * figure that is not found or is too far off.
 */
#include "testing/geometry_oracle.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit::testing {

namespace {

// Less of an outline than this, in degrees, cannot be measured; a circle
// shows its two half-axes apart from this much on.
constexpr int kLeastExposedDegrees = 60;
constexpr int kEllipseDegrees = 270;

// How far a point lies outside an ellipse, in mm along the ray from its centre.
double outside(const PaperEllipse& e, double x, double y) {
    const double dx = x - e.x, dy = y - e.y;
    const double distance = std::hypot(dx, dy);
    // The centre has no direction to measure along, so it counts as inside by the shorter
    // half-axis. Negative results mean inside.
    if (distance == 0)
        return -std::min(e.across, e.down);
    const double c = dx / distance, s = dy / distance;
    // The ellipse's own radius in the direction of the point. With half-axes 4 across and 2 down,
    // a point 5 to the right is 5 - 4 = 1 mm outside, and a point 3 below the centre is 3 - 2 = 1
    // mm outside.
    const double radius = 1 / std::sqrt(c * c / (e.across * e.across) + s * s / (e.down * e.down));
    return distance - radius;
}

bool hiddenByOthers(const ExpectedFigure& expected, double x, double y, double band) {
    // A point just outside another figure counts as hidden as well, because within the band the
    // other outline could be taken for this one.
    for (const PaperEllipse& other : expected.others)
        if (outside(other, x, y) < band)
            return true;
    return false;
}

// Solves the normal equations of a least-squares fit, N unknowns, each row
// of `normal` the coefficients followed by the right-hand side.
template <size_t N>
std::optional<std::array<double, N>> solve(double (&normal)[N][N + 1]) {
    // Gauss-Jordan elimination: each column is cleared in all other rows, which leaves a diagonal
    // matrix whose unknowns can be read off by one division each. Taking the largest entry as
    // pivot keeps rounding errors small.
    for (size_t column = 0; column < N; ++column) {
        size_t pivot = column;
        for (size_t row = column + 1; row < N; ++row)
            if (std::fabs(normal[row][column]) > std::fabs(normal[pivot][column]))
                pivot = row;
        // No usable pivot means the points do not determine the unknowns, for instance when they
        // all coincide.
        if (std::fabs(normal[pivot][column]) < 1e-300)
            return std::nullopt;
        std::swap(normal[column], normal[pivot]);
        for (size_t row = 0; row < N; ++row) {
            if (row == column)
                continue;
            const double factor = normal[row][column] / normal[column][column];
            for (size_t k = column; k <= N; ++k)
                normal[row][k] -= factor * normal[column][k];
        }
    }
    std::array<double, N> unknowns{};
    for (size_t i = 0; i < N; ++i)
        unknowns[i] = normal[i][N] / normal[i][i];
    return unknowns;
}

// Least squares of x² + b y² + c x + d y + e = 0 over the points, about the
// expected centre.
std::optional<PaperEllipse> fit(const std::vector<std::array<double, 2>>& points, double x0, double y0) {
    // Coordinates are taken from the expected centre to keep the powers in the sums small; the
    // centre is added back in the result. The x² term has the fixed factor 1 and moves to the
    // right-hand side.
    double normal[4][5] = {};
    for (const auto& p : points) {
        const double x = p[0] - x0, y = p[1] - y0;
        const double row[4] = {y * y, x, y, 1};
        const double rhs = -x * x;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                normal[i][j] += row[i] * row[j];
            normal[i][4] += row[i] * rhs;
        }
    }
    const auto unknowns = solve<4>(normal);
    if (!unknowns)
        return std::nullopt;
    const auto [b, c, d, e] = *unknowns;
    // Without a positive factor on y² the curve is not an ellipse.
    if (b <= 0)
        return std::nullopt;
    // Completing the squares gives the half-axis across. For x² + 4y² - 2x - 3 = 0, b = 4, c = -2,
    // d = 0 and e = -3, so across² = 1 + 0 + 3 = 4: half-axes 2 and 1, with the centre 1 mm to the
    // right.
    const double across2 = c * c / 4 + d * d / (4 * b) - e;
    if (across2 <= 0)
        return std::nullopt;
    return PaperEllipse{x0 - c / 2, y0 - d / (2 * b), std::sqrt(across2), std::sqrt(across2 / b)};
}

// Least squares of x² + y² + c x + d y + e = 0 over the points: a circle, for
// an outline too little of which shows to tell its two half-axes apart.
std::optional<PaperEllipse> fitCircle(const std::vector<std::array<double, 2>>& points, double x0, double y0) {
    double normal[3][4] = {};
    for (const auto& p : points) {
        const double x = p[0] - x0, y = p[1] - y0;
        const double row[3] = {x, y, 1};
        const double rhs = -(x * x + y * y);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                normal[i][j] += row[i] * row[j];
            normal[i][3] += row[i] * rhs;
        }
    }
    const auto unknowns = solve<3>(normal);
    if (!unknowns)
        return std::nullopt;
    const auto [c, d, e] = *unknowns;
    const double radius2 = c * c / 4 + d * d / 4 - e;
    if (radius2 <= 0)
        return std::nullopt;
    return PaperEllipse{x0 - c / 2, y0 - d / 2, std::sqrt(radius2), std::sqrt(radius2)};
}

}  // namespace

double exposedDegrees(const ExpectedFigure& expected) {
    const PaperEllipse& e = expected.ellipse;
    int exposed = 0;
    // Samples the outline in the middle of each of 360 degrees and counts the points more than 0.2
    // mm clear of the other figures.
    for (int degree = 0; degree < 360; ++degree) {
        const double angle = (degree + 0.5) * M_PI / 180;
        if (!hiddenByOthers(expected, e.x + e.across * std::cos(angle), e.y + e.down * std::sin(angle), 0.2))
            ++exposed;
    }
    return exposed;
}

std::optional<MeasuredFigure> measureFigure(const PaperPicture& picture, const ExpectedFigure& expected, double band) {
    const PaperEllipse& e = expected.ellipse;
    // Searches only the box around the expected ellipse, widened by twice the band. The last
    // column and row stop one short of the picture's edge, because the scan also reads the
    // neighbour to the right and below.
    const int firstColumn = std::max(0, int(std::floor(picture.columnAt(e.x - e.across - 2 * band))));
    const int lastColumn = std::min(picture.width - 2, int(std::ceil(picture.columnAt(e.x + e.across + 2 * band))));
    const int firstRow = std::max(0, int(std::floor(picture.rowAt(e.y - e.down - 2 * band))));
    const int lastRow = std::min(picture.height - 2, int(std::ceil(picture.rowAt(e.y + e.down + 2 * band))));
    std::vector<std::array<double, 2>> points;
    std::array<bool, 360> covered{};
    auto consider = [&](double column, double row) {
        const double x = picture.mmAcross(column), y = picture.mmDown(row);
        if (std::fabs(outside(e, x, y)) > band || hiddenByOthers(expected, x, y, band))
            return;
        points.push_back({x, y});
        // Dividing by the half-axes gives the same kind of angle that exposedDegrees steps
        // through. Adding 360 before the remainder keeps the index from going negative: -90
        // becomes 270.
        const double angle = std::atan2((y - e.y) / e.down, (x - e.x) / e.across) * 180 / M_PI;
        covered[size_t(int(std::floor(angle + 360)) % 360)] = true;
    };
    // Where the grey crosses the middle between two neighbouring pixel centres.
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const double here = picture.at(column, row);
            // Looking only right and down visits each pair of neighbours once.
            for (const auto [dx, dy] : {std::array<int, 2>{1, 0}, {0, 1}}) {
                const double there = picture.at(column + dx, row + dy);
                if ((here < 128) == (there < 128))
                    continue;
                // Places the crossing between the two centres in proportion to the greys: from 200
                // to 100 it is 72.5 / 100 = 0.725 of the way. The 0.5 added below moves from a
                // pixel's corner to its centre.
                const double t = (here - 127.5) / (here - there);
                consider(column + 0.5 + t * dx, row + 0.5 + t * dy);
            }
        }
    const int degrees = int(std::count(covered.begin(), covered.end(), true));
    // Many points bunched on a short arc would fit almost any curve, so the spread over the
    // degrees counts as well as the number of points.
    if (degrees < kLeastExposedDegrees || points.size() < 12)
        return std::nullopt;
    const bool circle = std::fabs(e.across - e.down) < 1e-9;
    const std::optional<PaperEllipse> fitted =
        circle && degrees < kEllipseDegrees ? fitCircle(points, e.x, e.y) : fit(points, e.x, e.y);
    if (!fitted)
        return std::nullopt;
    return MeasuredFigure{*fitted, int(points.size()), double(degrees)};
}

QString GeometrySummary::text() const {
    return QString("%1 figures measured (%2 hidden), centres within %3 mm, half-axes within %4 mm")
        .arg(measured)
        .arg(hidden)
        .arg(worstCentreMm, 0, 'f', 4)
        .arg(worstHalfAxisMm, 0, 'f', 4);
}

QStringList geometryFaults(const PaperPicture& picture, const std::vector<ExpectedFigure>& figures,
                           GeometrySummary* summary, double centreMm, double radiusMm) {
    QStringList faults;
    const double pixelMm = 25.4 / std::min(picture.dpiX, picture.dpiY);
    // Half-axes are not held to less than one pixel, taken from the coarser resolution: at 100 dpi
    // that is 0.254 mm. The tolerance for the centre stays as given.
    const double radiusWithin = std::max(radiusMm, pixelMm);
    auto text = [](const PaperEllipse& e) {
        return QString("centre %1, %2 mm, half-axes %3 across, %4 down")
            .arg(e.x, 0, 'f', 3)
            .arg(e.y, 0, 'f', 3)
            .arg(e.across, 0, 'f', 3)
            .arg(e.down, 0, 'f', 3);
    };
    GeometrySummary totals;
    for (const ExpectedFigure& figure : figures) {
        // Hidden figures are counted but are not faults. Past this check enough of the outline
        // should show, so failing to find it is one.
        if (exposedDegrees(figure) < kLeastExposedDegrees) {
            ++totals.hidden;
            continue;
        }
        const std::optional<MeasuredFigure> found = measureFigure(picture, figure);
        if (!found) {
            faults << figure.name + ": not on the paper where expected (" + text(figure.ellipse) + ")";
            continue;
        }
        ++totals.measured;
        const PaperEllipse& m = found->ellipse;
        const PaperEllipse& e = figure.ellipse;
        totals.worstCentreMm = std::max(totals.worstCentreMm, std::hypot(m.x - e.x, m.y - e.y));
        totals.worstHalfAxisMm =
            std::max({totals.worstHalfAxisMm, std::fabs(m.across - e.across), std::fabs(m.down - e.down)});
        if (std::hypot(m.x - e.x, m.y - e.y) > centreMm || std::fabs(m.across - e.across) > radiusWithin ||
            std::fabs(m.down - e.down) > radiusWithin)
            faults << figure.name + ": expected " + text(e) + ", measured " + text(m);
    }
    // An empty list, or one whose figures are all hidden, would otherwise pass without anything
    // having been compared.
    if (totals.measured == 0 && faults.isEmpty())
        faults << "no figure could be measured";
    if (summary)
        *summary = totals;
    return faults;
}

}  // namespace kit::testing
