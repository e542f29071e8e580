#include "kit/core/icon.h"

#include "kit/core/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

namespace {

// A colour no object draws in, which marks the icon's transparent pixels.
constexpr Rgb kTransparentKey{1, 2, 3};

// Where an object's figures lie: their bounding box, then how far they reach
// from a given point.
class ExtentSurface : public Surface {
public:
    ExtentSurface() : Surface(kFillTransparent, kBlack) {}

    void measureReachFrom(double x, double y) {
        fromX_ = x;
        fromY_ = y;
        reach_ = 0;
    }

    double centreX() const { return (left_ + right_) / 2; }
    double centreY() const { return (top_ + bottom_) / 2; }
    bool empty() const { return left_ > right_; }
    double reach() const { return reach_; }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override {
        left_ = std::min(left_, cx - horizontal);
        right_ = std::max(right_, cx + horizontal);
        top_ = std::min(top_, cy - vertical);
        bottom_ = std::max(bottom_, cy + vertical);
        reach_ = std::max(reach_, std::hypot(cx - fromX_, cy - fromY_) + std::max(horizontal, vertical));
    }

private:
    double left_ = std::numeric_limits<double>::infinity();
    double right_ = -std::numeric_limits<double>::infinity();
    double top_ = std::numeric_limits<double>::infinity();
    double bottom_ = -std::numeric_limits<double>::infinity();
    double fromX_ = 0, fromY_ = 0, reach_ = 0;
};

// A surface that draws every figure onto a pixel canvas, moved by
// (-originX, -originY) and then scaled about the canvas centre.
class ScaledCanvas : public Surface {
public:
    ScaledCanvas() : Surface(kFillSolid, kWhite), canvas_(kTransparentKey, kFillSolid, kWhite) {}

    void setTransform(double originX, double originY, double scale) {
        originX_ = originX;
        originY_ = originY;
        scale_ = scale;
    }
    const PixelCanvas& canvas() const { return canvas_; }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override {
        canvas_.setFillStyle(fillStyle());
        canvas_.setFillColor(fillColor());
        canvas_.paintFigure((cx - originX_) * scale_, (cy - originY_) * scale_, horizontal * scale_, vertical * scale_);
    }

private:
    PixelCanvas canvas_;
    double originX_ = 0, originY_ = 0, scale_ = 1;
};

}  // namespace

std::vector<uint32_t> renderIcon(int size, const ObjectDrawing& drawObject) {
    size = std::clamp(size, 1, PixelCanvas::kSize - 1);
    // The disk is centred on pixel (0, 0) of the canvas and spans the icon but
    // for its first column and row.
    const int first = -(size / 2);
    const double diskRadius = (size - 1) / 2.0 - 0.5;

    ExtentSurface extent;
    drawObject(extent);
    double originX = 0, originY = 0, scale = 1;
    if (!extent.empty()) {
        originX = extent.centreX();
        originY = extent.centreY();
        extent.measureReachFrom(originX, originY);
        drawObject(extent);
        if (extent.reach() > 0)
            scale = 0.85 * (diskRadius - 1) / extent.reach();
    }

    ScaledCanvas canvas;
    canvas.Circle(0, 0, static_cast<float>(diskRadius));
    canvas.setTransform(originX, originY, scale);
    canvas.setFillStyle(kFillTransparent);
    canvas.setFillColor(kBlack);
    drawObject(canvas);

    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(size) * static_cast<size_t>(size));
    const uint32_t key = PixelCanvas::encode(kTransparentKey);
    for (int y = first; y < first + size; ++y)
        for (int x = first; x < first + size; ++x) {
            const uint32_t colour = PixelCanvas::encode(canvas.canvas().pixel(x, y));
            pixels.push_back(colour == key ? 0u : colour);
        }
    return pixels;
}

}  // namespace kit
