#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace kit {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kLightGrey{192, 192, 192};
inline constexpr Rgb kWindowGrey{224, 224, 224};

enum : int16_t { kFillSolid = 0, kFillTransparent = 1 };

struct PointF {
    float x = 0;
    float y = 0;
};

// A whole circle as Circle takes it, centre and radius in units.
struct CircleAt {
    float x = 0;
    float y = 0;
    float radius = 0;
};

// The drawing state and operations shared by the canvases and the printer page.
// Circle resolves the centre and the half-axes; the surface paints them.
class Surface {
public:
    virtual ~Surface() = default;

    // A whole circle or ellipse: filled in the fill colour when the fill style is
    // solid, then outlined in the foreground colour. With `relative` the centre
    // is the current point plus (x, y). An aspect below 1 flattens the figure
    // (vertical half-axis = radius * aspect), above 1 narrows it (horizontal
    // half-axis = radius / aspect). The centre becomes the current point.
    void Circle(float x, float y, float radius, bool relative = false, std::optional<float> aspect = std::nullopt) {
        PointF centre{x, y};
        if (relative)
            centre = {currentPoint_.x + x, currentPoint_.y + y};
        double horizontal = std::fabs(static_cast<double>(radius));
        double vertical = horizontal;
        if (aspect && *aspect < 1.0f)
            vertical = horizontal * std::fabs(static_cast<double>(*aspect));
        else if (aspect && *aspect > 1.0f)
            horizontal = horizontal / static_cast<double>(*aspect);
        paintEllipse(centre.x, centre.y, horizontal, vertical);
        currentPoint_ = centre;
    }

    void setFillStyle(int16_t style) { fillStyle_ = style; }
    void setFillColor(Rgb colour) { fillColor_ = colour; }

    int16_t fillStyle() const { return fillStyle_; }
    Rgb fillColor() const { return fillColor_; }
    Rgb foreColor() const { return kBlack; }
    PointF currentPoint() const { return currentPoint_; }

protected:
    Surface(int16_t fillStyle, Rgb fillColor) : fillStyle_(fillStyle), fillColor_(fillColor) {}

    // Paints the figure with centre (cx, cy). Half-axes are in horizontal units
    // and physical length: `horizontal` across, `vertical` down.
    virtual void paintEllipse(double cx, double cy, double horizontal, double vertical) = 0;
    // For surfaces that draw several figures in one call, as Circle leaves it.
    void setCurrentPoint(PointF point) { currentPoint_ = point; }

private:
    int16_t fillStyle_;
    Rgb fillColor_;
    PointF currentPoint_;
};

// A drawing canvas: a surface that can also be cleared and drawn on with lines.
class Canvas : public Surface {
public:
    virtual void Cls() = 0;
    // The segment between two absolute points, in `colour` or in the foreground colour.
    virtual void Line(float x1, float y1, float x2, float y2, std::optional<Rgb> colour = std::nullopt) = 0;

    // Around a lattice pass, which draws thousands of figures: a canvas may
    // hold back their pixels until the pass ends, as long as what it shows or
    // answers, then or in the pass, is what drawing each at once would give.
    virtual void beginPass() {}
    virtual void endPass() {}

protected:
    using Surface::Surface;
};

// A pass on a canvas for as long as the scope lasts, ended by an exception too.
class CanvasPass {
public:
    explicit CanvasPass(Canvas& canvas) : canvas_(canvas) { canvas_.beginPass(); }
    ~CanvasPass() { canvas_.endPass(); }
    CanvasPass(const CanvasPass&) = delete;
    CanvasPass& operator=(const CanvasPass&) = delete;

private:
    Canvas& canvas_;
};

}  // namespace kit
