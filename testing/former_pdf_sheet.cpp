#include "testing/former_pdf_sheet.h"

#include "kit/core/pdf_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace kit::testing {

namespace {

// Bezier control distance for a quarter of a circle.
constexpr double kKappa = 0.5522847498307936;
// kKappa as the unit circle's form has it, written to three decimals.
constexpr double kWrittenKappa = 0.552;
// How far apart two positions may be, in points, and still count as the same.
constexpr double kSame = 1e-3;
// Forms kept for copies of differing shapes before copies are written figure by figure.
constexpr size_t kMostForms = 16;
// How far, in points, a turned form may pull a circle's outline out of round.
constexpr double kRound = 5e-4;
// Forms of turned copies kept before further copies are written figure by figure.
constexpr size_t kMostTurnedForms = 2048;

// A number with at most three decimals (or as many as asked for) and no
// trailing zeros: "12.5", "-3", "0.125".
std::string num(double value, int decimals = 3) { return pdfNumber(value, decimals); }

// The thousandths of a point that num() writes for a value.
long long milli(double value) {
    if (std::fabs(value) < 0.0005)
        return 0;
    // Far from a half thousandth the nearest thousandth is what to_chars
    // rounds to; near one, to_chars decides.
    const double thousandths = value * 1000;
    const double nearest = std::nearbyint(thousandths);
    if (std::fabs(thousandths) < 1e12 && std::fabs(std::fabs(thousandths - nearest) - 0.5) > 1e-6)
        return static_cast<long long>(nearest);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr;
    long long whole = 0;
    bool negative = false;
    for (const char* c = text; c != end; ++c) {
        if (*c == '-')
            negative = true;
        else if (*c != '.')
            whole = whole * 10 + (*c - '0');
    }
    return negative ? -whole : whole;
}

// Thousandths as num() writes them, from `at` on, returning the end:
// "12.5", "-3", "0.125". Room for 24 characters is enough.
char* putMilli(char* at, long long thousandths) {
    if (thousandths < 0) {
        *at++ = '-';
        thousandths = -thousandths;
    }
    at = std::to_chars(at, at + 21, thousandths / 1000).ptr;
    const auto fraction = static_cast<int>(thousandths % 1000);
    if (fraction == 0)
        return at;
    *at++ = '.';
    *at++ = static_cast<char>('0' + fraction / 100);
    if (fraction % 100 != 0) {
        *at++ = static_cast<char>('0' + fraction / 10 % 10);
        if (fraction % 10 != 0)
            *at++ = static_cast<char>('0' + fraction % 10);
    }
    return at;
}

char* put(char* at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

// A number as num() writes it, without the zero before its decimal point:
// ".25", "-.5".
std::string shortNum(double value, int decimals) {
    std::string text = num(value, decimals);
    const size_t zero = text[0] == '-' ? 1 : 0;
    if (text.size() > zero + 1 && text[zero] == '0' && text[zero + 1] == '.')
        text.erase(zero, 1);
    return text;
}

// A number with six decimals at most, for the figures' own forms.
std::string fine(double value) { return num(value, 6); }

std::string colour(Rgb rgb, bool stroke) {
    auto part = [](uint8_t value) { return num(value / 255.0); };
    if (rgb.red == rgb.green && rgb.green == rgb.blue)
        return part(rgb.red) + (stroke ? " G\n" : " g\n");
    return part(rgb.red) + " " + part(rgb.green) + " " + part(rgb.blue) + (stroke ? " RG\n" : " rg\n");
}

std::string literal(const std::string& text) { return pdfTextString(text); }

}  // namespace

FormerPdfSheetPage::FormerPdfSheetPage(int32_t widthTwips, int32_t heightTwips, PdfPageGeometry geometry,
                                       std::string title, Deflate deflate)
    : widthTwips_(widthTwips),
      heightTwips_(heightTwips),
      geometry_(geometry),
      title_(std::move(title)),
      deflate_(std::move(deflate)) {
    // Device space with y downwards from the paper's top left corner, the
    // printable area as the clip, outlines in black at the thinnest width.
    content_ = "1 0 0 -1 0 " + num(geometry_.paperHeight) + " cm\n" + num(geometry_.printableLeft) + " " +
               num(geometry_.printableTop) + " " + num(geometry_.printableWidth) + " " +
               num(geometry_.printableHeight) + " re W n\n0 w\n0 G\n";
}

double FormerPdfSheetPage::pointX(double x) const {
    return geometry_.printableLeft + (x - scaleLeft()) * geometry_.printableWidth / scaleWidth();
}

double FormerPdfSheetPage::pointY(double y) const {
    return geometry_.printableTop + (y - scaleTop()) * geometry_.printableHeight / scaleHeight();
}

void FormerPdfSheetPage::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    // Half-axes are physical lengths in horizontal units.
    const double unit = geometry_.printableWidth / scaleWidth();
    const Figure figure{pointX(cx), pointY(cy), horizontal * unit, vertical * unit, fillStyle() == kFillSolid,
                        fillColor()};
    if (inCopy_) {
        copy_.push_back({figure.x - copyX_, figure.y - copyY_, figure.rx, figure.ry, figure.filled, figure.fill});
        return;
    }
    drawWaitingCopies();
    placeFigures({figure}, 0, 0);
}

void FormerPdfSheetPage::writeFigures(std::string& out, const std::vector<Figure>& figures, double dx,
                                      double dy) const {
    bool haveFill = false;
    Rgb lastFill{};
    for (const Figure& f : figures) {
        // The colour comes before the path: no colour may be set inside one.
        if (f.filled && (!haveFill || lastFill != f.fill))
            out += colour(f.fill, false);
        haveFill = haveFill || f.filled;
        if (f.filled)
            lastFill = f.fill;
        const double x = f.x + dx, y = f.y + dy, kx = kKappa * f.rx, ky = kKappa * f.ry;
        out += num(x + f.rx) + " " + num(y) + " m " + num(x + f.rx) + " " + num(y + ky) + " " + num(x + kx) + " " +
               num(y + f.ry) + " " + num(x) + " " + num(y + f.ry) + " c " + num(x - kx) + " " + num(y + f.ry) + " " +
               num(x - f.rx) + " " + num(y + ky) + " " + num(x - f.rx) + " " + num(y) + " c " + num(x - f.rx) + " " +
               num(y - ky) + " " + num(x - kx) + " " + num(y - f.ry) + " " + num(x) + " " + num(y - f.ry) + " c " +
               num(x + kx) + " " + num(y - f.ry) + " " + num(x + f.rx) + " " + num(y - ky) + " " + num(x + f.rx) + " " +
               num(y) + " c ";
        out += f.filled ? "B\n" : "S\n";
    }
}

void FormerPdfSheetPage::beginCopy(double cx, double cy, float cosA, float sinA) {
    inCopy_ = true;
    copyX_ = pointX(cx);
    copyY_ = pointY(cy);
    copySheetX_ = cx;
    copySheetY_ = cy;
    cosA_ = cosA;
    sinA_ = sinA;
    copy_.clear();
}

void FormerPdfSheetPage::endCopy() {
    inCopy_ = false;
    if (copy_.empty())
        return;
    const double angle = std::atan2(sinA_, cosA_);
    if (placeWithForm(angle))
        return;
    drawWaitingCopies();
    placeFigures(copy_, copyX_, copyY_);
}

// Room for the content text set aside once a copy is written figure by figure.
constexpr size_t kChainRoom = size_t{8} << 20;

// Kept figure shapes before further ones are each a unit circle scaled.
constexpr size_t kMostCircleForms = 8;

long FormerPdfSheetPage::circleFormFor(const Figure& figure) {
    // The figures of one shape come with the same half-axes copy after copy:
    // those need no rounding again.
    for (size_t i = 0; i < circleForms_.size(); ++i)
        if (circleForms_[i].seenRx == figure.rx && circleForms_[i].seenRy == figure.ry &&
            circleForms_[i].filled == figure.filled)
            return static_cast<long>(i);
    const long long rx = milli(figure.rx), ry = milli(figure.ry);
    for (size_t i = 0; i < circleForms_.size(); ++i)
        if (circleForms_[i].rx == rx && circleForms_[i].ry == ry && circleForms_[i].filled == figure.filled) {
            circleForms_[i].seenRx = figure.rx;
            circleForms_[i].seenRy = figure.ry;
            return static_cast<long>(i);
        }
    if (circleForms_.size() >= kMostCircleForms)
        return -1;
    circleForms_.push_back({rx, ry, figure.filled, figure.rx, figure.ry});
    return static_cast<long>(circleForms_.size() - 1);
}

// The figures as one chain of moves between their centres, rounded as
// num() rounds them, each drawing the form of its figure's shape; a change
// of fill colour ends the chain, whose state the colour must outlast.
void FormerPdfSheetPage::placeFigures(const std::vector<Figure>& figures, double dx, double dy) {
    // A page of such copies is megabytes of moves: room for them at once
    // rather than copied over again as the text outgrows its room. Room not
    // written to costs no memory.
    if (figures.size() > 1 && content_.capacity() < kChainRoom)
        content_.reserve(kChainRoom);
    leaveSheetUnits();
    bool open = false;
    long long atX = 0, atY = 0;
    auto close = [&] {
        if (open)
            content_ += " Q\n";
        open = false;
    };
    for (const Figure& f : figures) {
        if (f.filled && (!haveContentFill_ || contentFill_ != f.fill)) {
            close();
            content_ += colour(f.fill, false);
            haveContentFill_ = true;
            contentFill_ = f.fill;
        }
        const long form = circleFormFor(f);
        if (form < 0) {
            close();
            content_ += "q " + num(f.rx) + " 0 0 " + num(f.ry) + " " + num(f.x + dx) + " " + num(f.y + dy) + " cm /" +
                        (f.filled ? "Uf" : "Us") + " Do Q\n";
            usesUnitCircle_ = true;
            continue;
        }
        const long long x = milli(f.x + dx), y = milli(f.y + dy);
        // Each move is put together in place and appended once: the turned
        // page is hundreds of thousands of them.
        char text[96];
        char* at = put(text, open ? " 1 0 0 1 " : "q 1 0 0 1 ");
        at = putMilli(at, open ? x - atX : x);
        *at++ = ' ';
        at = putMilli(at, open ? y - atY : y);
        at = put(at, " cm /C");
        at = std::to_chars(at, at + 20, form).ptr;
        at = put(at, " Do");
        content_.append(text, at);
        open = true;
        atX = x;
        atY = y;
    }
    close();
}

// Places the copy by a form that turned by the copy's angle and moved to its
// centre gives exactly its figures, making a new form from it when none does.
bool FormerPdfSheetPage::placeWithForm(double angle) {
    auto matches = [&](const Form& form, double a) {
        if (form.figures.size() != copy_.size())
            return false;
        const double c = std::cos(a), s = std::sin(a);
        for (size_t i = 0; i < copy_.size(); ++i) {
            const Figure& actual = copy_[i];
            const Figure& f = form.figures[i];
            const Figure expected{f.x * c - f.y * s, f.x * s + f.y * c, f.rx, f.ry, f.filled, f.fill};
            // A turned ellipse is not the axis-aligned ellipse that the copy draws.
            if (std::fabs(a) > 1e-12 && std::fabs(actual.rx - actual.ry) > kSame)
                return false;
            if (std::fabs(expected.x - actual.x) > kSame || std::fabs(expected.y - actual.y) > kSame ||
                std::fabs(expected.rx - actual.rx) > kSame || std::fabs(expected.ry - actual.ry) > kSame ||
                expected.filled != actual.filled || expected.fill != actual.fill)
                return false;
        }
        return true;
    };
    auto place = [&](size_t index, double a) {
        drawWaitingCopies();
        leaveSheetUnits();
        content_ += "q " + num(std::cos(a)) + " " + num(std::sin(a)) + " " + num(-std::sin(a)) + " " +
                    num(std::cos(a)) + " " + num(copyX_) + " " + num(copyY_) + " cm /F" + std::to_string(index) +
                    " Do Q\n";
    };
    // A form is the first copy of its shape as it was drawn, at that copy's
    // angle; a later copy is the form turned by the difference of the two
    // angles, one way or the other depending on how the object routine turns
    // its figures. The first copy that can tell the way decides it.
    const int ways[2] = {turnSign_ == 0 ? 1 : turnSign_, turnSign_ == 0 ? -1 : turnSign_};
    // On a page whose units across and down differ, a copy turned against a
    // form is no turned form: its figures' centres are not, but their circles are.
    const double across = geometry_.printableWidth / scaleWidth(), down = geometry_.printableHeight / scaleHeight();
    const bool anisotropic = std::fabs(across - down) > 1e-9 * across;
    for (size_t index = 0; index < forms_.size(); ++index) {
        const double difference = angle - forms_[index].angle;
        if (anisotropic && difference != 0.0)
            continue;
        for (int way : ways) {
            const double a = way * difference;
            if (matches(forms_[index], a)) {
                if (turnSign_ == 0 && std::fabs(std::sin(difference)) > 1e-6)
                    turnSign_ = way;
                place(index, a);
                return true;
            }
        }
    }
    if (anisotropic && (placeTurned(angle) || startTurnedShape(angle)))
        return true;
    if (forms_.size() >= kMostForms)
        return false;
    forms_.push_back(Form{copy_, angle});
    place(forms_.size() - 1, 0);
    return true;
}

double FormerPdfSheetPage::unitAcross() const { return geometry_.printableWidth / scaleWidth(); }
double FormerPdfSheetPage::unitDown() const { return geometry_.printableHeight / scaleHeight(); }

namespace {

bool sameFigureShapes(double rx, double ry, bool filled, Rgb fill, double otherRx, double otherRy, bool otherFilled,
                      Rgb otherFill) {
    return std::fabs(rx - otherRx) <= kSame && std::fabs(ry - otherRy) <= kSame && filled == otherFilled &&
           (!filled || fill == otherFill);
}

double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

}  // namespace

// A copy of round figures that a form gives turned in sheet units, at another
// angle than the form's: the start of a shape drawn by turned forms.
bool FormerPdfSheetPage::startTurnedShape(double angle) {
    if (turnedShapes_.size() >= kMostForms)
        return false;
    for (const Figure& f : copy_)
        if (f.rx != f.ry)
            return false;
    const double across = unitAcross(), down = unitDown();
    for (size_t index = 0; index < forms_.size(); ++index) {
        const Form& form = forms_[index];
        if (form.figures.size() != copy_.size())
            continue;
        for (int way : {1, -1}) {
            const double turn = way * (angle - form.angle), c = std::cos(turn), s = std::sin(turn);
            bool same = true;
            for (size_t i = 0; i < copy_.size() && same; ++i) {
                const double x = form.figures[i].x / across, y = form.figures[i].y / down;
                same = std::fabs((c * x - s * y) * across - copy_[i].x) <= kSame &&
                       std::fabs((s * x + c * y) * down - copy_[i].y) <= kSame &&
                       sameFigureShapes(form.figures[i].rx, form.figures[i].ry, form.figures[i].filled,
                                        form.figures[i].fill, copy_[i].rx, copy_[i].ry, copy_[i].filled, copy_[i].fill);
            }
            if (!same)
                continue;
            TurnedShape shape{index, way, 0, 0, 0, 0, 0, {}, {}, {}};
            double largest = 0, reach = 1;
            for (const Figure& f : form.figures) {
                shape.sheetX.push_back(f.x / across);
                shape.sheetY.push_back(f.y / down);
                largest = std::max(largest, f.rx);
                reach = std::max(reach, std::hypot(f.x, f.y));
            }
            // A turn by t in sheet units leaves a circle of radius r an ellipse
            // whose half-axes differ from r by about r t |1/k - k| / 2, k being
            // the length of a unit across over one down: the rest of a turn,
            // at most half a step, keeps that within kRound.
            const double k = across / down, pull = largest * std::fabs(1 / k - k) / 2;
            const double rest = pull > 0 ? std::asin(std::min(1.0, 0.9 * kRound / pull)) : std::numbers::pi / 2;
            shape.stepsToHalfTurn = static_cast<long>(std::ceil(std::numbers::pi / (2 * rest)));
            shape.step = std::numbers::pi / static_cast<double>(shape.stepsToHalfTurn);
            // The rest of the turn is written precisely enough to move no centre
            // by more than the written numbers' own rounding, half of kSame: its
            // sine's rounding moves a centre by that times its reach, and a
            // cosine written as one by less than a fifth of that again.
            shape.decimals = std::clamp(static_cast<int>(std::ceil(std::log10(reach / (0.8 * kSame)))), 3, 9);
            shape.reach = reach;
            shape.largestRadius = largest;
            turnedShapes_.push_back(std::move(shape));
            return placeTurned(angle);
        }
    }
    return false;
}

// Places the copy by the form of its shape at the nearest whole step of turn,
// turned the rest of the way, where that draws every figure where the copy
// has it and leaves its circles round.
bool FormerPdfSheetPage::placeTurned(double angle) {
    const double across = unitAcross(), down = unitDown(), k = across / down;
    for (TurnedShape& shape : turnedShapes_) {
        const Form& seed = forms_[shape.seed];
        if (seed.figures.size() != copy_.size())
            continue;
        const double turn = shape.way * (angle - seed.angle);
        const long steps = std::lround(turn / shape.step);
        const long halfTurns = (steps >= 0 ? steps : steps - shape.stepsToHalfTurn + 1) / shape.stepsToHalfTurn;
        const long formSteps = steps - halfTurns * shape.stepsToHalfTurn;
        const auto found = shape.forms.find(formSteps);
        TurnedForm made;
        if (found == shape.forms.end()) {
            if (turnedForms_.size() >= kMostTurnedForms)
                continue;
            const double formTurn = static_cast<double>(formSteps) * shape.step;
            const double c = std::cos(formTurn), s = std::sin(formTurn);
            bool drawable = true;
            for (size_t i = 0; i < seed.figures.size(); ++i) {
                Figure f = seed.figures[i];
                f.x = c * shape.sheetX[i] - s * shape.sheetY[i];
                f.y = s * shape.sheetX[i] + c * shape.sheetY[i];
                made.circleForms.push_back(circleFormFor(f));
                drawable = drawable && made.circleForms.back() >= 0;
                made.figures.push_back(f);
            }
            if (!drawable)
                continue;
            writeTurnedForm(made);
        }
        const TurnedForm& form = found == shape.forms.end() ? made : turnedForms_[found->second];
        // The rest of the turn in sheet units, as written, half turns and all;
        // on paper that is the matrix m.
        const double rest = turn - static_cast<double>(formSteps) * shape.step;
        // The cosine is written as one where that moves no centre by a tenth
        // of kSame, and otherwise so that the turn keeps lengths as far as the
        // sine is written.
        const double cosine = std::cos(rest), s = rounded(std::sin(rest), shape.decimals);
        const double c = (1 - std::fabs(cosine)) * shape.reach <= kSame / 10
                             ? std::copysign(1.0, cosine)
                             : rounded(std::copysign(std::sqrt(1 - s * s), cosine), shape.decimals + 2);
        const double m11 = c, m12 = -k * s, m21 = s / k, m22 = c;
        // The half-axes of a unit circle so turned, from the parts of the turn
        // that keep shapes and that shear them.
        const double keeps = std::hypot((m11 + m22) / 2, (m21 - m12) / 2), shears = std::fabs(m21 + m12) / 2;
        if (shape.largestRadius * std::max(std::fabs(keeps + shears - 1), std::fabs(keeps - shears - 1)) > kRound)
            continue;
        const double sheetX = static_cast<double>(milli(copySheetX_)) / 1000,
                     sheetY = static_cast<double>(milli(copySheetY_)) / 1000;
        const double x = pointX(sheetX) - copyX_, y = pointY(sheetY) - copyY_;
        bool same = true;
        for (size_t i = 0; i < copy_.size() && same; ++i) {
            const Figure &f = form.figures[i], &actual = copy_[i];
            same = std::fabs((c * f.x - s * f.y) * across + x - actual.x) <= kSame &&
                   std::fabs((s * f.x + c * f.y) * down + y - actual.y) <= kSame &&
                   sameFigureShapes(f.rx, f.ry, f.filled, f.fill, actual.rx, actual.ry, actual.filled, actual.fill);
        }
        if (!same)
            continue;
        size_t index = 0;
        if (found == shape.forms.end()) {
            index = turnedForms_.size();
            shape.forms.emplace(formSteps, index);
            turnedForms_.push_back(std::move(made));
        } else {
            index = found->second;
        }
        const std::string cosineText = shortNum(c, shape.decimals);
        std::string turnText = "q ";
        for (const std::string& part : {cosineText, shortNum(s, shape.decimals), shortNum(-s, shape.decimals),
                                        cosineText, num(sheetX), num(sheetY)})
            turnText.append(part).append(" ");
        turnText += "cm /T";
        waiting_.push_back({index, std::move(turnText), waitingFigures_.size(), copyX_, copyY_});
        waitingFigures_.insert(waitingFigures_.end(), copy_.begin(), copy_.end());
        ++turnedForms_[index].uses;
        return true;
    }
    return false;
}

namespace {

// A move by x, y thousandths of a sheet unit.
std::string moveBy(long long x, long long y) {
    return "1 0 0 1 " + shortNum(static_cast<double>(x) / 1000, 3) + " " + shortNum(static_cast<double>(y) / 1000, 3) +
           " cm ";
}

}  // namespace

// A turned form's content: its figures as one chain of moves in sheet units,
// each drawing its circle's form in its own fill colour. The figures keep
// their centres as written.
void FormerPdfSheetPage::writeTurnedForm(TurnedForm& form) const {
    bool haveFill = false;
    Rgb lastFill{};
    long long atX = 0, atY = 0;
    for (size_t i = 0; i < form.figures.size(); ++i) {
        Figure& f = form.figures[i];
        if (f.filled && (!haveFill || lastFill != f.fill)) {
            form.body += colour(f.fill, false);
            haveFill = true;
            lastFill = f.fill;
        }
        const long long x = std::llround(f.x * 1000), y = std::llround(f.y * 1000);
        if (x != atX || y != atY)
            form.body += moveBy(x - atX, y - atY);
        form.body += "/S" + std::to_string(form.circleForms[i]) + " Do\n";
        atX = x;
        atY = y;
        f.x = static_cast<double>(x) / 1000;
        f.y = static_cast<double>(y) / 1000;
    }
}

// Uses of a turned form from which on it is smaller than the copies written
// figure by figure.
constexpr size_t kLeastTurnedFormUses = 4;

void FormerPdfSheetPage::drawWaitingCopies() {
    std::vector<WaitingCopy> copies;
    std::vector<Figure> figures;
    copies.swap(waiting_);
    figures.swap(waitingFigures_);
    for (size_t i = 0; i < copies.size(); ++i) {
        const WaitingCopy& copy = copies[i];
        TurnedForm& form = turnedForms_[copy.form];
        const size_t count = form.figures.size();
        if (form.uses < kLeastTurnedFormUses) {
            const std::vector<Figure> own(figures.begin() + static_cast<std::ptrdiff_t>(copy.firstFigure),
                                          figures.begin() + static_cast<std::ptrdiff_t>(copy.firstFigure + count));
            placeFigures(own, copy.x, copy.y);
            continue;
        }
        if (form.name < 0) {
            form.name = static_cast<long>(drawnTurnedForms_.size());
            drawnTurnedForms_.push_back(copy.form);
        }
        enterSheetUnits();
        content_ += copy.turn;
        content_ += std::to_string(form.name);
        content_ += " Do Q\n";
    }
}

void FormerPdfSheetPage::enterSheetUnits() {
    if (inSheetUnits_)
        return;
    const double across = unitAcross(), down = unitDown();
    content_ += "q " + num(across, 12) + " 0 0 " + num(down, 12) + " " +
                num(geometry_.printableLeft - scaleLeft() * across, 12) + " " +
                num(geometry_.printableTop - scaleTop() * down, 12) + " cm\n";
    inSheetUnits_ = true;
}

void FormerPdfSheetPage::leaveSheetUnits() {
    if (inSheetUnits_)
        content_ += "Q\n";
    inSheetUnits_ = false;
}

std::string FormerPdfSheetPage::stream(const std::string& dictionary, const std::string& data) const {
    return pdfStream(dictionary, data, deflate_);
}

void FormerPdfSheetPage::EndDoc() {
    drawWaitingCopies();
    leaveSheetUnits();
    std::vector<std::string> objects;
    std::string xobjects;
    const size_t firstForm = 6;
    for (size_t i = 0; i < forms_.size(); ++i)
        xobjects += "/F" + std::to_string(i) + " " + std::to_string(firstForm + i) + " 0 R ";
    const size_t firstCircleForm = firstForm + forms_.size();
    for (size_t i = 0; i < circleForms_.size(); ++i)
        xobjects += "/C" + std::to_string(i) + " " + std::to_string(firstCircleForm + i) + " 0 R ";
    const size_t unitCircles = firstCircleForm + circleForms_.size();
    if (usesUnitCircle_)
        xobjects += "/Uf " + std::to_string(unitCircles) + " 0 R /Us " + std::to_string(unitCircles + 1) + " 0 R ";
    const size_t firstTurnedForm = unitCircles + (usesUnitCircle_ ? 2 : 0);
    const size_t firstSheetCircleForm = firstTurnedForm + drawnTurnedForms_.size();
    const size_t turnedResources = firstSheetCircleForm + circleForms_.size();
    std::string sheetCircles;
    if (!drawnTurnedForms_.empty()) {
        for (size_t i = 0; i < drawnTurnedForms_.size(); ++i)
            xobjects += "/T" + std::to_string(i) + " " + std::to_string(firstTurnedForm + i) + " 0 R ";
        for (size_t i = 0; i < circleForms_.size(); ++i)
            sheetCircles += "/S" + std::to_string(i) + " " + std::to_string(firstSheetCircleForm + i) + " 0 R ";
        xobjects += sheetCircles;
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(geometry_.paperWidth) + " " +
                      num(geometry_.paperHeight) + "] /Resources << /XObject << " + xobjects +
                      ">> >> /Contents 4 0 R >>");
    objects.push_back(stream("", content_));
    objects.push_back("<< /Title " + literal(title_) + " /Creator " + literal(title_) +
                      " /Producer (Lattice sheets) >>");
    for (const Form& form : forms_) {
        double reach = 1;
        for (const Figure& f : form.figures)
            reach = std::max(reach, std::hypot(f.x, f.y) + std::max(f.rx, f.ry) + 1);
        std::string body = "0 w\n0 G\n";
        writeFigures(body, form.figures, 0, 0);
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [" + num(-reach) + " " + num(-reach) + " " +
                                     num(reach) + " " + num(reach) + "]",
                                 body));
    }
    std::vector<std::pair<std::string, std::string>> circlePaths;  // each circle form's box and path
    for (const CircleForm& circle : circleForms_) {
        // The unit circle's path scaled to the half-axes, as the unit circle
        // form drawn scaled gives it.
        const double rx = static_cast<double>(circle.rx) / 1000, ry = static_cast<double>(circle.ry) / 1000;
        const double kx = kWrittenKappa * rx, ky = kWrittenKappa * ry;
        const std::string path = fine(rx) + " 0 m " + fine(rx) + " " + fine(ky) + " " + fine(kx) + " " + fine(ry) +
                                 " 0 " + fine(ry) + " c " + fine(-kx) + " " + fine(ry) + " " + fine(-rx) + " " +
                                 fine(ky) + " " + fine(-rx) + " 0 c " + fine(-rx) + " " + fine(-ky) + " " + fine(-kx) +
                                 " " + fine(-ry) + " 0 " + fine(-ry) + " c " + fine(kx) + " " + fine(-ry) + " " +
                                 fine(rx) + " " + fine(-ky) + " " + fine(rx) + " 0 c " + (circle.filled ? "B" : "S") +
                                 "\n";
        const std::string box = num(-rx - 1) + " " + num(-ry - 1) + " " + num(rx + 1) + " " + num(ry + 1);
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [" + box + "]", path));
        circlePaths.emplace_back(box, path);
    }
    if (usesUnitCircle_) {
        // The unit circle, filled in the fill colour of the place it is used and outlined, or only outlined.
        std::string path;
        writeFigures(path, {Figure{0, 0, 1, 1, false, kBlack}}, 0, 0);
        const std::string outline = path.substr(0, path.size() - 2);  // without its "S"
        for (const char* paint : {"B", "S"})
            objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [-2 -2 2 2]", outline + paint + "\n"));
    }
    for (size_t drawn : drawnTurnedForms_) {
        const TurnedForm& form = turnedForms_[drawn];
        double reachX = 1, reachY = 1;
        for (const Figure& f : form.figures) {
            reachX = std::max(reachX, std::fabs(f.x) + f.rx / unitAcross() + 1);
            reachY = std::max(reachY, std::fabs(f.y) + f.ry / unitDown() + 1);
        }
        const std::string x = std::to_string(static_cast<long>(std::ceil(reachX))),
                          y = std::to_string(static_cast<long>(std::ceil(reachY)));
        std::string dictionary = "/Subtype /Form /BBox [-";
        dictionary.append(x).append(" -").append(y).append(" ").append(x).append(" ").append(y);
        dictionary.append("] /Resources ").append(std::to_string(turnedResources)).append(" 0 R");
        objects.push_back(stream(dictionary, form.body));
    }
    if (!drawnTurnedForms_.empty()) {
        // The circle forms again, to be drawn in sheet units.
        for (const auto& [box, path] : circlePaths)
            objects.push_back(stream("/Subtype /Form /BBox [" + box + "] /Matrix [" + num(1 / unitAcross(), 12) +
                                         " 0 0 " + num(1 / unitDown(), 12) + " 0 0]",
                                     path));
        objects.push_back("<< /XObject << " + sheetCircles + ">> >>");
    }
    // Object 5 is the document information; forms follow it.
    document_ = pdfFile(objects);
}

}  // namespace kit::testing
