#include "kit/core/scan_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>

namespace kit {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kDegree = std::numbers::pi / 180.0;

// ---------------------------------------------------------------- record rows

// The fields of one CSV line; a quoted field may hold commas and doubled quotes.
std::vector<std::string> csvFields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += '"', ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<double> number(std::string_view text) {
    text = trimmed(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "# unit (mm per sheet unit): across 0.0165633, down 0.0161325"
void readUnitLine(std::string_view line, RecordTable& table) {
    if (line.find("unit (mm per sheet unit):") == std::string_view::npos)
        return;
    const auto after = [&](std::string_view word) -> double {
        const size_t at = line.find(word);
        if (at == std::string_view::npos)
            return 0;
        std::string_view rest = line.substr(at + word.size());
        rest = rest.substr(0, rest.find(','));
        return number(rest).value_or(0);
    };
    // A sheet unit is a few hundredths of a millimetre.
    const auto unit = [](double mm) { return mm > 0 && mm < 1 ? mm : 0; };
    table.unitAcross = unit(after("across "));
    table.unitDown = unit(after("down "));
}

// ---------------------------------------------------------------- geometry

struct Point {
    double x = 0;
    double y = 0;
};

// Points bucketed in square cells, for the nearest one within a reach.
class PointGrid {
public:
    PointGrid(const std::vector<Point>& points, double cell) : points_(points), cell_(std::max(cell, 1e-3)) {
        if (points.empty())
            return;
        double x1 = points[0].x, y1 = points[0].y;
        x0_ = x1, y0_ = y1;
        for (const Point& p : points) {
            x0_ = std::min(x0_, p.x), y0_ = std::min(y0_, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        // A cloud too wide for its cells gets wider cells.
        while ((x1 - x0_) / cell_ * (y1 - y0_) / cell_ > 4e6)
            cell_ *= 2;
        nx_ = static_cast<long>((x1 - x0_) / cell_) + 1;
        ny_ = static_cast<long>((y1 - y0_) / cell_) + 1;
        start_.assign(static_cast<size_t>(nx_ * ny_ + 1), 0);
        for (const Point& p : points)
            ++start_[cellOf(p) + 1];
        std::partial_sum(start_.begin(), start_.end(), start_.begin());
        items_.resize(points.size());
        std::vector<size_t> fill(start_.begin(), start_.end() - 1);
        for (size_t i = 0; i < points.size(); ++i)
            items_[fill[cellOf(points[i])]++] = i;
    }

    // The nearest point within `reach` of (x, y) other than `skip`, or none.
    std::optional<size_t> nearest(double x, double y, double reach, double* distance = nullptr,
                                  size_t skip = std::numeric_limits<size_t>::max()) const {
        if (points_.empty())
            return std::nullopt;
        const auto clampX = [&](double v) { return std::clamp(static_cast<long>(std::floor(v)), 0L, nx_ - 1); };
        const auto clampY = [&](double v) { return std::clamp(static_cast<long>(std::floor(v)), 0L, ny_ - 1); };
        const double gx = (x - x0_) / cell_, gy = (y - y0_) / cell_, r = reach / cell_;
        if (gx + r < 0 || gy + r < 0 || gx - r > static_cast<double>(nx_) || gy - r > static_cast<double>(ny_))
            return std::nullopt;
        std::optional<size_t> best;
        double bestSquare = reach * reach;
        for (long cy = clampY(gy - r); cy <= clampY(gy + r); ++cy)
            for (long cx = clampX(gx - r); cx <= clampX(gx + r); ++cx) {
                const auto cell = static_cast<size_t>(cy * nx_ + cx);
                for (size_t k = start_[cell]; k < start_[cell + 1]; ++k) {
                    const size_t i = items_[k];
                    const double dx = points_[i].x - x, dy = points_[i].y - y;
                    if (const double square = dx * dx + dy * dy; i != skip && square <= bestSquare)
                        bestSquare = square, best = i;
                }
            }
        if (best && distance)
            *distance = std::sqrt(bestSquare);
        return best;
    }

private:
    size_t cellOf(const Point& p) const {
        const auto cx = std::clamp(static_cast<long>((p.x - x0_) / cell_), 0L, nx_ - 1);
        const auto cy = std::clamp(static_cast<long>((p.y - y0_) / cell_), 0L, ny_ - 1);
        return static_cast<size_t>(cy * nx_ + cx);
    }

    const std::vector<Point>& points_;
    double cell_;
    double x0_ = 0, y0_ = 0;
    long nx_ = 0, ny_ = 0;
    std::vector<size_t> start_;
    std::vector<size_t> items_;
};

// Paper to scan: R(turn) * (sx * x, sy * y) + (tx, ty), R counter-clockwise as
// viewed with y downwards.
struct Fit {
    double turn = 0;  // radians
    double sx = 1;
    double sy = 1;
    double tx = 0;
    double ty = 0;

    Point apply(const Point& p) const {
        const double c = std::cos(turn), s = std::sin(turn);
        return {c * sx * p.x + s * sy * p.y + tx, -s * sx * p.x + c * sy * p.y + ty};
    }
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Solves the 5 x 5 system a x = b in place by elimination with pivoting.
bool solve5(std::array<std::array<double, 5>, 5>& a, std::array<double, 5>& b) {
    for (size_t col = 0; col < 5; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < 5; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        if (std::fabs(a[pivot][col]) < 1e-12)
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (size_t row = col + 1; row < 5; ++row) {
            const double f = a[row][col] / a[col][col];
            for (size_t k = col; k < 5; ++k)
                a[row][k] -= f * a[col][k];
            b[row] -= f * b[col];
        }
    }
    for (size_t col = 5; col-- > 0;) {
        for (size_t k = col + 1; k < 5; ++k)
            b[col] -= a[col][k] * b[k];
        b[col] /= a[col][col];
    }
    return true;
}

struct Pair {
    Point paper;  // the record's ink centroid
    Point scan;   // the blob's
};

// Beyond this many times the pairs' median distance from the fit, a pair is a
// mismatch and weighs nothing; within it, Tukey's biweight.
constexpr double kTukeyReach = 3.5;
// Centroids are not better than this, whatever the median says.
constexpr double kResidualFloorMm = 0.01;
// A blob farther than this from its copy's place after the fit is not that
// copy: a scan's centroids, a printer's uneven feed and an ink centroid left
// out stay well within it, while a record of another arrangement of the same
// lattice places few of its copies so close by chance.
constexpr double kMatchReachMm = 0.5;

double reachOf(const std::vector<Pair>& pairs, const Fit& fit) {
    std::vector<double> distances;
    distances.reserve(pairs.size());
    for (const Pair& p : pairs) {
        const Point q = fit.apply(p.paper);
        distances.push_back(std::hypot(q.x - p.scan.x, q.y - p.scan.y));
    }
    return std::max(kTukeyReach * median(distances), kResidualFloorMm * kTukeyReach);
}

// Least squares of the scan's blobs on the fit's picture of the record,
// weighted by the biweight of each pair's distance and iterated: pairs that
// do not belong together (a copy matched to the wrong blob) drop out.
Fit robustFit(const std::vector<Pair>& pairs, Fit fit) {
    if (pairs.size() < 3)
        return fit;
    // Distances from the middle keep the system well conditioned.
    Point middle;
    for (const Pair& p : pairs)
        middle.x += p.paper.x, middle.y += p.paper.y;
    middle.x /= static_cast<double>(pairs.size()), middle.y /= static_cast<double>(pairs.size());
    for (int round = 0; round < 8; ++round) {
        const double reach = reachOf(pairs, fit);
        for (int step = 0; step < 2; ++step) {
            const double c = std::cos(fit.turn), s = std::sin(fit.turn);
            // The shift is taken at the middle, then moved back to the paper's corner.
            Fit centred = fit;
            const Point m = fit.apply(middle);
            centred.tx = m.x, centred.ty = m.y;
            std::array<std::array<double, 5>, 5> normal{};
            std::array<double, 5> rhs{};
            for (const Pair& p : pairs) {
                const double X = p.paper.x - middle.x, Y = p.paper.y - middle.y;
                const double u = c * fit.sx * X + s * fit.sy * Y + centred.tx;
                const double v = -s * fit.sx * X + c * fit.sy * Y + centred.ty;
                const double eu = p.scan.x - u, ev = p.scan.y - v;
                const double e = std::hypot(eu, ev);
                if (e >= reach)
                    continue;
                const double q = 1 - (e / reach) * (e / reach);
                const double w = q * q;
                const std::array<double, 5> ju{-s * fit.sx * X + c * fit.sy * Y, c * X, s * Y, 1, 0};
                const std::array<double, 5> jv{-c * fit.sx * X - s * fit.sy * Y, -s * X, c * Y, 0, 1};
                for (size_t i = 0; i < 5; ++i) {
                    for (size_t k = 0; k < 5; ++k)
                        normal[i][k] += w * (ju[i] * ju[k] + jv[i] * jv[k]);
                    rhs[i] += w * (ju[i] * eu + jv[i] * ev);
                }
            }
            if (!solve5(normal, rhs))
                return fit;
            fit.turn += rhs[0], fit.sx += rhs[1], fit.sy += rhs[2];
            const double tu = centred.tx + rhs[3], tv = centred.ty + rhs[4];
            const double c2 = std::cos(fit.turn), s2 = std::sin(fit.turn);
            fit.tx = tu - (c2 * fit.sx * middle.x + s2 * fit.sy * middle.y);
            fit.ty = tv - (-s2 * fit.sx * middle.x + c2 * fit.sy * middle.y);
        }
    }
    return fit;
}

// What matching a record to the blobs with a fit gives.
struct Matching {
    Fit fit;
    std::vector<std::pair<size_t, size_t>> pairs;  // whole copy, blob
    double reach = 0;                              // of the last fit's weights
};

// Each whole copy near the fit's place for it, within `region` mm of `centre`
// in the scan, paired with the nearest blob within `gate`, where that blob
// has no nearer copy.
std::vector<std::pair<size_t, size_t>> pairUp(const std::vector<Point>& inkOnPaper, const std::vector<bool>& whole,
                                              const std::vector<Point>& blobs, const PointGrid& blobGrid,
                                              const Fit& fit, double gate, Point centre, double region) {
    std::vector<std::pair<size_t, size_t>> pairs;
    std::vector<double> claim(blobs.size(), std::numeric_limits<double>::infinity());
    std::vector<size_t> claimedBy(blobs.size(), std::numeric_limits<size_t>::max());
    for (size_t i = 0; i < inkOnPaper.size(); ++i) {
        const Point p = fit.apply(inkOnPaper[i]);
        if (std::hypot(p.x - centre.x, p.y - centre.y) > region)
            continue;
        double distance = 0;
        if (const auto blob = blobGrid.nearest(p.x, p.y, gate, &distance); blob && distance < claim[*blob]) {
            claim[*blob] = distance;
            claimedBy[*blob] = i;
        }
    }
    for (size_t j = 0; j < blobs.size(); ++j)
        if (claimedBy[j] != std::numeric_limits<size_t>::max() && whole[claimedBy[j]])
            pairs.emplace_back(claimedBy[j], j);
    return pairs;
}

std::vector<Pair> pairsOf(const std::vector<std::pair<size_t, size_t>>& matched, const std::vector<Point>& inkOnPaper,
                          const std::vector<Point>& blobs) {
    std::vector<Pair> pairs;
    pairs.reserve(matched.size());
    for (auto [copy, blob] : matched)
        pairs.push_back({inkOnPaper[copy], blobs[blob]});
    return pairs;
}

// A candidate of the coarse search: a turn and a shift at scale 1.
struct Candidate {
    long votes = 0;
    double turn = 0;
    double tx = 0, ty = 0;
};

}  // namespace

// ---------------------------------------------------------------- record rows

RecordTable readRecordTable(std::string_view text) {
    RecordTable table;
    enum Column : size_t { kIndex, kX, kY, kAngle, kWidth, kHeight, kPlacement, kColumns };
    constexpr std::array<std::string_view, kColumns> kNames{"index",    "x_mm",      "y_mm",     "angle_deg",
                                                            "width_mm", "height_mm", "placement"};
    std::array<size_t, kColumns> at{};
    at.fill(std::numeric_limits<size_t>::max());
    bool haveHeader = false;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty())
            continue;
        if (line.front() == '#') {
            readUnitLine(line, table);
            continue;
        }
        const std::vector<std::string> fields = csvFields(line);
        if (!haveHeader) {
            for (size_t f = 0; f < fields.size(); ++f)
                for (size_t c = 0; c < kColumns; ++c)
                    if (trimmed(fields[f]) == kNames[c])
                        at[c] = f;
            for (size_t c : {kIndex, kX, kY, kAngle, kPlacement})
                if (at[c] == std::numeric_limits<size_t>::max()) {
                    table.error = "line " + std::to_string(lineNumber) + ": no column " + std::string(kNames[c]);
                    return table;
                }
            haveHeader = true;
            continue;
        }
        const auto field = [&](Column c) -> std::string_view {
            return at[c] < fields.size() ? trimmed(fields[at[c]]) : std::string_view();
        };
        RecordedCopy copy;
        const std::optional<double> index = number(field(kIndex)), x = number(field(kX)), y = number(field(kY)),
                                    angle = number(field(kAngle));
        const std::string_view placement = field(kPlacement);
        // Places beyond any paper are not a sheet's.
        constexpr double kFarthestMm = 10'000;
        if (!index || !x || !y || !angle || (placement != "whole" && placement != "cut") ||
            *index != std::floor(*index) || std::fabs(*index) > 2e9 || std::fabs(*x) > kFarthestMm ||
            std::fabs(*y) > kFarthestMm) {
            table.error = "line " + std::to_string(lineNumber) + " does not read as a copy";
            table.copies.clear();
            return table;
        }
        copy.index = static_cast<int32_t>(*index);
        copy.x = *x, copy.y = *y, copy.angle = *angle;
        copy.width = std::clamp(number(field(kWidth)).value_or(0), 0.0, kFarthestMm);
        copy.height = std::clamp(number(field(kHeight)).value_or(0), 0.0, kFarthestMm);
        copy.whole = placement == "whole";
        table.copies.push_back(copy);
    }
    if (!haveHeader)
        table.error = "no header row";
    return table;
}

// ---------------------------------------------------------------- blobs

std::vector<FoundCopy> findCopies(const GreyScan& scan) {
    const long width = scan.width, height = scan.height;
    if (width <= 0 || height <= 0 || scan.pixels.size() < static_cast<size_t>(width * height) ||
        !(scan.dpiAcross > 0) || !(scan.dpiDown > 0))
        return {};
    const auto pixel = [&](long x, long y) { return scan.pixels[static_cast<size_t>(y * width + x)]; };

    // The paper's level block by block, about 6 mm square: a high percentile,
    // so that copies covering most of a block leave it the paper's level, and
    // the highest of each block's neighbours where they cover all of it.
    const long blockW = std::max(8L, std::lround(6.0 / kMmPerInch * scan.dpiAcross));
    const long blockH = std::max(8L, std::lround(6.0 / kMmPerInch * scan.dpiDown));
    const long blocksX = (width + blockW - 1) / blockW, blocksY = (height + blockH - 1) / blockH;
    std::vector<float> blockPaper(static_cast<size_t>(blocksX * blocksY));
    std::array<long, 256> overall{};
    std::vector<std::array<long, 256>> histograms(static_cast<size_t>(blocksX));
    for (long by = 0; by < blocksY; ++by) {
        for (auto& h : histograms)
            h.fill(0);
        for (long y = by * blockH; y < std::min(height, (by + 1) * blockH); ++y)
            for (long x = 0; x < width; ++x)
                ++histograms[static_cast<size_t>(x / blockW)][pixel(x, y)];
        for (long bx = 0; bx < blocksX; ++bx) {
            const auto& h = histograms[static_cast<size_t>(bx)];
            const long count = std::accumulate(h.begin(), h.end(), 0L);
            long seen = 0;
            int level = 255;
            for (int v = 0; v < 256; ++v) {
                overall[static_cast<size_t>(v)] += h[static_cast<size_t>(v)];
                seen += h[static_cast<size_t>(v)];
                if (level == 255 && seen * 10 >= count * 9)
                    level = v;
            }
            blockPaper[static_cast<size_t>(by * blocksX + bx)] = static_cast<float>(level);
        }
    }
    std::vector<float> paperMap(blockPaper.size());
    for (long by = 0; by < blocksY; ++by)
        for (long bx = 0; bx < blocksX; ++bx) {
            float highest = 0;
            for (long ny = std::max(0L, by - 1); ny <= std::min(blocksY - 1, by + 1); ++ny)
                for (long nx = std::max(0L, bx - 1); nx <= std::min(blocksX - 1, bx + 1); ++nx)
                    highest = std::max(highest, blockPaper[static_cast<size_t>(ny * blocksX + nx)]);
            paperMap[static_cast<size_t>(by * blocksX + bx)] = highest;
        }
    // The ink: the darkest percent of the scan.
    const long all = width * height;
    long seen = 0;
    int ink = 0;
    for (; ink < 255; ++ink) {
        seen += overall[static_cast<size_t>(ink)];
        if (seen * 100 >= all)
            break;
    }
    const float paperTypical = static_cast<float>(median(std::vector<double>(paperMap.begin(), paperMap.end())));
    constexpr float kLeastContrast = 24;
    if (paperTypical - static_cast<float>(ink) < kLeastContrast)
        return {};

    // Between block centres the paper's level runs linearly.
    std::vector<long> column0(static_cast<size_t>(width));
    std::vector<float> columnPart(static_cast<size_t>(width));
    for (long x = 0; x < width; ++x) {
        const double f = std::clamp((static_cast<double>(x) + 0.5) / static_cast<double>(blockW) - 0.5, 0.0,
                                    static_cast<double>(blocksX - 1));
        column0[static_cast<size_t>(x)] = std::min(static_cast<long>(f), std::max(0L, blocksX - 2));
        columnPart[static_cast<size_t>(x)] =
            static_cast<float>(f - static_cast<double>(column0[static_cast<size_t>(x)]));
    }

    // Runs of pixels darker than halfway from the paper to the ink, joined into
    // blobs where they touch (also corner to corner), with their moments.
    struct Blob {
        double weight = 0, sumX = 0, sumY = 0;
        long left = 0, top = 0, right = 0, bottom = 0;
    };
    struct Run {
        long x0, x1;  // x1 past the last
        size_t label;
    };
    std::vector<Blob> blobs;
    std::vector<size_t> parent;
    const auto root = [&](size_t label) {
        while (parent[label] != label)
            label = parent[label] = parent[parent[label]];
        return label;
    };
    const auto join = [&](size_t a, size_t b) {
        a = root(a), b = root(b);
        if (a == b)
            return a;
        Blob& into = blobs[a];
        const Blob& from = blobs[b];
        into.weight += from.weight, into.sumX += from.sumX, into.sumY += from.sumY;
        into.left = std::min(into.left, from.left), into.top = std::min(into.top, from.top);
        into.right = std::max(into.right, from.right), into.bottom = std::max(into.bottom, from.bottom);
        parent[b] = a;
        return a;
    };
    std::vector<Run> previous, current;
    std::vector<float> rowPaper(static_cast<size_t>(blocksX));
    std::vector<float> threshold(static_cast<size_t>(width)), fullInk(static_cast<size_t>(width));
    const auto inkLevel = static_cast<float>(ink);
    for (long y = 0; y < height; ++y) {
        const double f = std::clamp((static_cast<double>(y) + 0.5) / static_cast<double>(blockH) - 0.5, 0.0,
                                    static_cast<double>(blocksY - 1));
        const long row0 = std::min(static_cast<long>(f), std::max(0L, blocksY - 2));
        const auto part = static_cast<float>(f - static_cast<double>(row0));
        const long row1 = std::min(row0 + 1, blocksY - 1);
        for (long bx = 0; bx < blocksX; ++bx)
            rowPaper[static_cast<size_t>(bx)] = paperMap[static_cast<size_t>(row0 * blocksX + bx)] * (1 - part) +
                                                paperMap[static_cast<size_t>(row1 * blocksX + bx)] * part;
        for (long x = 0; x < width; ++x) {
            const auto i = static_cast<size_t>(x);
            const auto c0 = static_cast<size_t>(column0[i]);
            const size_t c1 = std::min(c0 + 1, static_cast<size_t>(blocksX - 1));
            const float paper = rowPaper[c0] * (1 - columnPart[i]) + rowPaper[c1] * columnPart[i];
            threshold[i] = (paper + inkLevel) / 2;
            fullInk[i] = paper;
        }
        current.clear();
        const uint8_t* line = scan.pixels.data() + y * width;
        for (long x = 0; x < width;) {
            if (static_cast<float>(line[x]) >= threshold[static_cast<size_t>(x)]) {
                ++x;
                continue;
            }
            Blob blob{0, 0, 0, x, y, x, y};
            const long x0 = x;
            for (; x < width && static_cast<float>(line[x]) < threshold[static_cast<size_t>(x)]; ++x) {
                const auto i = static_cast<size_t>(x);
                const double w = std::min(fullInk[i] - static_cast<float>(line[x]), fullInk[i] - inkLevel);
                blob.weight += w, blob.sumX += w * static_cast<double>(x), blob.sumY += w * static_cast<double>(y);
            }
            blob.right = x - 1;
            const size_t label = blobs.size();
            blobs.push_back(blob);
            parent.push_back(label);
            current.push_back({x0, x, label});
        }
        // Runs of the row above that touch a run of this row, corners included.
        size_t p = 0;
        for (const Run& run : current) {
            while (p < previous.size() && previous[p].x1 < run.x0)
                ++p;
            for (size_t q = p; q < previous.size() && previous[q].x0 <= run.x1; ++q)
                join(run.label, previous[q].label);
        }
        std::swap(previous, current);
    }

    // A blob within the bounds of a larger one (a ring's dot) is part of it.
    std::vector<size_t> roots;
    for (size_t i = 0; i < blobs.size(); ++i)
        if (parent[i] == i && blobs[i].weight > 0)
            roots.push_back(i);
    std::sort(roots.begin(), roots.end(), [&](size_t a, size_t b) {
        const auto area = [&](const Blob& o) { return (o.right - o.left + 1) * (o.bottom - o.top + 1); };
        return area(blobs[a]) > area(blobs[b]);
    });
    {
        std::vector<Point> corners;
        corners.reserve(roots.size());
        for (size_t r : roots)
            corners.push_back({static_cast<double>(blobs[r].left + blobs[r].right) / 2,
                               static_cast<double>(blobs[r].top + blobs[r].bottom) / 2});
        long widest = 1;
        for (size_t r : roots)
            widest = std::max({widest, blobs[r].right - blobs[r].left + 1, blobs[r].bottom - blobs[r].top + 1});
        const PointGrid grid(corners, static_cast<double>(widest));
        // Taken from the smallest up, each against the blob whose middle is nearest its own.
        for (size_t k = roots.size(); k-- > 0;) {
            const Blob& small = blobs[roots[k]];
            const auto near = grid.nearest(corners[k].x, corners[k].y, static_cast<double>(widest), nullptr, k);
            if (!near || *near >= k)
                continue;
            const Blob& big = blobs[roots[*near]];
            if (big.left <= small.left && big.right >= small.right && big.top <= small.top &&
                big.bottom >= small.bottom)
                join(roots[*near], roots[k]);
        }
    }

    std::vector<FoundCopy> found;
    std::vector<double> inks;
    for (size_t i = 0; i < blobs.size(); ++i) {
        if (parent[i] != i || !(blobs[i].weight > 0))
            continue;
        const Blob& b = blobs[i];
        // The scan's edge cuts it.
        if (b.left == 0 || b.top == 0 || b.right == width - 1 || b.bottom == height - 1)
            continue;
        const double full = std::max(1.0, static_cast<double>(paperTypical - inkLevel));
        found.push_back({(b.sumX / b.weight + 0.5) / scan.dpiAcross * kMmPerInch,
                         (b.sumY / b.weight + 0.5) / scan.dpiDown * kMmPerInch, b.weight / full});
        inks.push_back(b.weight / full);
    }
    if (found.empty())
        return found;
    // The typical blob: the size at which half of all ink lies in smaller ones,
    // which specks of dust or noise, however many, hardly move.
    std::sort(inks.begin(), inks.end());
    const double total = std::accumulate(inks.begin(), inks.end(), 0.0);
    double below = 0, typical = inks.back();
    for (double v : inks)
        if ((below += v) >= total / 2) {
            typical = v;
            break;
        }
    std::erase_if(found, [&](const FoundCopy& c) { return c.ink < 0.35 * typical || c.ink > 1.7 * typical; });
    return found;
}

// ---------------------------------------------------------------- the check

ScanCheck checkFoundCopies(const std::vector<FoundCopy>& found, double widthMm, double heightMm,
                           const std::vector<RecordedCopy>& record, double unitAcross, double unitDown) {
    ScanCheck check;
    constexpr size_t kLeastPairs = 6;
    if (record.empty()) {
        check.reason = "the record has no copies";
        return check;
    }
    if (found.size() < kLeastPairs) {
        check.reason = "the scan shows " + std::to_string(found.size()) + " copies, too few to check";
        return check;
    }
    std::vector<Point> blobs, inkOnPaper;
    std::vector<bool> whole;
    for (const FoundCopy& f : found)
        blobs.push_back({f.x, f.y});
    for (const RecordedCopy& c : record) {
        inkOnPaper.push_back({c.x + c.inkX, c.y + c.inkY});
        whole.push_back(c.whole);
    }

    // How close the record's copies stand: a blob must lie well within that of
    // its copy, and the coarse search's bins well within that again.
    double spacing = 0;
    {
        const PointGrid grid(inkOnPaper, 5.0);
        std::vector<double> nearest;
        const size_t stride = std::max<size_t>(1, inkOnPaper.size() / 400);
        for (size_t i = 0; i < inkOnPaper.size(); i += stride) {
            double distance = 0;
            if (grid.nearest(inkOnPaper[i].x, inkOnPaper[i].y, 50.0, &distance, i))
                nearest.push_back(distance);
        }
        spacing = nearest.empty() ? 50.0 : median(nearest);
    }
    const double gate = std::clamp(0.3 * spacing, 0.1, 4.0);
    const double bin = std::clamp(0.25 * spacing, 0.2, 1.0);

    // The blobs nearest the middle of them all seed the search.
    std::vector<double> acrossOf, downOf;
    acrossOf.reserve(blobs.size());
    downOf.reserve(blobs.size());
    for (const Point& b : blobs)
        acrossOf.push_back(b.x), downOf.push_back(b.y);
    const Point centre{median(acrossOf), median(downOf)};
    std::vector<size_t> order(blobs.size());
    std::iota(order.begin(), order.end(), 0);
    const auto fromCentre = [&](size_t i) { return std::hypot(blobs[i].x - centre.x, blobs[i].y - centre.y); };
    const size_t seeds = std::min<size_t>(80, blobs.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<long>(seeds), order.end(),
                      [&](size_t a, size_t b) { return fromCentre(a) < fromCentre(b); });
    order.resize(seeds);
    const double seedReach = std::max(fromCentre(order.back()), bin);

    // The search: for each turn, every seed blob votes for the shift that lays
    // each copy of the record on it; the right turn and shift gather a vote
    // from nearly every seed into one bin. A turn step keeps the seeds' spread
    // within about a bin. Each turn gives its best two squares of 2 x 2 bins.
    const auto vote = [&](const std::vector<double>& turnsTried, double binMm) {
        std::vector<Candidate> peaks;
        std::vector<uint16_t> votes;
        for (const double turn : turnsTried) {
            Fit turned;
            turned.turn = turn;
            std::vector<Point> placed(inkOnPaper.size());
            double px0 = std::numeric_limits<double>::infinity(), py0 = px0, px1 = -px0, py1 = -px0;
            for (size_t i = 0; i < inkOnPaper.size(); ++i) {
                placed[i] = turned.apply(inkOnPaper[i]);
                px0 = std::min(px0, placed[i].x), px1 = std::max(px1, placed[i].x);
                py0 = std::min(py0, placed[i].y), py1 = std::max(py1, placed[i].y);
            }
            double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0, bx1 = -bx0, by1 = -bx0;
            for (size_t j : order) {
                bx0 = std::min(bx0, blobs[j].x), bx1 = std::max(bx1, blobs[j].x);
                by0 = std::min(by0, blobs[j].y), by1 = std::max(by1, blobs[j].y);
            }
            const double tx0 = bx0 - px1, ty0 = by0 - py1;
            double cell = binMm;
            auto nx = static_cast<long>((bx1 - px0 - tx0) / cell) + 2;
            auto ny = static_cast<long>((by1 - py0 - ty0) / cell) + 2;
            while (nx * ny > 8'000'000) {
                cell *= 1.25;
                nx = static_cast<long>((bx1 - px0 - tx0) / cell) + 2;
                ny = static_cast<long>((by1 - py0 - ty0) / cell) + 2;
            }
            votes.assign(static_cast<size_t>(nx * ny), 0);
            for (size_t j : order)
                for (const Point& p : placed) {
                    const auto ix = static_cast<long>((blobs[j].x - p.x - tx0) / cell);
                    const auto iy = static_cast<long>((blobs[j].y - p.y - ty0) / cell);
                    uint16_t& bucket = votes[static_cast<size_t>(iy * nx + ix)];
                    bucket = static_cast<uint16_t>(bucket + (bucket < 65535 ? 1 : 0));
                }
            Candidate best, second;
            for (long iy = 0; iy + 1 < ny; ++iy)
                for (long ix = 0; ix + 1 < nx; ++ix) {
                    const auto at = static_cast<size_t>(iy * nx + ix);
                    const long sum = long{votes[at]} + votes[at + 1] + votes[at + static_cast<size_t>(nx)] +
                                     votes[at + static_cast<size_t>(nx) + 1];
                    if (sum <= second.votes)
                        continue;
                    const Candidate here{sum, turn, tx0 + static_cast<double>(ix + 1) * cell,
                                         ty0 + static_cast<double>(iy + 1) * cell};
                    if (sum > best.votes) {
                        if (std::hypot(here.tx - best.tx, here.ty - best.ty) > 3 * cell)
                            second = best;
                        best = here;
                    } else if (std::hypot(here.tx - best.tx, here.ty - best.ty) > 3 * cell) {
                        second = here;
                    }
                }
            for (const Candidate& c : {best, second})
                if (c.votes > 0)
                    peaks.push_back(c);
        }
        std::sort(peaks.begin(), peaks.end(), [](const Candidate& a, const Candidate& b) { return a.votes > b.votes; });
        return peaks;
    };
    const auto turnsAround = [](double middle, double reach, double step) {
        std::vector<double> turnsTried;
        const auto steps = static_cast<long>(std::ceil(reach / step));
        for (long k = -steps; k <= steps; ++k)
            turnsTried.push_back(middle + static_cast<double>(k) * step);
        return turnsTried;
    };
    // First in bins wide enough for copies whose ink the record does not
    // centre; then, around the best turns, in bins finer than a lattice's
    // jitter, where another node of the lattice would gather nearly as many
    // votes in the wide ones.
    const double turnStep = std::clamp(1.5 * bin / seedReach, 0.1 * kDegree, 1.0 * kDegree);
    std::vector<Candidate> candidates = vote(turnsAround(0, 6 * kDegree, turnStep), bin);
    constexpr double kFineBinMm = 0.25;
    if (bin > kFineBinMm) {
        const double fineStep = std::clamp(1.5 * kFineBinMm / seedReach, 0.02 * kDegree, turnStep / 3);
        std::vector<double> bestTurns;
        for (const Candidate& c : candidates)
            if (bestTurns.size() < 2 && (bestTurns.empty() || std::fabs(c.turn - bestTurns[0]) > 1.5 * turnStep))
                bestTurns.push_back(c.turn);
        candidates.resize(std::min<size_t>(candidates.size(), 6));
        for (const double turn : bestTurns) {
            std::vector<Candidate> fine = vote(turnsAround(turn, turnStep, fineStep), kFineBinMm);
            fine.resize(std::min<size_t>(fine.size(), 4));
            candidates.insert(candidates.end(), fine.begin(), fine.end());
        }
    } else {
        candidates.resize(std::min<size_t>(candidates.size(), 8));
    }

    // Each candidate is refined by matching copies to blobs nearest first,
    // then ever farther from the seeds, with a fit after each step. Copies
    // whose ink does not centre on them, turned by the record's angles, where
    // the record's offsets leave some of it out, get one offset more in the
    // copy's own frame, the same for every copy, from what the fit leaves
    // (where every copy has the same angle, the shift takes it instead). The
    // candidate whose copies lie closest to their blobs wins.
    const PointGrid blobGrid(blobs, gate);
    double scanReach = 0;
    for (const Point& b : blobs)
        scanReach = std::max(scanReach, std::hypot(b.x - centre.x, b.y - centre.y));
    const std::vector<Point> recordedInk = inkOnPaper;
    const auto turnedBy = [](double degrees, Point o) {
        const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
        return Point{c * o.x + s * o.y, -s * o.x + c * o.y};
    };
    struct Refined {
        Matching matching;
        Point ownInk;
        std::vector<Point> ink;
        double score = -1;
    };
    Refined best;
    for (const Candidate& candidate : candidates) {
        Refined r;
        r.ink = recordedInk;
        Matching& m = r.matching;
        m.fit.turn = candidate.turn, m.fit.tx = candidate.tx, m.fit.ty = candidate.ty;
        double region = seedReach * 1.5;
        for (int round = 0; round < 24; ++round) {
            m.pairs = pairUp(r.ink, whole, blobs, blobGrid, m.fit, gate, centre, region);
            if (m.pairs.size() < 3)
                break;
            m.fit = robustFit(pairsOf(m.pairs, r.ink, blobs), m.fit);
            if (region > scanReach * 1.01 && round >= 8)
                break;
            region = std::min(region * 1.6, scanReach * 1.02);
        }
        for (int round = 0; round < 3 && m.pairs.size() >= kLeastPairs; ++round) {
            std::vector<double> alongX, alongY;
            const double c = std::cos(m.fit.turn), s = std::sin(m.fit.turn);
            for (auto [copy, blob] : m.pairs) {
                const Point q = m.fit.apply(r.ink[copy]);
                const double eu = blobs[blob].x - q.x, ev = blobs[blob].y - q.y;
                const Point own =
                    turnedBy(-record[copy].angle, {(c * eu - s * ev) / m.fit.sx, (s * eu + c * ev) / m.fit.sy});
                alongX.push_back(own.x);
                alongY.push_back(own.y);
            }
            r.ownInk.x += median(alongX), r.ownInk.y += median(alongY);
            for (size_t i = 0; i < record.size(); ++i) {
                const Point more = turnedBy(record[i].angle, r.ownInk);
                r.ink[i] = {recordedInk[i].x + more.x, recordedInk[i].y + more.y};
            }
            m.pairs = pairUp(r.ink, whole, blobs, blobGrid, m.fit, gate, centre, scanReach * 1.02);
            if (m.pairs.size() >= 3)
                m.fit = robustFit(pairsOf(m.pairs, r.ink, blobs), m.fit);
        }
        r.score = 0;
        for (auto [copy, blob] : m.pairs) {
            const Point q = m.fit.apply(r.ink[copy]);
            const double e = std::hypot(q.x - blobs[blob].x, q.y - blobs[blob].y) / kMatchReachMm;
            r.score += e < 1 ? (1 - e * e) * (1 - e * e) : 0;
        }
        if (r.score > best.score)
            best = std::move(r);
        if (best.score >= 0.9 * static_cast<double>(blobs.size()))
            break;
    }
    inkOnPaper = best.ink;
    check.inkOffsetAlongMm = best.ownInk.x;
    check.inkOffsetAcrossMm = best.ownInk.y;

    // A copy is expected where its outer extent lies wholly inside the scan.
    const Fit& fit = best.matching.fit;
    const double c = std::cos(fit.turn), s = std::sin(fit.turn);
    std::vector<bool> expected(record.size());
    for (size_t i = 0; i < record.size(); ++i) {
        const RecordedCopy& copy = record[i];
        const Point middle = fit.apply({copy.x, copy.y});
        const double halfAcross = std::fabs(c * fit.sx * copy.width / 2) + std::fabs(s * fit.sy * copy.height / 2);
        const double halfDown = std::fabs(s * fit.sx * copy.width / 2) + std::fabs(c * fit.sy * copy.height / 2);
        expected[i] = copy.whole && middle.x - halfAcross >= 0 && middle.y - halfDown >= 0 &&
                      middle.x + halfAcross <= widthMm && middle.y + halfDown <= heightMm;
    }
    check.copiesExpected = static_cast<int32_t>(std::count(expected.begin(), expected.end(), true));

    // What the best fit says, on the pairs that its weights keep and that lie
    // within what a scan's centroids reach.
    const std::vector<Pair> pairs = pairsOf(best.matching.pairs, inkOnPaper, blobs);
    const double reach = pairs.empty() ? 0 : std::min(reachOf(pairs, fit), kMatchReachMm);
    std::vector<bool> explained(blobs.size());
    double squares = 0;
    for (size_t p = 0; p < pairs.size(); ++p) {
        const Point q = fit.apply(pairs[p].paper);
        const double e = std::hypot(q.x - pairs[p].scan.x, q.y - pairs[p].scan.y);
        if (e >= reach)
            continue;
        const auto [copy, blob] = best.matching.pairs[p];
        explained[blob] = true;
        check.copies.push_back({copy, pairs[p].scan.x, pairs[p].scan.y, q.x, q.y});
        check.copiesFound += expected[copy] ? 1 : 0;
        squares += e * e;
        if (e > check.largestResidualMm) {
            check.largestResidualMm = e;
            check.largestResidualCopy = record[copy].index;
        }
    }
    // Blobs of cut copies are explained by the record too, though not fitted.
    for (size_t i = 0; i < record.size(); ++i)
        if (!record[i].whole) {
            const Point q = fit.apply(inkOnPaper[i]);
            if (const auto blob = blobGrid.nearest(q.x, q.y, gate))
                explained[*blob] = true;
        }
    check.copiesUnmatched = static_cast<int32_t>(std::count(explained.begin(), explained.end(), false));

    // A scan of the sheet shows nearly all of its copies where the record
    // says, and little else; another arrangement of the same lattice lays
    // some of its copies on blobs by chance.
    if (check.copiesFound < static_cast<int32_t>(kLeastPairs) || check.copiesFound * 5 < check.copiesExpected * 4 ||
        check.copiesUnmatched * 4 > check.copiesFound) {
        // No figures for a record that does not belong to the scan.
        ScanCheck mismatch;
        mismatch.copiesFound = check.copiesFound;
        mismatch.copiesExpected = check.copiesExpected;
        mismatch.copiesUnmatched = check.copiesUnmatched;
        mismatch.reason = "the scan does not match the record: too few copies found (" +
                          std::to_string(check.copiesFound) + " of " + std::to_string(check.copiesExpected) +
                          " expected, " + std::to_string(check.copiesUnmatched) + " blobs unmatched)";
        return mismatch;
    }
    check.matches = true;
    check.scaleAcross = fit.sx;
    check.scaleDown = fit.sy;
    check.micronsPerUnitAcross = unitAcross * fit.sx * 1000;
    check.micronsPerUnitDown = unitDown * fit.sy * 1000;
    check.turnDegrees = fit.turn / kDegree;
    check.shiftRightMm = fit.tx;
    check.shiftDownMm = fit.ty;
    check.rmsResidualMm = std::sqrt(squares / static_cast<double>(check.copies.size()));
    return check;
}

ScanCheck checkScan(const GreyScan& scan, const std::vector<RecordedCopy>& record, double unitAcross, double unitDown) {
    if (!(scan.dpiAcross > 0) || !(scan.dpiDown > 0)) {
        ScanCheck check;
        check.reason = "the scan has no resolution";
        return check;
    }
    return checkFoundCopies(findCopies(scan), scan.width / scan.dpiAcross * kMmPerInch,
                            scan.height / scan.dpiDown * kMmPerInch, record, unitAcross, unitDown);
}

// ---------------------------------------------------------------- ink centroid

Orientation recordedOrientation(double degrees, double unitAcross, double unitDown) {
    // The record's angle is that of the axis (cosA, sinA) once the units across
    // and down have carried it onto the paper, y downwards.
    const double c = std::cos(degrees * kDegree) / unitAcross, s = -std::sin(degrees * kDegree) / unitDown;
    const double length = std::hypot(c, s);
    Orientation orientation;
    orientation.cosA = static_cast<float>(c / length);
    orientation.sinA = static_cast<float>(s / length);
    return orientation;
}

InkCentroid::InkCentroid(double unitAcross, double unitDown)
    : Surface(kFillSolid, kBlack), unitAcross_(unitAcross), unitDown_(unitDown) {}

void InkCentroid::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    if (fillStyle() != kFillSolid)
        return;  // an outline one device pixel wide inks next to nothing
    const Rgb fill = fillColor();
    const int light = fill.red + fill.green + fill.blue;
    figures_.push_back(
        {cx * unitAcross_, cy * unitDown_, horizontal * unitAcross_, vertical * unitAcross_, light < 3 * 128});
}

InkCentroid::Offset InkCentroid::offsetMm() const {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (const Figure& f : figures_) {
        if (!f.ink)
            continue;
        if (!any)
            left = f.x - f.rx, right = f.x + f.rx, top = f.y - f.ry, bottom = f.y + f.ry, any = true;
        left = std::min(left, f.x - f.rx), right = std::max(right, f.x + f.rx);
        top = std::min(top, f.y - f.ry), bottom = std::max(bottom, f.y + f.ry);
    }
    if (!any)
        return {};
    // Sampled on a fine grid: the last figure over a point says whether it is inked.
    constexpr int kSamples = 160;
    const double stepX = (right - left) / kSamples, stepY = (bottom - top) / kSamples;
    double count = 0, sumX = 0, sumY = 0;
    for (int j = 0; j < kSamples; ++j) {
        const double y = top + (j + 0.5) * stepY;
        for (int i = 0; i < kSamples; ++i) {
            const double x = left + (i + 0.5) * stepX;
            bool inked = false;
            for (auto f = figures_.rbegin(); f != figures_.rend(); ++f) {
                const double u = (x - f->x) / f->rx, v = (y - f->y) / f->ry;
                if (f->rx > 0 && f->ry > 0 && u * u + v * v <= 1) {
                    inked = f->ink;
                    break;
                }
            }
            if (inked)
                count += 1, sumX += x, sumY += y;
        }
    }
    if (count == 0)
        return {};
    return {sumX / count, sumY / count};
}

}  // namespace kit
