// The sliders' repaints against what a full paint shows, at device pixel
// ratios 1, 1.5 and 2: after every step, the window shows each pixel of the
// slider as it does once the whole slider is repainted, in Fusion, which repaints
// a step only in part, and in Windows, which repaints it whole.
#include "kit/qt/slider.h"

#include <qpa/qplatformbackingstore.h>
#include <QBackingStore>
#include <QFile>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Form {
    QString name;
    QSize size;
    int minimum = 0, maximum = 99, singleStep = 1, pageStep = 10;
};

// Every slider of the three windows, as their forms describe it.
std::vector<Form> formSliders() {
    std::vector<Form> found;
    for (const char* program : {"sacculo", "ovitra", "anulet"}) {
        QFile file(QStringLiteral(SHEET_SOURCE_DIR "/%1/form1.ui").arg(program));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no form for %s", program);
        QXmlStreamReader xml(&file);
        QString property;
        int depth = 0, sliderDepth = -1;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"widget") {
                if (depth-- == sliderDepth)
                    sliderDepth = -1;
                continue;
            }
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"widget") {
                ++depth;
                if (xml.attributes().value("class") == u"kit::Slider") {
                    found.emplace_back();
                    found.back().name = QStringLiteral("%1 %2").arg(program, xml.attributes().value("name"));
                    sliderDepth = depth;
                }
            } else if (xml.name() == u"property") {
                property = xml.attributes().value("name").toString();
            } else if (sliderDepth == depth) {
                Form& form = found.back();
                const QStringView tag = xml.name();
                if (tag == u"width" && property == "geometry")
                    form.size.setWidth(xml.readElementText().toInt());
                else if (tag == u"height" && property == "geometry")
                    form.size.setHeight(xml.readElementText().toInt());
                else if (tag == u"number") {
                    const int value = xml.readElementText().toInt();
                    if (property == "minimum")
                        form.minimum = value;
                    else if (property == "maximum")
                        form.maximum = value;
                    else if (property == "singleStep")
                        form.singleStep = value;
                    else if (property == "pageStep")
                        form.pageStep = value;
                }
            }
        }
    }
    return found;
}

// The paint events a widget receives.
class PaintRecord : public QObject {
public:
    explicit PaintRecord(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }

private:
    QWidget* widget_;
};

// A window with one slider of a form's look, in a style of its own.
struct Shown {
    QWidget window;
    kit::Slider* slider = new kit::Slider(&window);

    Shown(const Form& form, QStyle* style) {
        slider->setStyle(style);
        slider->setGeometry(QRect(QPoint(13, 7), form.size));
        slider->setRange(form.minimum, form.maximum);
        slider->setSingleStep(form.singleStep);
        slider->setPageStep(form.pageStep);
        window.resize(form.size + QSize(30, 20));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The first pixel where the window shows the slider otherwise than it
    // does once the whole slider is painted again, or an empty string.
    QString difference() {
        // Events first, then the repaint they asked for: a repeating press's
        // timer fires only while events are processed.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
        const QImage stepped = screen();
        slider->repaint();
        const QImage whole = screen();
        const qreal ratio = whole.devicePixelRatio();
        const QRect area = QRectF(QRectF(slider->geometry()).topLeft() * ratio, QSizeF(slider->size()) * ratio)
                               .toAlignedRect()
                               .adjusted(-1, -1, 1, 1);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (stepped.pixel(x, y) != whole.pixel(x, y))
                    return QStringLiteral("value %1: pixel %2,%3 shows %4 instead of %5")
                        .arg(slider->value())
                        .arg(x)
                        .arg(y)
                        .arg(stepped.pixel(x, y), 8, 16)
                        .arg(whole.pixel(x, y), 8, 16);
        return {};
    }
    QImage screen() const { return window.backingStore()->handle()->toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

class SliderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qInfo("screen's device pixel ratio %g", qApp->devicePixelRatio()); }

    // Every step up through the range and back by pages, jumps to both ends
    // and to the middle, with and without the focus frame.
    void stepsShowWhatAFullPaintShows() {
        const std::vector<Form> forms = formSliders();
        QCOMPARE(forms.size(), 23u);
        for (const char* styleName : {"fusion", "windows"}) {
            std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
            for (const Form& form : forms) {
                Shown shown(form, style.get());
                PaintRecord paints(shown.slider);
                for (bool focused : {false, true}) {
                    if (focused) {
                        shown.slider->setFocus();
                        QTRY_VERIFY(shown.slider->hasFocus());
                    }
                    const auto check = [&](const std::function<void()>& step) {
                        step();
                        const QString difference = shown.difference();
                        QVERIFY2(difference.isEmpty(),
                                 qPrintable(QStringLiteral("%1 (%2%3): %4")
                                                .arg(form.name, styleName, focused ? ", focused" : "", difference)));
                    };
                    shown.slider->setValue(form.minimum);
                    check([] {});
                    // At most 400 single steps: the longest ranges go in tens, so that every end is reached.
                    const int steps = (form.maximum - form.minimum) / form.singleStep;
                    const int stride = std::max(1, steps / 400);
                    while (shown.slider->value() < form.maximum && !QTest::currentTestFailed())
                        check([&] { shown.slider->setValue(shown.slider->value() + stride * form.singleStep); });
                    while (shown.slider->value() > form.minimum && !QTest::currentTestFailed())
                        check([&] { shown.slider->triggerAction(QAbstractSlider::SliderPageStepSub); });
                    for (int value : {form.maximum, form.minimum, (form.minimum + form.maximum) / 2, form.maximum})
                        check([&] { shown.slider->setValue(value); });
                    if (QTest::currentTestFailed())
                        return;
                }
                // The handle dragged with the mouse, shown pressed, along the bar and back.
                shown.slider->setValue(form.minimum);
                QStyleOptionSlider option;
                option.initFrom(shown.slider);
                option.orientation = Qt::Horizontal;
                option.minimum = form.minimum;
                option.maximum = form.maximum;
                option.sliderPosition = option.sliderValue = form.minimum;
                option.pageStep = form.pageStep;
                option.singleStep = form.singleStep;
                QPoint at =
                    shown.slider->style()
                        ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, shown.slider)
                        .center();
                QTest::mousePress(shown.slider, Qt::LeftButton, Qt::NoModifier, at);
                int farthest = form.minimum;
                for (int move = 0; move < 2 * form.size.width() / 7 && !QTest::currentTestFailed(); ++move) {
                    at.rx() += move < form.size.width() / 7 ? 7 : -7;
                    QTest::mouseMove(shown.slider, at);
                    farthest = std::max(farthest, shown.slider->value());
                    const QString difference = shown.difference();
                    QVERIFY2(difference.isEmpty(),
                             qPrintable(QStringLiteral("%1 (%2), dragged: %3").arg(form.name, styleName, difference)));
                }
                QTest::mouseRelease(shown.slider, Qt::LeftButton, Qt::NoModifier, at);
                QCOMPARE(shown.difference(), QString());
                QVERIFY2(farthest > form.minimum, qPrintable(form.name + " did not move when dragged"));

                // The trough pressed beyond the handle and held, its page steps
                // repeating until the handle reaches the pointer (in Fusion, whose
                // steps are repainted in part).
                const bool partial = QByteArray(styleName) == "fusion";
                shown.slider->setValue(form.minimum);
                const QPoint trough =
                    shown.slider->style()
                        ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, shown.slider)
                        .center();
                QTest::mousePress(shown.slider, Qt::LeftButton, Qt::NoModifier, trough);
                for (int wait = 0; partial && wait < 7 && !QTest::currentTestFailed(); ++wait) {
                    QTest::qWait(100);
                    const QString difference = shown.difference();
                    QVERIFY2(
                        difference.isEmpty(),
                        qPrintable(QStringLiteral("%1 (%2), trough held: %3").arg(form.name, styleName, difference)));
                }
                QTest::mouseRelease(shown.slider, Qt::LeftButton, Qt::NoModifier, trough);
                QCOMPARE(shown.difference(), QString());
                QVERIFY2(!partial || shown.slider->value() > form.minimum + form.pageStep,
                         qPrintable(form.name + " did not repeat its page step while the trough was held"));

                // A step just after its range, its page step or its size changed.
                const std::vector<std::pair<const char*, std::function<void()>>> changes{
                    {"range", [&] { shown.slider->setMaximum(form.maximum + (form.maximum - form.minimum)); }},
                    {"page step", [&] { shown.slider->setPageStep(form.pageStep * 3); }},
                    {"size", [&] { shown.slider->resize(form.size.width() - 23, form.size.height()); }},
                };
                for (const auto& [what, change] : changes) {
                    shown.slider->setValue(form.minimum + form.singleStep);
                    QCOMPARE(shown.difference(), QString());
                    change();
                    shown.slider->setValue(shown.slider->value() + form.singleStep);
                    const QString difference = shown.difference();
                    QVERIFY2(
                        difference.isEmpty(),
                        qPrintable(
                            QStringLiteral("%1 (%2), %3 changed: %4").arg(form.name, styleName, what, difference)));
                }

                // In Fusion, a step within the range repainted less than the whole slider.
                if (QByteArray(styleName) != "fusion")
                    continue;
                const bool partly = std::any_of(paints.rects.begin(), paints.rects.end(), [&](const QRect& rect) {
                    return rect.width() < shown.slider->width();
                });
                QVERIFY2(
                    partly,
                    qPrintable(QStringLiteral("%1 (%2): every step repainted it whole").arg(form.name, styleName)));
            }
        }
    }
};

QTEST_MAIN(SliderTest)
#include "slider_test.moc"
