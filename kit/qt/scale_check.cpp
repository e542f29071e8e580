/*
 * Makes the scale check page, either saved to a file or sent to the default printer, and reads a
 * printed sheet's record into the form that a check of a scan compares with. Both ways of making
 * the page take their facts from checkPageFacts and differ in paper, note and queue.
 * readScanRecord joins the CSV table with the JSON description beside it and works out where the
 * ink of each copy lies. It reports trouble in the record's `error` instead of throwing, so a
 * caller must look there before using the unit or the copies. The last two functions turn a
 * finished check into text and into JSON.
 */
#include "kit/qt/scale_check.h"

#include "kit/core/sheet_record.h"
#include "kit/qt/pdf_page.h"
#include "kit/qt/scan_image.h"
#include "kit/qt/string_conversion.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace kit {

namespace {

// The ink of one copy drawn from its record's figures at the record's angle.
class RecordedInk : public InkCentroid {
public:
    using InkCentroid::InkCentroid;
    // paintEllipse takes no fill of its own, so style and colour have to be set before it, for
    // each figure anew. The centre comes in already turned; the radii stay along the sheet's axes.
    void figure(double x, double y, double rx, double ry, bool filled, Rgb fill) {
        setFillStyle(filled ? kFillSolid : kFillTransparent);
        setFillColor(fill);
        paintEllipse(x, y, rx, ry);
    }
};

// Read once from the description and then drawn for each copy, since the copies differ only in
// their angle.
struct RecordedFigure {
    double x, y, rx, ry;  // sheet units, unturned
    bool filled;
    Rgb fill;
};

QString number(double value, int decimals) { return qt(pointDecimal(value, decimals)); }

}  // namespace

CheckPageFacts checkPageFacts(const DefaultPaper& paper, const QString& program, const std::string& paperNote) {
    CheckPageFacts facts;
    facts.geometry = geometryOf(paper);
    // The page's units are twips, 1440 to the inch: A4 is 11906 across and 16838 down.
    facts.unitsAcross = paper.widthTwips;
    facts.unitsDown = paper.heightTwips;
    facts.program = program.toStdString();
    facts.version = SHEET_VERSION;
    facts.date = sheetDate();
    facts.paper = paper.paperName;
    facts.paperNote = paperNote;
    return facts;
}

void saveCheckPage(const QString& pdfName, const SavingPaper& saving, const QString& program, const QString& title) {
    // The note tells why the paper is not a printer's: paperForSaving leaves it empty when it
    // falls back to A4, paperNamed fills it in.
    const CheckPageFacts facts = checkPageFacts(saving.paper, program,
                                                saving.fromPrinter    ? std::string()
                                                : saving.note.empty() ? "no default printer"
                                                                      : saving.note);
    const std::string pdf = checkPageDocument(
        facts, title.toStdString(),
        {"Scale check page on " + facts.paper, pdfDate(facts.date), "Lattice sheets " + facts.version});
    // The document is complete in memory before a file is opened, so an error in laying it out
    // touches no file.
    writeFilesWhole({{pdfName, QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size()))}});
}

CheckPagePrinted printCheckPage(const QString& program, const QString& title) {
    // A press while a job runs prints nothing, a check page as a sheet.
    if (RunningPrintJob::isRunning())
        throw AbandonedError();
    // This and the wait cursor last until the function returns or throws, so no way out has to
    // undo them.
    RunningPrintJob running;
    WaitCursor waiting;
    CupsPrintJob page(title);
    // Laid out on the paper the job itself found, not on one asked for a second time. The queue is
    // added here because checkPageFacts, which also serves saved pages, leaves it unset.
    CheckPageFacts facts = checkPageFacts(page.paper(), program);
    facts.queue = page.paper().destination;
    page.useDocument(checkPageDocument(
        facts, title.toStdString(),
        {"Scale check page on " + facts.paper, pdfDate(facts.date), "Lattice sheets " + facts.version}));
    // The job's number and its fate are read only after this call, in the return below.
    page.EndDoc();
    return {page.paper().destination, page.paper().paperName, page.jobId(), page.followed()};
}

QString checkPagePrintedText(const CheckPagePrinted& printed) {
    QString text = QStringLiteral("The scale check page was sent to %1 as job %2, on %3")
                       .arg(qt(printed.destination))
                       .arg(printed.jobId)
                       .arg(qt(printed.paperName));
    // `done` also covers a job that is no longer known or followed, so then the sentence claims
    // only that the page was sent.
    if (!printed.followed.done)
        text += printed.followed.processing
                    ? QStringLiteral("; the printer was still printing it when last asked")
                    : QStringLiteral("; it still waited in the printer's queue when last asked");
    return text + ".";
}

ScanRecord readScanRecord(const QString& csvName) {
    ScanRecord record;
    // An unreadable table ends the reading before the description is opened.
    const RecordTable table = readRecordFile(csvName);
    if (!table.error.empty()) {
        record.error = qt(table.error);
        return record;
    }
    record.copies = table.copies;
    // "a.csv" and "a.CSV" both lead to "a.json"; a name with another ending keeps it, as
    // "a.txt.json".
    QString jsonName = csvName;
    if (jsonName.endsWith(".csv", Qt::CaseInsensitive))
        jsonName.chop(4);
    jsonName += ".json";
    QFile file(jsonName);
    if (!file.open(QIODevice::ReadOnly)) {
        record.error = "The record's description " + jsonName + " could not be read (" + file.errorString() +
                       "): it gives the sheet's unit.";
        return record;
    }
    // Text that is not JSON gives an empty object, and a missing or non-numeric member gives 0.
    // Such a unit fails the test below, so the lookups need no tests of their own.
    QJsonParseError parseError{};
    const QJsonObject description = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    const QJsonObject unit = description.value("unit").toObject();
    record.unitAcross = unit.value("across_mm").toDouble();
    record.unitDown = unit.value("down_mm").toDouble();
    // A unit beyond any paper's is not a sheet's.
    auto usable = [](double mm) { return std::isfinite(mm) && mm > 1e-4 && mm < 1; };
    // A twip is 25.4 / 1440 = 0.0176 mm and passes; 0 from a missing member and a unit of 1 mm or
    // more do not.
    if (parseError.error != QJsonParseError::NoError || !usable(record.unitAcross) || !usable(record.unitDown)) {
        record.error = "The record's description " + jsonName + " does not give the sheet's unit across and down.";
        return record;
    }
    std::vector<RecordedFigure> figures;
    for (const QJsonValue value : description.value("object").toObject().value("figures").toArray()) {
        const QJsonObject f = value.toObject();
        // A colour name that Qt cannot read gives 0 in all three channels, so such a figure counts
        // as black.
        const QColor fill(f.value("fill").toString());
        figures.push_back({f.value("x_units").toDouble(), f.value("y_units").toDouble(),
                           f.value("radius_across_units").toDouble(), f.value("radius_down_units").toDouble(),
                           f.value("filled").toBool(),
                           Rgb{static_cast<uint8_t>(fill.red()), static_cast<uint8_t>(fill.green()),
                               static_cast<uint8_t>(fill.blue())}});
    }
    // Each copy's figures turned as the page turned them: (u, v) units lie at
    // (u c - v s, u s + v c) from its centre.
    for (RecordedCopy& copy : record.copies) {
        // With c = 0 and s = 1 a figure at (100, 0) goes to (0, 100). Both units go in because a
        // turn on paper is not the same turn in units when these differ across and down.
        const Orientation axis = recordedOrientation(copy.angle, record.unitAcross, record.unitDown);
        const double c = axis.cosA, s = axis.sinA;
        // A new sum for each copy; one shared by all would carry the ink of earlier copies along.
        RecordedInk ink(record.unitAcross, record.unitDown);
        for (const RecordedFigure& f : figures)
            ink.figure(f.x * c - f.y * s, f.x * s + f.y * c, f.rx, f.ry, f.filled, f.fill);
        const InkCentroid::Offset offset = ink.offsetMm();
        copy.inkX = offset.x;
        copy.inkY = offset.y;
    }
    return record;
}

QString scanCheckText(const ScanCheck& check, const ScanRecord& record) {
    if (!check.matches) {
        QString reason = qt(check.reason);
        // An empty string has no first character to change.
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        return reason + ".";
    }
    const int32_t largest = check.largestResidualCopy;
    QStringList lines;
    // The record holds millimetres and the text shows micrometres, hence the 1000: 0.0176389 mm
    // reads as 17.6389.
    lines
        << QStringLiteral("Scale across: %1 (%2 µm per unit; the record says %3)")
               .arg(number(check.scaleAcross, 5), number(check.micronsPerUnitAcross, 4),
                    number(1000 * record.unitAcross, 4))
        << QStringLiteral("Scale down: %1 (%2 µm per unit; the record says %3)")
               .arg(number(check.scaleDown, 5), number(check.micronsPerUnitDown, 4), number(1000 * record.unitDown, 4))
        << QStringLiteral("Turn: %1 degrees counter-clockwise as the scan is viewed").arg(number(check.turnDegrees, 3))
        << QStringLiteral("Shift: %1 mm right, %2 mm down")
               .arg(number(check.shiftRightMm, 3), number(check.shiftDownMm, 3))
        << QStringLiteral("Copies: %1 found of %2 expected; %3 unmatched")
               .arg(check.copiesFound)
               .arg(check.copiesExpected)
               .arg(check.copiesUnmatched)
        << QStringLiteral("Largest distance left after the fit: %1 mm, at copy %2 (root mean square %3 mm)")
               .arg(number(check.largestResidualMm, 3))
               .arg(largest)
               .arg(number(check.rmsResidualMm, 3));
    return lines.join('\n');
}

// Writes the figures without looking at `matches`; a caller that needs this or the reason takes it
// from the check itself.
QString scanCheckJson(const ScanCheck& check) {
    QJsonObject figures;
    figures["scale_across"] = check.scaleAcross;
    figures["scale_down"] = check.scaleDown;
    figures["turn_degrees"] = check.turnDegrees;
    figures["shift_right_mm"] = check.shiftRightMm;
    figures["shift_down_mm"] = check.shiftDownMm;
    figures["copies_found"] = check.copiesFound;
    figures["copies_expected"] = check.copiesExpected;
    figures["largest_residual_mm"] = check.largestResidualMm;
    return QString::fromUtf8(QJsonDocument(figures).toJson(QJsonDocument::Compact));
}

}  // namespace kit
