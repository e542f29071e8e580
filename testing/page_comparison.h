#pragma once

#include "kit/qt/pdf_page.h"
#include "testing/private_cups.h"
#include "testing/qt_reference_page.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace kit::testing {

// The A4 paper of the generic PDF queue: 210 x 297 mm, margins 18 and 36 points.
inline DefaultPaper genericA4() {
    DefaultPaper paper;
    paper.destination = "Sheet";
    paper.media = "iso_a4_210x297mm";
    paper.paperName = "A4";
    paper.widthTwips = 11906;
    paper.heightTwips = 16838;
    paper.sizePoints = QSizeF(595.2756, 841.8898);
    paper.marginsPoints = QMarginsF(18, 36, 18, 36);
    return paper;
}

// Pixels where two renderings of a page disagree other than along an edge:
// dark in one and light in the other, with no pixel of the other rendering
// within one pixel that has the first one's shade; only inside `area`.
inline int disagreements(const GreyPage& a, const GreyPage& b, const QRect& area) {
    if (qAbs(a.width - b.width) > 5 || qAbs(a.height - b.height) > 5)
        return -1;
    const int width = qMin(a.width, b.width), height = qMin(a.height, b.height);
    int count = 0;
    for (int y = qMax(0, area.top()); y <= qMin(height - 1, area.bottom()); ++y)
        for (int x = qMax(0, area.left()); x <= qMin(width - 1, area.right()); ++x) {
            if (a.dark(x, y) == b.dark(x, y))
                continue;
            bool nearby = false;
            for (int ny = qMax(0, y - 1); ny <= qMin(height - 1, y + 1) && !nearby; ++ny)
                for (int nx = qMax(0, x - 1); nx <= qMin(width - 1, x + 1) && !nearby; ++nx)
                    nearby = b.dark(nx, ny) == a.dark(x, y);
            count += !nearby;
        }
    return count;
}

// A4 as a PPD names it, in whole points (595 x 842), with the generic
// queue's margins: Qt's PDF engine rounds a paper to whole points, so on this
// one both pages lie exactly alike on the paper.
inline DefaultPaper wholePointA4() {
    DefaultPaper paper = genericA4();
    paper.widthTwips = 11900;
    paper.heightTwips = 16840;
    paper.sizePoints = QSizeF(595, 842);
    return paper;
}

// Draws one sheet, by `printSheetOn` (which runs the whole print job on the
// page it is given, from the same state each time), as the printed page and
// as the reference page drawn circle by circle through Qt's PDF engine, and
// compares them at 300 dpi: the same sheet, allowing only antialiasing
// differences along edges. (Where two figures nearly touch, the printed
// page's one-device-pixel outlines may join them at this resolution, so the
// number of separate regions may differ.)
inline void checkSameSheetAsReference(const std::function<void(PrinterPage&)>& printSheetOn,
                                      const DefaultPaper& paper = wholePointA4()) {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString ours = folder.path() + "/ours.pdf", reference = folder.path() + "/reference.pdf";
    {
        PdfPage page(paper, "sheet", ours);
        printSheetOn(page);
    }
    {
        QtReferencePage page(paper, "sheet", reference);
        printSheetOn(page);
    }
    QVERIFY(isCompletePdf(ours));
    const PdfFacts oursFacts = pdfFacts(ours), referenceFacts = pdfFacts(reference);
    QCOMPARE(oursFacts.pages, 1);
    QVERIFY(qAbs(oursFacts.widthPoints - referenceFacts.widthPoints) < 0.5);
    QVERIFY(qAbs(oursFacts.heightPoints - referenceFacts.heightPoints) < 0.5);
    const GreyPage a = renderFirstPage(ours, 300), b = renderFirstPage(reference, 300);
    QVERIFY(a.width > 2000);
    int ink = 0;
    for (unsigned char pixel : a.pixels)
        ink += pixel < 128;
    QVERIFY2(ink > a.width * 10, "the page is nearly blank");
    const double dpi = 300.0 / 72;
    const PdfPageGeometry area = geometryOf(paper);
    const QRect inside = QRect(int(area.printableLeft * dpi), int(area.printableTop * dpi),
                               int(area.printableWidth * dpi), int(area.printableHeight * dpi))
                             .adjusted(1, 1, -1, -1);
    // A stray pixel where two curves' antialiasing meets, no more: a copy
    // misplaced or missing, or a figure of the wrong size, makes thousands.
    const int differing = disagreements(a, b, inside);
    QVERIFY2(differing >= 0 && differing <= 20, qPrintable(QString("%1 pixels differ").arg(differing)));
}

}  // namespace kit::testing
