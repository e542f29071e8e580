#pragma once

// Checks of what a window gives every user around its fixed layout: names
// for screen readers, its own colours under a dark theme, a layout that
// scrolls on a small screen, read-only read-outs that no caption covers, the
// status line and the cursor over the canvases. Each works through the shown
// window: Qt's accessibility interface, key presses, the rendered pixels.

#include "testing/window_helpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

#include <cmath>
#include <vector>

namespace kit::testing {

struct AccessibleName {
    const char* control;
    const char* name;
};

inline QAccessibleInterface* accessibleOf(QWidget& control) { return QAccessible::queryAccessibleInterface(&control); }

// The first node of the window's accessibility tree with the role.
inline QAccessibleInterface* findByRole(QAccessibleInterface* node, QAccessible::Role role, int depth = 0) {
    if (!node || depth > 12)
        return nullptr;
    if (node->role() == role)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = findByRole(node->child(i), role, depth + 1))
            return found;
    return nullptr;
}

// What the status line says to a screen reader: the texts under the
// window's status bar, without its menu button.
inline QString statusForScreenReaders(QWidget& window) {
    QAccessibleInterface* bar = findByRole(accessibleOf(window), QAccessible::StatusBar);
    if (!bar)
        return {};
    QString said;
    for (int i = 0; i < bar->childCount(); ++i)
        if (!qobject_cast<QAbstractButton*>(bar->child(i)->object()))
            said += bar->child(i)->text(QAccessible::Name);
    return said;
}

inline QString statusText(QWidget& window) { return control<QLabel>(window, "statusText")->text(); }

// Every slider, read-out, canvas and button has a name and a description;
// the named ones, and the lattice side that all windows share, have the names given; no two buttons share a name; the
// print button's description and the status line say what the next press prints.
inline void checkAccessibleNames(QWidget& window, const std::vector<AccessibleName>& expected) {
    activate(window);
    std::vector<AccessibleName> rows{{"Picture2", "lattice preview"},
                                     {"Command2", "start lattice"},
                                     {"HScroll7", "dx"},
                                     {"Text7", "dx"},
                                     {"HScroll8", "dy"},
                                     {"Command4", "print out"}};
    rows.insert(rows.end(), expected.begin(), expected.end());
    for (const AccessibleName& row : rows) {
        QAccessibleInterface* node = accessibleOf(*control<QWidget>(window, row.control));
        QVERIFY(node);
        QCOMPARE(node->text(QAccessible::Name), QString(row.name));
    }
    QStringList unnamed, buttonNames;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const bool counted = qobject_cast<QScrollBar*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<CanvasWidget*>(widget) || qobject_cast<QPushButton*>(widget);
        if (!counted || widget->objectName().startsWith("qt_") || !widget->parentWidget() ||
            widget->parentWidget()->inherits("QAbstractScrollArea") ||
            widget->parentWidget()->objectName() == "qt_scrollarea_hcontainer" ||
            widget->parentWidget()->objectName() == "qt_scrollarea_vcontainer")
            continue;
        QAccessibleInterface* node = accessibleOf(*widget);
        const QString name = node->text(QAccessible::Name);
        if (name.trimmed().isEmpty() || name != name.trimmed() || node->text(QAccessible::Description).isEmpty())
            unnamed << widget->objectName();
        if (qobject_cast<QPushButton*>(widget))
            buttonNames << name;
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable("without a clean name or description: " + unnamed.join(", ")));
    QCOMPARE(QSet<QString>(buttonNames.begin(), buttonNames.end()).size(), buttonNames.size());

    const QString status = statusForScreenReaders(window);
    QVERIFY2(status.startsWith("Next press prints: "), qPrintable(status));
    const QString next = status.section('\n', 0, 0).mid(QString("Next press prints: ").size());
    QVERIFY2(accessibleOf(*control<QWidget>(window, "Command4"))->text(QAccessible::Description).endsWith(next),
             qPrintable(next));
}

// WCAG's contrast ratio of two colours.
inline double contrast(QRgb a, QRgb b) {
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme's palette: light text on dark grounds.
inline QPalette darkDesktopPalette() {
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(240, 240, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    return dark;
}

// Under a dark desktop palette, set before the window is made and changed
// again while it shows, every shown caption and read-out keeps dark text on a
// light ground in the rendered window (its darkest pixel against its most
// common one).
inline void checkOwnColoursUnderADarkTheme(const std::function<std::unique_ptr<QWidget>()>& make) {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkDesktopPalette());
    std::unique_ptr<QWidget> window = make();
    activate(*window);
    QPalette darker = darkDesktopPalette();
    darker.setColor(QPalette::Window, QColor(20, 20, 20));
    QApplication::setPalette(darker);
    QApplication::processEvents();
    QWidget* page = control<QWidget>(*window, "layout");
    const QImage shot = page->grab().toImage();
    QStringList faint;
    for (QWidget* label : window->findChildren<QWidget*>()) {
        const auto* caption = qobject_cast<QLabel*>(label);
        const auto* readout = qobject_cast<QLineEdit*>(label);
        const QString text = caption ? caption->text() : readout ? readout->text() : QString();
        if (!label->isVisibleTo(window.get()) || text.trimmed().isEmpty() || !page->isAncestorOf(label))
            continue;
        const QRect place(label->mapTo(page, QPoint(0, 0)), label->size());
        std::map<QRgb, int> counts;
        QRgb darkest = qRgb(255, 255, 255);
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                const QRgb pixel = shot.pixel(x, y) & 0xffffff;
                ++counts[pixel];
                if (qGray(pixel) < qGray(darkest))
                    darkest = pixel;
            }
        const QRgb ground =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        if (qGray(ground) < 160 || contrast(darkest, ground) < 7)
            faint << QString("%1 (%2 on %3)").arg(label->objectName()).arg(darkest, 6, 16).arg(ground, 6, 16);
    }
    QApplication::setPalette(before);
    QVERIFY2(faint.isEmpty(), qPrintable("faint under a dark theme: " + faint.join(", ")));
}

// Every read-out is read-only, reached by Tab, selectable; typing, Space and
// Backspace leave it as it is; no caption covers any part of a shown read-out,
// whose text fits it.
inline void checkReadouts(QWidget& window, const char* typedInto) {
    activate(window);
    auto* box = control<QLineEdit>(window, typedInto);
    QWidget* reached = nullptr;
    for (int presses = 0; presses < 100 && reached != box; ++presses) {
        press(window, Qt::Key_Tab);
        reached = QApplication::focusWidget();
    }
    QCOMPARE(reached, box);
    const QString shown = box->text();
    for (Qt::Key key : {Qt::Key_1, Qt::Key_0, Qt::Key_0})
        press(window, key);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Delete})
        press(window, key);
    QCOMPARE(box->text(), shown);
    QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box->selectedText(), shown);

    QWidget* page = control<QWidget>(window, "layout");
    QStringList covered;
    for (QLineEdit* readout : window.findChildren<QLineEdit*>()) {
        QVERIFY2(readout->isReadOnly(), qPrintable(readout->objectName()));
        if (!readout->isVisibleTo(&window))
            continue;
        const QRect text = readout->contentsRect().adjusted(2, 2, -2, -2);
        for (int x = text.left(); x <= text.right(); x += 3) {
            QWidget* top = page->childAt(readout->mapTo(page, QPoint(x, text.center().y())));
            if (top != readout && !readout->isAncestorOf(top)) {
                covered << readout->objectName() + " by " + (top ? top->objectName() : "nothing");
                break;
            }
        }
        if (readout->fontMetrics().horizontalAdvance(readout->text()) > text.width())
            covered << readout->objectName() + " cut off";
    }
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(", ")));
}

// The canvas where a drag measures shows a crosshair, the others and the
// buttons the arrow.
inline void checkCursors(QWidget& window, bool designerMeasures) {
    QCOMPARE(control<QWidget>(window, "Picture1")->cursor().shape(),
             designerMeasures ? Qt::CrossCursor : Qt::ArrowCursor);
    QCOMPARE(control<QWidget>(window, "Picture2")->cursor().shape(), Qt::ArrowCursor);
    for (const char* button : {"Command1", "Command2", "Command4"})
        QCOMPARE(control<QWidget>(window, button)->cursor().shape(), Qt::ArrowCursor);
}

// The page read-out and the status line say that there is no printer and how
// to set one up.
inline void checkNoPrinterShown(QWidget& window, const char* pageReadout) {
    auto* readout = control<QLineEdit>(window, pageReadout);
    QVERIFY2(readout->text() == "no service" || readout->text() == "no printer", qPrintable(readout->text()));
    for (const QString& said : {readout->toolTip(), readout->accessibleDescription(), statusText(window)})
        QVERIFY2(said.contains("printer settings") && said.contains("lpoptions -d NAME"), qPrintable(said));
}

// On the screen the test runs on, smaller than the layout: the window fits
// the screen's free area, its layout scrolls whole, Tab brings each control
// into view, the status line shows, and a window made smaller still reaches
// every part of the layout.
inline void checkFitsASmallScreen(QWidget& window, QSize expectedRoom) {
    activate(window);
    const QRect room = window.screen()->availableGeometry();
    QCOMPARE(room.size(), expectedRoom);
    QVERIFY2(room.contains(window.frameGeometry()),
             qPrintable(QString("%1x%2").arg(window.width()).arg(window.height())));
    auto* area = control<QScrollArea>(window, "scrollArea");
    QWidget* page = control<QWidget>(window, "layout");
    QCOMPARE(page->size(), QSize(998, 733));
    auto reachesAll = [&] {
        QApplication::processEvents();
        const QSize view = area->viewport()->size();
        QCOMPARE(area->horizontalScrollBar()->maximum(), std::max(0, page->width() - view.width()));
        QCOMPARE(area->verticalScrollBar()->maximum(), std::max(0, page->height() - view.height()));
    };
    reachesAll();
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    QStringList outOfView;
    QSet<QWidget*> seen;
    for (int presses = 0; presses < 60; ++presses) {
        press(window, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !page->isAncestorOf(focused) || seen.contains(focused))
            continue;
        seen << focused;
        const QRect place(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
        if (!area->viewport()->rect().intersects(place))
            outOfView << focused->objectName();
    }
    QVERIFY(seen.contains(control<QWidget>(window, "Command4")));
    QVERIFY2(outOfView.isEmpty(), qPrintable("not scrolled into view: " + outOfView.join(", ")));
    auto* status = control<QWidget>(window, "statusLine");
    QVERIFY(status->isVisible());
    QVERIFY(window.rect().contains(QRect(status->mapTo(&window, QPoint(0, 0)), status->size())));
    window.resize(520, 360);
    reachesAll();
}

// On the screen the test runs on: a screen smaller than the layout as above
// (the offscreen platform's own screen is 800 x 600), a larger one shows the
// whole layout without scroll bars. A row on a screen of its own names the
// free area it expects in SHEET_EXPECTED_ROOM ("1280x720").
inline void checkFitsTheScreen(QWidget& window) {
    activate(window);
    const QSize room = window.screen()->availableGeometry().size();
    const QStringList expected = qEnvironmentVariable("SHEET_EXPECTED_ROOM").split('x');
    if (expected.size() == 2)
        QCOMPARE(room, QSize(expected[0].toInt(), expected[1].toInt()));
    if (room.width() < window.maximumWidth() || room.height() < window.maximumHeight()) {
        checkFitsASmallScreen(window, room);
        return;
    }
    auto* area = control<QScrollArea>(window, "scrollArea");
    QCOMPARE(window.size(), window.maximumSize());
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(area->verticalScrollBar()->maximum(), 0);
}

}  // namespace kit::testing
