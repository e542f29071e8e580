#include "kit/core/pdf_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kit {

namespace {

// Bezier control distance for a quarter of a circle.
constexpr double kKappa = 0.5522847498307936;
// Copies of one text drawn by one stream: a run of them is one use of it.
constexpr size_t kRun = 64;
// Content written before it is compressed as a stream of its own.
constexpr size_t kPiece = size_t{64} << 10;
// Content kept to find pieces that come again, which are then one stream
// drawn each time: on a regular page the pieces between runs are the same
// from column to column.
constexpr size_t kMostKeptPieces = size_t{4} << 20;
// Copies after which the transform is set afresh, before single-precision
// products of moves could drift by a hundredth of a device pixel.
constexpr size_t kCopiesPerTransform = 4096;

// Hundredths as a decimal number without trailing zeros or a zero before
// its point: "12.5", "-3", ".25".
void putHundredths(std::string& out, long long hundredths) {
    char text[32];
    char* at = text;
    if (hundredths < 0) {
        *at++ = '-';
        hundredths = -hundredths;
    }
    if (hundredths >= 100 || hundredths == 0)
        at = std::to_chars(at, text + sizeof text, hundredths / 100).ptr;
    const auto fraction = static_cast<int>(hundredths % 100);
    if (fraction != 0) {
        *at++ = '.';
        *at++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            *at++ = static_cast<char>('0' + fraction % 10);
    }
    out.append(text, at);
}

void putPoint(std::string& out, long long x, long long y) {
    putHundredths(out, x);
    out += ' ';
    putHundredths(out, y);
    out += ' ';
}

// A circle or ellipse round (x, y), in hundredths, filled and outlined or
// only outlined.
void putEllipse(std::string& out, long long x, long long y, long long rx, long long ry, bool filled) {
    const long long kx = std::llround(kKappa * static_cast<double>(rx)),
                    ky = std::llround(kKappa * static_cast<double>(ry));
    putPoint(out, x + rx, y);
    out += "m ";
    putPoint(out, x + rx, y + ky);
    putPoint(out, x + kx, y + ry);
    putPoint(out, x, y + ry);
    out += "c ";
    putPoint(out, x - kx, y + ry);
    putPoint(out, x - rx, y + ky);
    putPoint(out, x - rx, y);
    out += "c ";
    putPoint(out, x - rx, y - ky);
    putPoint(out, x - kx, y - ry);
    putPoint(out, x, y - ry);
    out += "c ";
    putPoint(out, x + kx, y - ry);
    putPoint(out, x + rx, y - ky);
    putPoint(out, x + rx, y);
    out += filled ? "c B\n" : "c S\n";
}

void putMove(std::string& out, long long x, long long y) {
    if (x == 0 && y == 0)
        return;
    out += "1 0 0 1 ";
    putPoint(out, x, y);
    out += "cm\n";
}

std::string colour(Rgb rgb) {
    auto part = [](uint8_t value) { return pdfNumber(value / 255.0); };
    if (rgb.red == rgb.green && rgb.green == rgb.blue)
        return part(rgb.red) + " g\n";
    return part(rgb.red) + " " + part(rgb.green) + " " + part(rgb.blue) + " rg\n";
}

}  // namespace

std::string pdfNumber(double value, int decimals) {
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        return "0";
    char text[48];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    std::string out(text, end);
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

std::string pdfTextString(const std::string& text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    }
    return out + ")";
}

PdfSheetPage::PdfSheetPage(int32_t widthTwips, int32_t heightTwips, PdfPageGeometry geometry, std::string title,
                           Deflate deflate)
    : widthTwips_(widthTwips),
      heightTwips_(heightTwips),
      geometry_(geometry),
      title_(std::move(title)),
      deflate_(std::move(deflate)) {}

long long PdfSheetPage::hundredths(double sheetUnits) const { return std::llround(sheetUnits * 100); }

// The sheet's scale is known once the page is set up, before anything is drawn.
void PdfSheetPage::startContent() {
    if (started_)
        return;
    started_ = true;
    const double across = geometry_.printableWidth / scaleWidth(), down = geometry_.printableHeight / scaleHeight();
    downOverAcross_ = across / down;
    sheetTransform_ = "q " + pdfNumber(across, 12) + " 0 0 " + pdfNumber(down, 12) + " " +
                      pdfNumber(geometry_.printableLeft - scaleLeft() * across, 12) + " " +
                      pdfNumber(geometry_.printableTop - scaleTop() * down, 12) + " cm\n";
    // Device space with y downwards from the paper's top left corner, the
    // printable area as the clip, outlines in black at the thinnest width.
    addRaw("1 0 0 -1 0 " + pdfNumber(geometry_.paperHeight) + " cm\n" + pdfNumber(geometry_.printableLeft) + " " +
           pdfNumber(geometry_.printableTop) + " " + pdfNumber(geometry_.printableWidth) + " " +
           pdfNumber(geometry_.printableHeight) + " re W n\n0 w\n0 G\n" + sheetTransform_);
}

void PdfSheetPage::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    // Half-axes are physical lengths in horizontal units.
    const Figure figure{hundredths(cx),
                        hundredths(cy),
                        std::llabs(hundredths(horizontal)),
                        std::llabs(hundredths(vertical * downOverAcross_)),
                        fillStyle() == kFillSolid,
                        fillColor()};
    startContent();
    if (inCopy_) {
        copy_.push_back(figure);
        copy_.back().x -= copyX_;
        copy_.back().y -= copyY_;
        return;
    }
    drawCopy(figure.x, figure.y, {Figure{0, 0, figure.rx, figure.ry, figure.filled, figure.fill}});
}

void PdfSheetPage::beginCopy(double cx, double cy, float, float) {
    startContent();
    inCopy_ = true;
    copyX_ = hundredths(cx);
    copyY_ = hundredths(cy);
    copy_.clear();
}

void PdfSheetPage::endCopy() {
    inCopy_ = false;
    if (!copy_.empty())
        drawCopy(copyX_, copyY_, copy_);
}

void PdfSheetPage::fillColour(std::string& text, const Figure& figure) {
    // The colour comes before the path: no colour may be set inside one.
    if (figure.filled && (!haveFill_ || fill_ != figure.fill)) {
        text += colour(figure.fill);
        haveFill_ = true;
        fill_ = figure.fill;
    }
}

const std::string& PdfSheetPage::circlePath(const Figure& figure) {
    // Half-axes in hundredths stay far below 2^31 for any paper of 16-bit units.
    const long long key = (figure.rx << 32 | (figure.ry & 0x7fffffff)) * 2 + (figure.filled ? 1 : 0);
    auto [at, added] = circlePaths_.try_emplace(key);
    if (added)
        putEllipse(at->second, 0, 0, figure.rx, figure.ry, figure.filled);
    return at->second;
}

namespace {

// Figures round a centre that lie within a hundredth of a unit of each
// other: the object routines' single-precision sums place a copy's figures
// that differently from one centre to the next.
bool sameShape(const std::vector<PdfSheetPage::Figure>& figures, const std::vector<PdfSheetPage::Figure>& shape) {
    if (figures.size() != shape.size())
        return false;
    for (size_t i = 0; i < figures.size(); ++i) {
        const auto &f = figures[i], &s = shape[i];
        if (std::llabs(f.x - s.x) > 1 || std::llabs(f.y - s.y) > 1 || f.rx != s.rx || f.ry != s.ry ||
            f.filled != s.filled || (f.filled && f.fill != s.fill))
            return false;
    }
    return true;
}

}  // namespace

void PdfSheetPage::drawCopy(long long centreX, long long centreY, const std::vector<Figure>& figures) {
    copyText_.clear();
    // The transform is set afresh where a run has just ended, if one does
    // soon enough: the text after it is then the same at every such place.
    ++copiesSinceReset_;
    if ((copiesSinceReset_ > kCopiesPerTransform && runLength_ == 0 && pending_.empty()) ||
        copiesSinceReset_ > 2 * kCopiesPerTransform) {
        endRun();
        flushPending();
        // Q also forgets the fill colour. The move to the copy is a piece
        // of its own, and what follows it the same as after the next reset.
        std::string reset = "Q\n" + sheetTransform_;
        putMove(reset, centreX, centreY);
        addRaw(reset);
        flushPending();
        atX_ = centreX;
        atY_ = centreY;
        haveFill_ = false;
        copiesSinceReset_ = 1;
    }
    if (sameShape(figures, lastShape_)) {
        // A copy whose figures lie round its centre as the copy's before:
        // that copy's text, written once with the circles round the centre.
        const Figure* lastFilled = nullptr;
        for (const Figure& f : figures)
            if (f.filled)
                lastFilled = &f;
        if (lastShapeText_.empty()) {
            // The text begins in the colour it ends in.
            const bool hadFill = haveFill_;
            const Rgb hadColour = fill_;
            haveFill_ = lastFilled != nullptr;
            if (lastFilled)
                fill_ = lastFilled->fill;
            for (const Figure& f : figures) {
                fillColour(lastShapeText_, f);
                putEllipse(lastShapeText_, f.x, f.y, f.rx, f.ry, f.filled);
            }
            haveFill_ = hadFill;
            fill_ = hadColour;
            ++shapeText_;
        }
        if (lastFilled)
            fillColour(copyText_, *lastFilled);
        putMove(copyText_, centreX - atX_, centreY - atY_);
        atX_ = centreX;
        atY_ = centreY;
        addCopy(lastShapeText_, shapeText_);
    } else {
        // Any other copy moves to each of its circles in turn.
        for (const Figure& f : figures) {
            fillColour(copyText_, f);
            const long long x = centreX + f.x, y = centreY + f.y;
            putMove(copyText_, x - atX_, y - atY_);
            atX_ = x;
            atY_ = y;
            copyText_ += circlePath(f);
        }
        lastShape_ = figures;
        lastShapeText_.clear();
        ++shapeText_;
        addCopy({}, shapeText_);
    }
}

// The copy is copyText_ and then `shape`, the text of figures numbered
// `shapeNumber`.
void PdfSheetPage::addCopy(const std::string& shape, size_t shapeNumber) {
    if (runLength_ > 0 && shapeNumber == runShape_ && copyText_ == runMove_) {
        if (++runLength_ < kRun)
            return;
        // The content before the run, then kRun copies by one stream.
        flushPending();
        std::string key = runMove_;
        key += '#';
        key += std::to_string(runShape_);
        const auto found = runs_.find(key);
        if (found != runs_.end()) {
            contents_.push_back(found->second);
        } else {
            const std::string& figures = shapeTexts_[runShape_];
            std::string copies;
            copies.reserve((runMove_.size() + figures.size()) * kRun);
            for (size_t i = 0; i < kRun; ++i)
                copies.append(runMove_).append(figures);
            contents_.push_back(streamOf(copies));
            if (keptBytes_ + key.size() <= kMostKeptPieces) {
                keptBytes_ += key.size();
                runs_.emplace(std::move(key), contents_.back());
            }
        }
        runLength_ = 0;
        return;
    }
    endRun();
    runMove_.swap(copyText_);
    if (!shape.empty() && !shapeTexts_.count(shapeNumber))
        shapeTexts_.emplace(shapeNumber, shape);
    runShape_ = shapeNumber;
    runLength_ = 1;
}

// The copies of a run shorter than kRun wait with the content before them,
// named by their text, shape and count.
void PdfSheetPage::endRun() {
    if (runLength_ == 0)
        return;
    pendingKey_ += '\x01';
    pendingKey_ += runMove_;
    pendingKey_ += '#';
    pendingKey_ += std::to_string(runShape_);
    pendingKey_ += 'x';
    pendingKey_ += std::to_string(runLength_);
    const auto figures = shapeTexts_.find(runShape_);
    pendingBytes_ += (runMove_.size() + (figures == shapeTexts_.end() ? 0 : figures->second.size())) * runLength_;
    pending_.push_back({runMove_, runShape_, runLength_});
    runLength_ = 0;
    if (pendingBytes_ >= kPiece)
        flushPending();
}

void PdfSheetPage::addRaw(const std::string& text) {
    pendingKey_ += '\x02';
    pendingKey_ += text;
    pendingBytes_ += text.size();
    pending_.push_back({text, 0, 1});
}

// The waiting content as a stream of its own, or as the stream of the same
// content before; its text is put together only for a new stream.
void PdfSheetPage::flushPending() {
    if (pending_.empty())
        return;
    const auto found = repeated_.find(pendingKey_);
    if (found != repeated_.end()) {
        contents_.push_back(found->second);
    } else {
        std::string piece;
        piece.reserve(pendingBytes_);
        for (const Pending& part : pending_) {
            const auto figures = shapeTexts_.find(part.shape);
            for (size_t i = 0; i < part.count; ++i) {
                piece += part.move;
                if (figures != shapeTexts_.end())
                    piece += figures->second;
            }
        }
        contents_.push_back(streamOf(piece));
        if (keptBytes_ + pendingKey_.size() <= kMostKeptPieces) {
            keptBytes_ += pendingKey_.size();
            repeated_.emplace(pendingKey_, contents_.back());
        }
    }
    pending_.clear();
    pendingKey_.clear();
    pendingBytes_ = 0;
    // Only the run being counted may still need its figures' text.
    for (auto it = shapeTexts_.begin(); it != shapeTexts_.end();)
        it = it->first == runShape_ ? std::next(it) : shapeTexts_.erase(it);
}

// Each stream goes into the document as soon as it is compressed, numbered
// in the order of its first use: the page's runs get the shortest numbers.
size_t PdfSheetPage::streamOf(const std::string& data) {
    if (document_.empty())
        document_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    offsets_.push_back(document_.size());
    document_ += std::to_string(offsets_.size());
    document_ += " 0 obj\n";
    document_ += stream("", data);
    document_ += "\nendobj\n";
    return offsets_.size() - 1;
}

std::string pdfStream(const std::string& dictionary, const std::string& data, const PdfSheetPage::Deflate& deflate) {
    const std::string packed = deflate ? deflate(data) : std::string();
    const bool compressed = !packed.empty();
    const std::string& body = compressed ? packed : data;
    std::string out;
    out.reserve(dictionary.size() + body.size() + 64);
    out += "<< ";
    out += dictionary;
    out += compressed ? " /Filter /FlateDecode /Length " : " /Length ";
    out += std::to_string(body.size());
    out += " >>\nstream\n";
    out += body;
    out += "\nendstream";
    return out;
}

std::string PdfSheetPage::stream(const std::string& dictionary, const std::string& data) const {
    return pdfStream(dictionary, data, deflate_);
}

std::string PdfSheetPage::information() const {
    std::string entries = "/Title " + pdfTextString(title_) + " /Creator " + pdfTextString(title_);
    if (!information_.subject.empty())
        entries += " /Subject " + pdfTextString(information_.subject);
    if (!information_.creationDate.empty())
        entries += " /CreationDate " + pdfTextString(information_.creationDate);
    return entries + " /Producer " + pdfTextString(information_.producer);
}

void PdfSheetPage::EndDoc() {
    startContent();
    endRun();
    addRaw("Q\n");
    flushPending();
    // The catalog, the page tree, the page and the document information
    // follow the content's streams.
    const size_t streams = offsets_.size();
    const std::string catalog = std::to_string(streams + 1), tree = std::to_string(streams + 2),
                      pageObject = std::to_string(streams + 3), info = std::to_string(streams + 4);
    std::string contents;
    if (contents_.size() == 1) {
        contents = std::to_string(contents_.front() + 1) + " 0 R";
    } else {
        contents.reserve(contents_.size() * 8 + 2);
        contents += '[';
        for (size_t i = 0; i < contents_.size(); ++i) {
            if (i > 0)
                contents += ' ';
            contents += std::to_string(contents_[i] + 1);
            contents += " 0 R";
        }
        contents += ']';
    }
    const std::string heads[] = {
        "<< /Type /Catalog /Pages " + tree + " 0 R >>",
        "<< /Type /Pages /Kids [" + pageObject + " 0 R] /Count 1 >>",
        "<< /Type /Page /Parent " + tree + " 0 R /MediaBox [0 0 " + pdfNumber(geometry_.paperWidth) + " " +
            pdfNumber(geometry_.paperHeight) + "] /Resources << >> /Contents " + contents + " >>",
        "<< " + information() + " >>",
    };
    std::string& pdf = document_;
    size_t length = pdf.size() + 128 + 20 * (streams + 4);
    for (const std::string& object : heads)
        length += object.size() + 24;
    pdf.reserve(length);
    for (const std::string& object : heads) {
        offsets_.push_back(pdf.size());
        pdf += std::to_string(offsets_.size());
        pdf += " 0 obj\n";
        pdf += object;
        pdf += "\nendobj\n";
    }
    const size_t count = offsets_.size();
    const size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets_) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root " + catalog + " 0 R /Info " + info +
           " 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
}

}  // namespace kit
