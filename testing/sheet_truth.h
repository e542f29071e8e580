#pragma once

#include "testing/private_cups.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

namespace kit::testing {

// A record read back as a tool reads it: the table `<name>.csv` and the
// description `<name>.json` beside it.
struct RecordRow {
    int index = 0;
    double x = 0, y = 0, angle = 0, width = 0, height = 0;
    QString placement;  // whole, cut or off
    bool whole = false;
};
struct RecordFile {
    std::vector<RecordRow> rows;
    QJsonObject json;
    int copies = -1, whole = -1, cut = -1, off = -1;  // as the description counts them
    QString error;                                    // empty when the files read as a record
    QString statusAfterPress;                         // the window's status line before the save

    QJsonObject object(const QString& key) const { return json.value(key).toObject(); }
};

inline RecordFile readRecord(const QString& csvName) {
    RecordFile record;
    QFile file(csvName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        record.error = "cannot open " + csvName;
        return record;
    }
    bool columns = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (!columns) {
            columns = true;
            if (line != "index,x_mm,y_mm,angle_deg,width_mm,height_mm,placement")
                record.error = "columns: " + line;
            continue;
        }
        const QStringList fields = line.split(',');
        bool ok = fields.size() == 7;
        RecordRow row;
        if (ok) {
            double* numbers[] = {&row.x, &row.y, &row.angle, &row.width, &row.height};
            row.index = fields[0].toInt(&ok);
            for (int i = 0; i < 5 && ok; ++i)
                *numbers[i] = fields[i + 1].toDouble(&ok);  // QString reads a point whatever the locale
            row.placement = fields[6];
            ok = ok && (fields[6] == "whole" || fields[6] == "cut" || fields[6] == "off");
            row.whole = fields[6] == "whole";
        }
        if (!ok) {
            record.error = "row: " + line;
            return record;
        }
        record.rows.push_back(row);
    }
    QString jsonName = csvName;
    jsonName.chop(4);
    QFile description(jsonName + ".json");
    if (!description.open(QIODevice::ReadOnly)) {
        record.error = "cannot open " + description.fileName();
        return record;
    }
    QJsonParseError parsed{};
    record.json = QJsonDocument::fromJson(description.readAll(), &parsed).object();
    if (parsed.error != QJsonParseError::NoError) {
        record.error = "the description does not read as JSON: " + parsed.errorString();
        return record;
    }
    const QJsonObject counts = record.object("copies");
    record.copies = counts.value("on_paper").toInt(-1);
    record.whole = counts.value("whole").toInt(-1);
    record.cut = counts.value("cut").toInt(-1);
    record.off = counts.value("off").toInt(-1);
    if (record.copies < 0 || counts.value("rows").toInt(-1) != int(record.rows.size()))
        record.error = "the description's counts do not fit the table";
    return record;
}

// The row of the copy whose centre lies nearest (x, y) mm, and how far.
inline size_t nearestRow(const RecordFile& record, double x, double y, double& distance) {
    size_t nearest = 0;
    distance = 1e9;
    for (size_t i = 0; i < record.rows.size(); ++i)
        if (const double d = std::hypot(record.rows[i].x - x, record.rows[i].y - y); d < distance)
            distance = d, nearest = i;
    return nearest;
}

// A dark region of a page: its size in pixels, its centroid and its bounds.
struct DarkRegion {
    long pixels = 0;
    double sumX = 0, sumY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    // A pixel at x covers x to x + 1, so its middle is x + 0.5: pixels 3, 4 and 5 sum to 12, and
    // 12 / 3 + 0.5 = 4.5. Needs at least one pixel.
    double centreX() const { return sumX / static_cast<double>(pixels) + 0.5; }
    double centreY() const { return sumY / static_cast<double>(pixels) + 0.5; }
};

// The 8-connected dark regions of a page.
inline std::vector<DarkRegion> darkRegionsOf(const GreyPage& page) {
    std::vector<DarkRegion> regions;
    std::vector<bool> seen(page.pixels.size());
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const auto at = static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x);
            if (seen[at] || !page.dark(x, y))
                continue;
            DarkRegion region{0, 0, 0, x, y, x, y};
            seen[at] = true;
            stack.push_back({x, y});
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++region.pixels;
                region.sumX += px;
                region.sumY += py;
                region.left = std::min(region.left, px);
                region.right = std::max(region.right, px);
                region.top = std::min(region.top, py);
                region.bottom = std::max(region.bottom, py);
                for (int ny = py - 1; ny <= py + 1; ++ny)
                    for (int nx = px - 1; nx <= px + 1; ++nx) {
                        // Must come before the index is worked out: a negative coordinate would
                        // turn into a huge size_t.
                        if (nx < 0 || ny < 0 || nx >= page.width || ny >= page.height)
                            continue;
                        const auto next =
                            static_cast<size_t>(ny) * static_cast<size_t>(page.width) + static_cast<size_t>(nx);
                        if (!seen[next] && page.dark(nx, ny)) {
                            // Marked when pushed, not when popped, so a pixel with several dark
                            // neighbours goes on the stack only once.
                            seen[next] = true;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            regions.push_back(region);
        }
    return regions;
}

// Runs `action` and answers the dialogs it opens, one step per dialog, in order.
inline QStringList withDialogs(const std::vector<std::function<QString(QWidget*)>>& steps,
                               const std::function<void()>& action) {
    QStringList problems;
    size_t next = 0;
    QWidget* answered = nullptr;
    QTimer timer;
    timer.setInterval(20);
    // The action blocks in a dialog's own event loop, and the timer goes on firing there; that is
    // where the steps run.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered)
            return;
        // Set before the step runs, so a dialog still open at the next tick is not answered a
        // second time.
        answered = modal;
        const QString problem = next < steps.size() ? steps[next++](modal) : "an unexpected dialog";
        if (!problem.isEmpty()) {
            problems << problem + " (" + modal->windowTitle() + ")";
            // Closes a dialog that was not dealt with, so that the action can go on.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    timer.start();
    action();
    timer.stop();
    if (next < steps.size())
        problems << QString("%1 of %2 dialogs shown").arg(next).arg(steps.size());
    return problems;
}

// The step copies name but keeps only the caption pointer, which must stay valid until the dialog
// has been answered.
inline std::function<QString(QWidget*)> chooseFile(const QString& name, QString* caption = nullptr) {
    return [name, caption](QWidget* modal) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return "no file dialog";
        if (caption)
            *caption = dialog->windowTitle();
        // Typed into its name box, as a user does; a whole path takes the dialog there.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!edit)
            return "no name box in the file dialog";
        edit->setText(name);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        return {};
    };
}

inline std::function<QString(QWidget*)> answer(QMessageBox::StandardButton button, QString* question = nullptr) {
    return [button, question](QWidget* modal) -> QString {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || !box->button(button))
            return "no question";
        if (question)
            *question = box->text();
        box->button(button)->click();
        return {};
    };
}

// Keys pressed in the window, which is the active one again once a dialog has closed.
inline void keys(QWidget& form, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        qWarning("the window is not active");
    // Sent to the native window rather than to a widget, so Qt passes it to whatever has the
    // focus. It is sent even after the warning above.
    QTest::keyClick(form.windowHandle(), key, modifiers);
}

// A press of the window (Ctrl+P, or `press`) printed on `queue`, and the
// printed sheet then saved (Ctrl+Shift+S) as `pdf`, read back; its error
// says what went wrong on the way.
inline RecordFile pressAndSavePrinted(QWidget& form, PrivateCups& cups, const QString& queue, const QString& pdf,
                                      const std::function<void()>& press = {}) {
    reportedErrors().clear();
    cups.removeOutput(queue);
    if (press)
        press();
    else
        keys(form, Qt::Key_P, Qt::ControlModifier);
    RecordFile failed;
    if (!reportedErrors().isEmpty())
        failed.error = "the press: " + reportedErrors().join("; ");
    else if (!cups.waitForOutput(queue))
        failed.error = "nothing was printed on " + queue;
    if (!failed.error.isEmpty())
        return failed;
    // What the save did takes the status line's second line.
    const QString afterPress = control<QLabel>(form, "statusText")->text();
    const QStringList problems =
        withDialogs({chooseFile(pdf)}, [&] { keys(form, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier); });
    if (!problems.isEmpty() || !reportedErrors().isEmpty()) {
        failed.error = "saving the printed sheet: " + (problems + reportedErrors()).join("; ");
        return failed;
    }
    QString csv = pdf;
    csv.chop(4);
    RecordFile record = readRecord(csv + ".csv");
    record.statusAfterPress = afterPress;
    return record;
}

// The copies that the print button's tooltip says the next press puts on the
// paper ("; 194 copies, 170 whole"), or -1 where it names none.
struct CopiesSaid {
    int copies = -1, whole = -1;
};
inline CopiesSaid copiesSaidIn(const QString& text) {
    const auto found = QRegularExpression("; (\\d+) cop(?:y|ies), (\\d+) whole(?:;|$)").match(text);
    return found.hasMatch() ? CopiesSaid{found.captured(1).toInt(), found.captured(2).toInt()} : CopiesSaid{};
}

// The tooltip and the status line count the copies of the next press before
// it, as the record of that press counts them, on `queue`'s `paper`: after
// `previewPasses`, which take values of the program's sequence, and after a
// saved sheet, which takes the next ones. Counting leaves the window as
// those left it (`windowState` says what of it a page pass sets), and
// the setting has copies off the paper and cut, so that counting the
// lattice's nodes, or every copy on the paper as whole, would not do.
inline void checkCountedPresses(QWidget& form, PrivateCups& cups, const QString& queue, const QString& paper,
                                const QTemporaryDir& folder, const std::function<void()>& previewPasses,
                                const std::function<QString()>& windowState) {
    for (const QString round : {"previews", "saved"}) {
        const QString before = windowState();
        if (round == "previews") {
            previewPasses();
        } else {
            const QStringList problems = withDialogs({chooseFile(folder.filePath("saved-before-the-press.pdf"))},
                                                     [&] { keys(form, Qt::Key_S, Qt::ControlModifier); });
            QVERIFY2(problems.isEmpty() && reportedErrors().isEmpty(),
                     qPrintable((problems + reportedErrors()).join("; ")));
        }
        const QString moved = windowState();
        QVERIFY2(moved != before, qPrintable(round + ": the sequence did not move: " + before));
        // The status line counts them once the controls rest, unasked.
        QCoreApplication::processEvents();
        const QString meanwhile = statusText(form).section('\n', 0, 0);
        const auto nextPress = [&] { return copiesSaidIn(statusText(form).section('\n', 0, 0)).copies; };
        QTRY_VERIFY2(nextPress() >= 0, qPrintable(round + ": " + statusText(form)));

        const QString tip = tooltipOf(form, "Command4");
        QCOMPARE(windowState(), moved);
        const CopiesSaid said = copiesSaidIn(tip);
        QVERIFY2(said.copies > 0, qPrintable(round + ": " + tip));
        QCOMPARE(statusText(form).section('\n', 0, 0), "Next press prints: " + tip);
        // Never the count of a sheet that the next press no longer prints.
        QVERIFY2(meanwhile == "Next press prints: " + tip || meanwhile.endsWith("; counting the copies ..."),
                 qPrintable(round + ": " + meanwhile));

        const RecordFile record = pressAndSavePrinted(form, cups, queue, folder.filePath("counted-" + round + ".pdf"));
        QVERIFY2(record.error.isEmpty(), qPrintable(round + ": " + record.error));
        QVERIFY2(record.off > 0 && record.cut > 0,
                 qPrintable(QString("%1: %2 off and %3 cut").arg(round).arg(record.off).arg(record.cut)));
        QCOMPARE(said.copies, record.copies);
        QCOMPARE(said.whole, record.whole);
        const QString lastPress = record.statusAfterPress.section('\n', 1);
        QVERIFY2(lastPress.contains(QString(": %1 copies on %2; %3 whole; seed %4.")
                                        .arg(record.copies)
                                        .arg(paper)
                                        .arg(record.whole)
                                        .arg(record.json.value("seed").toInteger(-1))),
                 qPrintable(lastPress));
    }
}

// What of a window a page pass sets: the lattice's nodes, the orientation
// where copies turn, and the place of the program's sequence.
template <class Form>
QString pagePassStateOf(const Form& form) {
    const auto& state = form.state();
    const auto& nodes = state.lattice.nodes;
    QString turned;
    if constexpr (requires { state.orientation; })
        turned = QString(", angle %1").arg(state.orientation.angle);
    return QString("nodes %1 %2 at %3 %4%5, sequence at %6")
        .arg(nodes.gridX)
        .arg(nodes.gridY)
        .arg(nodes.cellX)
        .arg(nodes.cellY)
        .arg(turned)
        .arg(state.random.position());
}

// checkCountedPresses on a window of the sheet-file tests (queue "Small",
// Statement paper) at pitch 1000 units and offsets within 250, which take
// copies of the first column and row wholly off the printable area and cut
// others; the preview passes move the offsets' sliders, unless others are given.
template <class Form>
void checkTheNextPressIsCounted(Form& form, PrivateCups& cups, const QTemporaryDir& folder,
                                const std::function<void()>& previewPasses = {}) {
    slide(form, "HScroll7", 100);
    slide(form, "HScroll8", 100);
    slide(form, "HScroll9", 25);
    slide(form, "HScroll10", 25);
    const std::function<void()> offsetsMoved = [&] {
        slide(form, "HScroll9", 24);
        slide(form, "HScroll10", 24);
    };
    checkCountedPresses(form, cups, "Small", "Statement", folder, previewPasses ? previewPasses : offsetsMoved,
                        [&] { return pagePassStateOf(form); });
}

}  // namespace kit::testing
