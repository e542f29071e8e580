/*
 * Tests the Qt side of the kit where it meets the system: the decimal separator taken from the
 * locale, exceptions thrown inside event code, and mouse positions turned into canvas units. The
 * program plays two roles, chosen in main by an environment variable. Normally it runs the tests;
 * started again by the separator test with that variable set, it prints one separator and exits.
 */
#include "kit/core/errors.h"
#include "kit/core/numbers.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/decimal_separator.h"
#include "kit/qt/event_boundary.h"

#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <stdexcept>

class KitQtEdges : public QObject {
    Q_OBJECT

private slots:
    void decimalSeparatorFollowsTheSystemLocale() {
        struct Case {
            const char *all, *numeric, *lang, *separator;
        };
        // LC_ALL wins over LC_NUMERIC, which wins over LANG: the last case has two German settings
        // and still expects a point, because LC_ALL is en_US.
        for (Case c : {Case{"de_DE.UTF-8", "", "", ","},
                       {"en_US.UTF-8", "", "", "."},
                       {"", "de_DE.UTF-8", "en_US.UTF-8", ","},
                       {"", "", "de_DE.UTF-8", ","},
                       {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "."}}) {
            QProcess probe;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (auto [name, value] : {std::pair{"LC_ALL", c.all}, {"LC_NUMERIC", c.numeric}, {"LANG", c.lang}}) {
                // An empty entry removes the variable, so that a value inherited from the tester's
                // own session, above all LC_ALL, cannot decide the case.
                if (*value)
                    environment.insert(name, value);
                else
                    environment.remove(name);
            }
            environment.insert("KIT_PRINT_SEPARATOR", "1");
            probe.setProcessEnvironment(environment);
            probe.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(probe.waitForFinished(30000));
            QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QString(c.separator));
        }
    }

    void boundaryReportsErrorsAndGoesOn() {
        QStringList reported;
        kit::EventBoundary::setPresenter(
            [&](QWidget*, const QString&, const QString& message) { reported << message; });
        QWidget window;
        kit::CanvasWidget canvasWidget(&window);
        kit::EventBoundary boundary(&window, QStringLiteral("Test"), {&canvasWidget});
        int state = 0;
        // run gives false when the body throws, yet what the body did before the throw stays:
        // state is 1 and the circle is drawn.
        QVERIFY(!boundary.run([&] {
            state = 1;
            canvasWidget.canvas().Circle(0, 0, 10);
            throw kit::OverflowError();
        }));
        QCOMPARE(state, 1);
        QVERIFY(reported.value(0).startsWith("Overflow"));
        QVERIFY(canvasWidget.canvas().takeDirty().empty());  // flushed: what was drawn stays and is shown
        QCOMPARE(canvasWidget.canvas().pixel(10, 0), kit::kBlack);
        QVERIFY(!boundary.run([] { throw std::out_of_range("index"); }));
        QVERIFY(reported.value(1).contains("index"));
        QVERIFY(boundary.run([&] { state = 2; }));
        QCOMPARE(reported.size(), 2);
        QCOMPARE(state, 2);
        // The presenter holds a reference to the local list, so it is cleared before the list goes
        // out of scope.
        kit::EventBoundary::setPresenter({});
    }

    void canvasDeliversButtonCodesAndCanvasUnits() {
        kit::CanvasWidget canvasWidget;
        canvasWidget.resize(465, 465);
        QCOMPARE(canvasWidget.contentsRect(), QRect(2, 2, 461, 461));
        QSignalSpy down(&canvasWidget, &kit::CanvasWidget::mouseDown);
        QSignalSpy move(&canvasWidget, &kit::CanvasWidget::mouseMove);
        QSignalSpy up(&canvasWidget, &kit::CanvasWidget::mouseUp);
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, at, canvasWidget.mapToGlobal(at), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&canvasWidget, &event);
        };
        send(QEvent::MouseButtonPress, {2, 2}, Qt::RightButton, Qt::RightButton);
        // Inside the 2 pixel frame the centre lies at 2 + 230 = 232, so x 234.5 gives 2.5 and y
        // 900 gives 668, not clamped to the widget. A move reports the held buttons added up, left
        // 1 + middle 4 = 5.
        send(QEvent::MouseMove, {234.5, 900}, Qt::NoButton, Qt::LeftButton | Qt::MiddleButton);
        // A release reports the button let go, middle 4, and not the left one still held.
        send(QEvent::MouseButtonRelease, {-50, 232}, Qt::MiddleButton, Qt::LeftButton);
        QCOMPARE(down.at(0).at(0).value<int16_t>(), int16_t(2));
        QCOMPARE(down.at(0).at(2).toFloat(), -230.0f);
        QCOMPARE(down.at(0).at(3).toFloat(), -230.0f);
        QCOMPARE(move.at(0).at(0).value<int16_t>(), int16_t(5));
        QCOMPARE(move.at(0).at(2).toFloat(), 2.5f);
        QCOMPARE(move.at(0).at(3).toFloat(), 668.0f);
        QCOMPARE(up.at(0).at(0).value<int16_t>(), int16_t(4));
        QCOMPARE(up.at(0).at(2).toFloat(), -282.0f);
    }
};

int main(int argc, char* argv[]) {
    // Comes before the tests are set up, since a child that ran them would start children of its
    // own.
    if (qEnvironmentVariableIsSet("KIT_PRINT_SEPARATOR")) {
        QCoreApplication app(argc, argv);
        kit::useSystemDecimalSeparator();
        std::printf("%s\n", kit::decimalSeparator().c_str());
        return 0;
    }
    QApplication app(argc, argv);
    KitQtEdges tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "qt_edges_test.moc"
