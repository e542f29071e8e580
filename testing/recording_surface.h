#pragma once

#include "kit/core/page.h"
#include "kit/core/surface.h"

#include <vector>

namespace kit::testing {

struct RecordedCircle {
    double x, y, horizontal, vertical;
    int16_t fillStyle;
    Rgb fillColor;
};

// A surface that keeps the figures it is asked to paint.
class RecordingSurface : public Surface {
public:
    RecordingSurface() : Surface(kFillTransparent, kBlack) {}
    std::vector<RecordedCircle> circles;

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override {
        circles.push_back({cx, cy, horizontal, vertical, fillStyle(), fillColor()});
    }
};

// A printer page of a given paper size that keeps what is drawn on it.
class RecordingPage : public PrinterPage {
public:
    RecordingPage(int32_t width, int32_t height) : width_(width), height_(height) {}
    std::vector<RecordedCircle> circles;
    int endDocCalls = 0;

    int32_t Width() override { return width_; }
    int32_t Height() override { return height_; }
    void EndDoc() override { ++endDocCalls; }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override {
        circles.push_back({cx, cy, horizontal, vertical, fillStyle(), fillColor()});
    }

private:
    int32_t width_, height_;
};

}  // namespace kit::testing
