#pragma once

#include "testing/private_cups.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

namespace kit::testing {

// The print queues that users have, as the rows of one table: each row is the
// default destination of a fresh private scheduler of this process. The
// driverless rows print through a second private scheduler, a print server on
// a loopback port. What a row prints on is never written here: CUPS answers
// it, by the paper that a plain `lp` job gets on the same destination.
class PaperMatrix {
public:
    PaperMatrix();

    // Empty when both schedulers run.
    QString unavailableReason() const;
    PrivateCups& cups() { return *cups_; }

    // The row names, for a data-driven test.
    static QStringList rows();

    // Starts the row's scheduler of this process with the row's destination as
    // its default; the scheduler of the previous row goes.
    bool useRow(const QString& row);
    // Whether the row's destination prints in landscape.
    bool isLandscape() const;

    // Removes the current row's last output; waits for the next one.
    void removeOutput();
    bool waitForOutput();
    QString outputFile() const;
    QStringList outputFiles() const;

    // What a plain job of an A4 document prints on at the current row.
    struct Paper {
        PdfFacts facts;          // of the printed file
        QRectF printablePoints;  // the driver's printable area, upright
        // The paper in twips and in the orientation it prints in, as the page's Width and Height.
        int widthTwips() const;
        int heightTwips() const;
        bool landscape = false;
    };
    bool plainJobPaper(Paper& paper);

    QString lastError() const { return lastError_; }

    struct Row;

private:
    const Row* current() const;

    std::unique_ptr<PrivateCups> server_;
    std::unique_ptr<PrivateCups> cups_;
    QStringList served_;
    QString row_;
    QString lastError_;
    QString document_;
};

// The copies that the page pass puts on a page of width x height sheet units
// with pitch `step`: nodes from -W/2 to W/2 (each bound rounded half to even).
int nodesAlong(int sheetUnits, int step);

// Checks a printed sheet of pitch `step` and no jitter against the plain
// job's paper: one page of the same size and rotation, one copy of
// `regionsPerCopy` separate dark regions per node of the page pass, solid
// black on the nodes inside the printable area and white halfway between two
// columns.
void checkPrintedSheet(const QString& pdf, const PaperMatrix::Paper& paper, int step, int regionsPerCopy = 1);

}  // namespace kit::testing
