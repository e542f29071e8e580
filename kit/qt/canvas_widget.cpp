/*
 * Shows a PixelCanvas inside a sunken frame and reports mouse events in canvas units. Drawing goes
 * to the canvas; flush then takes the dirty rectangle, adds it to unconverted_ and schedules a
 * repaint of that area. paintEvent writes colours straight into the backing store when
 * showOnDevice finds it suitable, and otherwise converts the pending units into image_ and draws
 * that. syncImage has to run before image_ is used, since the canvas can replace its buffer. The
 * rubber band is painted over the result and never enters the canvas, so repainting its rectangle
 * removes it.
 */
#include "kit/qt/canvas_widget.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr int kBorder = 2;

// Buttons other than these three give 0, and their press or release is still reported.
int16_t buttonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return kLeftButton;
        case Qt::RightButton:
            return kRightButton;
        case Qt::MiddleButton:
            return kMiddleButton;
        default:
            return 0;
    }
}

// Adds up the codes of the held buttons: left and middle together give 1 + 4 = 5.
int16_t buttonsCode(Qt::MouseButtons buttons) {
    int16_t code = 0;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (buttons & button)
            code = static_cast<int16_t>(code + buttonCode(button));
    return code;
}

int16_t shiftCode(Qt::KeyboardModifiers modifiers) {
    int16_t code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

}  // namespace

CanvasWidget::CanvasWidget(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorder);
    // Qt then leaves the background unfilled, so paintEvent has to cover the canvas and the border
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setUp(kWhite, kFillTransparent, kBlack);
}

void CanvasWidget::setUp(Rgb background, int16_t fillStyle, Rgb fillColor) {
    image_ = QImage();  // it shows the pixels of the canvas being replaced
    canvas_ = std::make_unique<PixelCanvas>(background, fillStyle, fillColor, devicePixelRatioF());
    syncImage();
    band_.reset();
    update();
}

QRect CanvasWidget::widgetRect(const PixelRect& rect) const {
    // Unit kMin lands on the first pixel inside the border. Both corners are inclusive, so a
    // rectangle of one unit gives one logical pixel.
    const QPoint origin = contentsRect().topLeft() - QPoint(PixelCanvas::kMin, PixelCanvas::kMin);
    return QRect(QPoint(rect.left, rect.top) + origin, QPoint(rect.right, rect.bottom) + origin);
}

// A segment may run in any direction: from (10, 5) to (3, 8) it gives left 3, top 5, right 10,
// bottom 8.
QRect CanvasWidget::bandRect(const Segment& band) const {
    return widgetRect({std::min(band.x1, band.x2), std::min(band.y1, band.y2), std::max(band.x1, band.x2),
                       std::max(band.y1, band.y2)});
}

void CanvasWidget::syncImage() {
    if (image_.isNull() || shownGeneration_ != canvas_->bufferGeneration()) {
        image_ = QImage(canvas_->deviceSize(), canvas_->deviceSize(), QImage::Format_RGB32);
        image_.setDevicePixelRatio(canvas_->scale());
        shownGeneration_ = canvas_->bufferGeneration();
        // The new image holds undefined pixels, so the whole canvas is due for conversion.
        unconverted_ = {PixelCanvas::kMin, PixelCanvas::kMin, PixelCanvas::kMax, PixelCanvas::kMax};
        update();
    }
}

// The device pixels of the units in `units`, from palette index to colour.
void CanvasWidget::convert(const PixelRect& units) {
    if (units.empty())
        return;
    // Units are centred on whole numbers, so unit 7 spans 6.5 to 7.5; the half added on each side
    // takes in its full width.
    canvas_->copyColours(static_cast<int>(canvas_->deviceIndex(units.left - 0.5)),
                         static_cast<int>(canvas_->deviceIndex(units.top - 0.5)),
                         static_cast<int>(canvas_->deviceIndex(units.right + 0.5)),
                         static_cast<int>(canvas_->deviceIndex(units.bottom + 0.5)), image_.bits(),
                         static_cast<size_t>(image_.bytesPerLine()));
}

// Where the painter paints straight into an image whose device pixels are
// the canvas's, 1:1 and on whole pixels (the window's backing store), the
// colours are written there: what drawImage would copy, without the copy.
bool CanvasWidget::showOnDevice(QPainter& painter) const {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    // Direct writes bypass the painter, so its opacity, composition mode and clip must be ones
    // that change nothing.
    if (!device || device->devType() != QInternal::Image || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.hasClipping())
        return false;
    // The engine paints into the image's data as it was when painting began;
    // an image shared since would move to new data at the first write.
    auto* backing = static_cast<QImage*>(device);
    if (!backing->isDetached())
        return false;
    const QImage::Format format = backing->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform transform = painter.deviceTransform();
    const double scale = canvas_->scale();
    if (transform.type() > QTransform::TxScale || transform.m11() != scale || transform.m22() != scale)
        return false;
    // A fractional scale can put the corner between pixels: 2 logical pixels at 1.25 make 2.5,
    // which fails, while at 1.5 they make 3.
    const QPointF corner = transform.map(QPointF(contentsRect().topLeft()));
    const double left = std::round(corner.x()), top = std::round(corner.y());
    if (left != corner.x() || top != corner.y() || left < 0 || top < 0)
        return false;
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty())
        return false;
    const int originX = static_cast<int>(left), originY = static_cast<int>(top);
    const int size = canvas_->deviceSize();
    const QRect shown = QRect(originX, originY, size, size) & backing->rect();
    const size_t rowBytes = static_cast<size_t>(backing->bytesPerLine());
    uint8_t* origin = backing->bits() + static_cast<size_t>(originY) * rowBytes + static_cast<size_t>(originX) * 4;
    // The system clip is in the image's pixels; subtracting the origin gives the canvas's. With
    // originX 3, pixel 10 is canvas column 7.
    for (const QRect& rect : clip) {
        const QRect part = rect & shown;
        if (!part.isEmpty())
            canvas_->copyColours(part.left() - originX, part.top() - originY, part.right() - originX,
                                 part.bottom() - originY, origin, rowBytes);
    }
    return true;
}

void CanvasWidget::flush() {
    syncImage();
    const PixelRect dirty = canvas_->takeDirty();
    if (!dirty.empty()) {
        unconverted_.unite(dirty);
        update(widgetRect(dirty));
    }
}

void CanvasWidget::setRubberBand(std::optional<Segment> band) {
    // The old band's area is repainted as well, which erases it; passing no value just removes the
    // band.
    if (band_)
        update(bandRect(*band_));
    band_ = band;
    if (band_)
        update(bandRect(*band_));
}

QPointF CanvasWidget::toCanvasUnits(const QPointF& widgetPosition) const {
    return widgetPosition - QPointF(contentsRect().topLeft()) + QPointF(PixelCanvas::kMin, PixelCanvas::kMin);
}

void CanvasWidget::paintEvent(QPaintEvent* event) {
    // On a screen with another ratio the picture is shown scaled until the
    // next drawing, which is rasterised at the new ratio.
    if (devicePixelRatioF() != canvas_->scale())
        canvas_->useScaleFrom(devicePixelRatioF());
    syncImage();
    // Drawing that was not flushed yet is shown too, and repainted whole.
    const PixelRect drawn = canvas_->takeDirty();
    if (!drawn.empty()) {
        unconverted_.unite(drawn);
        update(widgetRect(drawn));
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QRect target = event->rect() & area;
    // unconverted_ is emptied only on this path. After direct writes it keeps its units, so image_
    // catches up if a later repaint needs it.
    if (!target.isEmpty() && !showOnDevice(painter)) {
        convert(unconverted_);
        unconverted_ = {};
        painter.setClipRect(target);
        painter.drawImage(area.topLeft(), image_);
    }
    if (band_ && !target.isEmpty()) {
        const double scale = canvas_->scale();
        const int size = canvas_->deviceSize();
        // At scale 2, device pixel (7, 3) is filled at (3.5, 1.5) from the canvas's corner, half a
        // logical pixel wide. Pixels beyond the canvas are skipped.
        const QSizeF devicePixel(1.0 / scale, 1.0 / scale);
        canvas_->forEachDeviceLinePixel(band_->x1, band_->y1, band_->x2, band_->y2, [&](long x, long y) {
            if (x >= 0 && y >= 0 && x < size && y < size)
                painter.fillRect(QRectF(QPointF(area.topLeft()) + QPointF(double(x), double(y)) / scale, devicePixel),
                                 Qt::black);
        });
    }
    // The border with the same painter: a second one costs as much as the
    // border. A repaint of what the canvas changed lies inside it.
    if (!area.contains(event->rect())) {
        // The clip set for the image would cut the border off.
        painter.setClipping(false);
        drawFrame(&painter);
    }
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    const QPointF p = toCanvasUnits(event->position());
    emit mouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), static_cast<float>(p.x()),
                   static_cast<float>(p.y()));
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    // For a move Qt's button() is empty, so the held buttons are sent. During a drag positions can
    // lie beyond kMin and kMax.
    const QPointF p = toCanvasUnits(event->position());
    emit mouseMove(buttonsCode(event->buttons()), shiftCode(event->modifiers()), static_cast<float>(p.x()),
                   static_cast<float>(p.y()));
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = toCanvasUnits(event->position());
    emit mouseUp(buttonCode(event->button()), shiftCode(event->modifiers()), static_cast<float>(p.x()),
                 static_cast<float>(p.y()));
}

}  // namespace kit
