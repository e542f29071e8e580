#include "sacculo/form1.h"
#include "sacculo/tests/pollen_rules.h"
#include "testing/private_cups.h"
#include "testing/sheet_truth.h"
#include "testing/window_helpers.h"
#include "testing/window_set_ups.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace kit::testing;

namespace {

constexpr double kMmPerPoint = 25.4 / 72;

QByteArray contentsOf(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
constexpr double kPixelsPerMm = 1200 / 25.4;

// Statement paper (396 x 612 pt, the same in the driver's list and in PWG's)
// with 18 pt margins left and right and 36 pt top and bottom; one sheet unit
// is the printable width over the paper's width in twips across, and the
// printable height over its height in twips down.
const QRectF kPrintableMm(18 * kMmPerPoint, 36 * kMmPerPoint, 360 * kMmPerPoint, 540 * kMmPerPoint);
const double kUnitAcross = 360 * kMmPerPoint / (5.5 * 1440), kUnitDown = 540 * kMmPerPoint / (8.5 * 1440);

// The farthest the grain at size factor 1 reaches from its centre: its
// side circle's centre at 158.1 units and its radius of 70.
constexpr double kReach = 229;

// Turned copies 1000 units apart across and 900 down, offsets within 80
// units: they never touch, the first column and row are always cut (the
// central disk alone reaches 84 units), the last column (3040 + 80 + 229 <
// 3960) and row (5580 + 80 + 229 < 6120) never are: 8 columns of 14 rows, 21 cut.
void shape(QWidget& form) {
    slide(form, "HScroll7", 100);
    slide(form, "HScroll8", 90);
    slide(form, "HScroll9", 8);
    slide(form, "HScroll10", 8);
    slide(form, "HScroll11", 300);  // angles 3.14 +- 3 radians
}
constexpr int kCopies = 8 * 14, kCut = 8 + 14 - 1;

// The grain as its record describes it: each circle's centre from the
// copy's centre, unturned (the axis along the paper's x), in sheet units
// with y downwards, and its radius in units across.
struct Disk {
    double x, y, radius;
};
std::vector<Disk> grainOf(const RecordFile& record) {
    std::vector<Disk> disks;
    for (const auto& figure : record.object("object").value("figures").toArray()) {
        const QJsonObject f = figure.toObject();
        disks.push_back(
            {f.value("x_units").toDouble(), f.value("y_units").toDouble(), f.value("radius_across_units").toDouble()});
    }
    return disks;
}

// The pixels at 1200 dpi that the grain covers when its centre is at (x, y)
// mm and its axis lies at `degrees` counter-clockwise as printed, drawn from
// the record alone: the axis (c, s) in sheet units, y downwards, is the one
// that the units across and down turn to that direction on paper, and each
// circle is turned with it in sheet units.
struct Expected {
    double centreX = 0, centreY = 0;  // centroid, mm
    long pixels = 0, differing = 0;   // covered, and differing from the page
};
Expected compare(const GreyPage& page, const std::vector<Disk>& grain, double unitAcross, double unitDown, double x,
                 double y, double degrees) {
    const double theta = degrees * std::numbers::pi / 180;
    double c = std::cos(theta) / unitAcross, s = -std::sin(theta) / unitDown;
    const double length = std::hypot(c, s);
    c /= length, s /= length;
    std::vector<Disk> disks;
    double reach = 0;
    for (const Disk& d : grain) {
        disks.push_back(
            {x + (d.x * c - d.y * s) * unitAcross, y + (d.x * s + d.y * c) * unitDown, d.radius * unitAcross});
        reach = std::max(reach, std::hypot(d.x, d.y) + d.radius);
    }
    Expected expected;
    double sumX = 0, sumY = 0;
    const int half = int(std::ceil(reach * unitAcross * kPixelsPerMm)) + 8;
    const int px = int(x * kPixelsPerMm), py = int(y * kPixelsPerMm);
    for (int j = py - half; j <= py + half; ++j)
        for (int i = px - half; i <= px + half; ++i) {
            const double mx = (i + 0.5) / kPixelsPerMm, my = (j + 0.5) / kPixelsPerMm;
            bool covered = false;
            for (const Disk& d : disks)
                covered = covered || std::hypot(mx - d.x, my - d.y) <= d.radius;
            const bool dark = i >= 0 && j >= 0 && i < page.width && j < page.height && page.dark(i, j);
            expected.differing += covered != dark;
            if (covered) {
                ++expected.pixels;
                sumX += mx, sumY += my;
            }
        }
    expected.centreX = sumX / double(expected.pixels);
    expected.centreY = sumY / double(expected.pixels);
    return expected;
}

// Every copy of the record on the page rasterised at 1200 dpi: a copy the
// page shows whole is the grain at the record's centre and angle (its
// centroid within 0.05 mm of the grain's, under 2 % of its pixels differing,
// where the edges' pixels make about 1 % and a turn by one degree nearly 3 %),
// a copy that reaches the printable edge is one the record calls cut.
void checkPageAgainstRecord(const QString& pdf, const RecordFile& record, double sizeFactor = 1) {
    QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
    if (sizeFactor == 1) {
        QCOMPARE(record.copies, kCopies);
        QCOMPARE(record.cut, kCut);
    }
    QCOMPARE(int(record.rows.size()), record.copies + record.off);
    const std::vector<Disk> grain = grainOf(record);
    QCOMPARE(int(grain.size()), 11);
    const double unitAcross = record.object("unit").value("across_mm").toDouble();
    const double unitDown = record.object("unit").value("down_mm").toDouble();
    QVERIFY(std::fabs(unitAcross - kUnitAcross) < 1e-12 && std::fabs(unitDown - kUnitDown) < 1e-12);
    const GreyPage page = renderFirstPage(pdf, 1200);
    QVERIFY(page.width > 0);
    const double left = kPrintableMm.left() * kPixelsPerMm, top = kPrintableMm.top() * kPixelsPerMm;
    const double right = kPrintableMm.right() * kPixelsPerMm, bottom = kPrintableMm.bottom() * kPixelsPerMm;
    std::vector<int> found(record.rows.size());
    int whole = 0;
    for (const DarkRegion& region : darkRegionsOf(page)) {
        const double x = region.centreX() / kPixelsPerMm, y = region.centreY() / kPixelsPerMm;
        double distance = 0;
        const size_t nearest = nearestRow(record, x, y, distance);
        const RecordRow& row = record.rows[nearest];
        ++found[nearest];
        const QString where =
            QString("copy %1 at (%2, %3) mm, %4 degrees").arg(row.index).arg(row.x).arg(row.y).arg(row.angle);
        QVERIFY2(distance < sizeFactor * kReach * kUnitAcross, qPrintable(where + " is not near the region"));
        if (region.left <= left + 2 || region.top <= top + 2 || region.right >= right - 3 ||
            region.bottom >= bottom - 3) {
            QVERIFY2(row.placement == "cut", qPrintable(where + " is cut on the page"));
            continue;
        }
        ++whole;
        QVERIFY2(row.whole, qPrintable(where + " is whole on the page"));
        const Expected expected = compare(page, grain, unitAcross, unitDown, row.x, row.y, row.angle);
        const double off = std::hypot(expected.centreX - x, expected.centreY - y);
        QVERIFY2(off < 0.05, qPrintable(where + QString(": the grain's centroid is %1 mm off").arg(off)));
        QVERIFY2(double(expected.differing) < 0.02 * double(expected.pixels),
                 qPrintable(where + QString(": %1 of %2 pixels differ").arg(expected.differing).arg(expected.pixels)));
    }
    QCOMPARE(whole, record.whole);
    for (size_t i = 0; i < found.size(); ++i)
        QVERIFY2(found[i] >= 1 && (found[i] == 1 || !record.rows[i].whole),
                 qPrintable(QString("copy %1 found %2 times").arg(i + 1).arg(found[i])));
}

}  // namespace

class SacculoSheetFiles : public QObject, public SheetFilesSetUp {
    Q_OBJECT

    std::unique_ptr<sacculo::Form1> shapedWindow() {
        auto form = std::make_unique<sacculo::Form1>();
        activate(*form);
        shape(*form);
        return form;
    }

private slots:
    void initTestCase() { SHEET_SET_UP(startSheetFiles()); }

    // Turned copies: each whole one lies on the page at the centre and angle its record gives.
    void savedAndPrintedSheetsShowEveryGrainAsRecorded() {
        auto saving = shapedWindow();
        reportedErrors().clear();
        QStringList problems = withDialogs({chooseFile(folder->filePath("grains.pdf"))},
                                           [&] { keys(*saving, Qt::Key_S, Qt::ControlModifier); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        const RecordFile saved = readRecord(folder->filePath("grains.csv"));
        QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
        QCOMPARE(saved.object("object").value("sizes").toObject().value("size_factor").toDouble(), 1.0);
        const QJsonObject lattice = saved.object("lattice_canvas_units");
        QVERIFY2(lattice.value("dx").toInt() == 100 && lattice.value("dy").toInt() == 90 &&
                     lattice.value("stx").toDouble() == 8 && lattice.value("sty").toDouble() == 8 &&
                     lattice.value("da").toDouble() == 3,
                 QJsonDocument(lattice).toJson().constData());
        checkPageAgainstRecord(folder->filePath("grains.pdf"), saved);

        auto pressing = shapedWindow();
        cups->removeOutput("Small");
        keys(*pressing, Qt::Key_P, Qt::ControlModifier);
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        QVERIFY(cups->waitForOutput("Small"));
        problems = withDialogs({chooseFile(folder->filePath("printed.pdf"))},
                               [&] { keys(*pressing, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        const RecordFile printed = readRecord(folder->filePath("printed.csv"));
        QVERIFY2(printed.error.isEmpty(), qPrintable(printed.error));
        QCOMPARE(printed.object("printed").value("queue").toString(), QString("Small"));
        checkPageAgainstRecord(folder->filePath("printed.pdf"), printed);
        checkPageAgainstRecord(cups->outputFile("Small"), printed);
    }

    // The record's description field by field: the seed is the count of
    // values the lattice passes took before the press, each slider is as its
    // read-out shows it, each size and circle is the rules' at the size
    // factor, and the grain drawn from them is the one on the printed page.
    void theRecordIsTheSlidersTheRulesAndThePage() {
        auto form = std::make_unique<sacculo::Form1>();
        activate(*form);
        const std::vector<UserStep> steps{{"HScroll2", 150}, {"HScroll7", 100}, {"HScroll8", 90},
                                          {"HScroll9", 8},   {"HScroll10", 8},  {"HScroll11", 300}};
        for (const UserStep& step : steps)
            slide(*form, step.control, step.value);
        const PollenByTheRules rules = PollenByTheRules::after(steps);
        const QString pdf = folder->filePath("large.pdf");
        const RecordFile record = pressAndSavePrinted(*form, *cups, "Small", pdf);
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));

        QCOMPARE(record.json.value("seed").toInteger(-1), qint64(rules.randomValuesTaken));
        const QJsonObject settings = record.object("settings");
        const std::pair<const char*, const char*> shown[] = {
            {"relative size", "1.5 x"}, {"dx", "1000"}, {"dy", "900"}, {"stx", "80"}, {"sty", "80"}, {"da", "3"}};
        QCOMPARE(settings.size(), 6);
        for (const auto& [caption, readout] : shown)
            QVERIFY2(settings.value(caption).toString() == readout,
                     qPrintable(QString("%1: %2").arg(caption, settings.value(caption).toString())));
        const QJsonObject sizes = record.object("object").value("sizes").toObject();
        QCOMPARE(sizes.value("size_factor").toDouble(), 1.5);
        auto length = [&](const QString& name, float units) {
            QVERIFY2(std::fabs(sizes.value(name + "_mm").toDouble() - units * kUnitAcross) < 1e-12,
                     qPrintable(QString("%1_mm = %2, the rules give %3")
                                    .arg(name)
                                    .arg(sizes.value(name + "_mm").toDouble())
                                    .arg(units * kUnitAcross)));
        };
        for (int i = 0; i < 6; ++i)
            length(QString("radius%1").arg(i), rules.full.radius[i]);
        for (int i = 0; i < 5; ++i)
            length(QString("axis_distance%1").arg(i + 1), rules.full.axisDist[i]);
        for (int i = 0; i < 2; ++i)
            length(QString("side_offset%1").arg(i + 1), rules.full.sideOffset[i]);
        // Unturned, the axis runs along the paper's x: each circle of the rules is one of the record's.
        const std::vector<Disk> grain = grainOf(record);
        QCOMPARE(int(grain.size()), 11);
        std::vector<bool> taken(grain.size());
        for (const SheetFigure& circle : rules.circles(0, 0, 0.0f)) {
            bool found = false;
            for (size_t i = 0; i < grain.size() && !found; ++i)
                if (!taken[i] && std::fabs(grain[i].x - circle.x) < 1e-9 && std::fabs(grain[i].y - circle.y) < 1e-9 &&
                    std::fabs(grain[i].radius - circle.across) < 1e-9)
                    taken[i] = found = true;
            QVERIFY2(found, qPrintable(circle.name + QString(" at (%1, %2) units").arg(circle.x).arg(circle.y)));
        }
        checkPageAgainstRecord(pdf, record, 1.5);

        // The command line makes the same copies from the seed and the read-outs, a decimal one among them.
        QProcess cli;
        const QString made = folder->filePath("made.pdf");
        cli.start(SACCULO_BINARY, {"--save-sheet", made, "--seed", QString::number(rules.randomValuesTaken), "--set",
                                   "relative size=1,5", "--set", "dx=1000", "--set", "dy=900", "--set", "stx=80",
                                   "--set", "sty=80", "--set", "da=3"});
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QFile printedTable(folder->filePath("large.csv")), madeTable(folder->filePath("made.csv"));
        QVERIFY(printedTable.open(QIODevice::ReadOnly) && madeTable.open(QIODevice::ReadOnly));
        QCOMPARE(madeTable.readAll(), printedTable.readAll());
    }

    // Saving under a name that is a link: a link counts as an existing name
    // even where it leads nowhere, the question names where it leads, and a
    // link of someone else's in a folder that everyone may write to (sticky,
    // like /tmp) is not followed at all, as the kernel follows none there.
    void savingGoesOnlyWhereTheUserPoints_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("a dangling link") << "dangling";
        QTest::newRow("a link to another file") << "to a file";
        QTest::newRow("a foreign link in a sticky folder") << "foreign";
        QTest::newRow("a foreign link to a folder in a sticky folder") << "foreign folder";
    }
    void savingGoesOnlyWhereTheUserPoints() {
        QFETCH(QString, link);
        QTemporaryDir place(folder->filePath("links-XXXXXX"));
        QVERIFY(place.isValid());
        QString name = place.filePath("sheet.pdf");
        QVERIFY(QDir(place.path()).mkdir("elsewhere"));
        const QString target = place.filePath("elsewhere/target.pdf");
        const QByteArray precious = "what the other file held\n";
        auto form = shapedWindow();
        reportedErrors().clear();
        auto saveAs = [&](const std::vector<std::function<QString(QWidget*)>>& answers) {
            return withDialogs(answers, [&] { keys(*form, Qt::Key_S, Qt::ControlModifier); });
        };
        if (link.startsWith("foreign")) {
            if (geteuid() != 0)
                QSKIP("a link of another user needs root to be made");
            QVERIFY(QFile::setPermissions(
                place.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
            QVERIFY(chmod(QFile::encodeName(place.path()).constData(), 01777) == 0);
            // The link is the file's own name, or the folder the name is in.
            const bool folderLink = link == "foreign folder";
            const QString linked = folderLink ? place.filePath("folder") : name;
            QVERIFY(QFile::link(folderLink ? place.filePath("elsewhere") : target, linked));
            if (folderLink)
                name = place.filePath("folder/target.pdf");
            const uid_t nobody = 65534;
            QVERIFY(lchown(QFile::encodeName(linked).constData(), nobody, nobody) == 0);
            // The kernel itself opens nothing through that link, where it keeps its rule for such folders.
            QFile rule("/proc/sys/fs/protected_symlinks");
            if (rule.open(QIODevice::ReadOnly) && rule.readAll().trimmed() == "1") {
                QFile through(name);
                QVERIFY(!through.open(QIODevice::WriteOnly));
                QVERIFY(!QFileInfo::exists(target));
            }
            const QStringList problems = saveAs({chooseFile(name)});
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
            QCOMPARE(reportedErrors().size(), 1);
            QVERIFY2(reportedErrors()[0].contains(QFileInfo(linked).fileName() + " is a link to " +
                                                  (folderLink ? place.filePath("elsewhere") : target)) &&
                         reportedErrors()[0].contains("that belongs to the user nobody") &&
                         reportedErrors()[0].endsWith("Nothing was saved."),
                     qPrintable(reportedErrors()[0]));
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(QFileInfo(linked).isSymLink());
            QVERIFY(!QFileInfo::exists(place.filePath("sheet.csv")));
            QVERIFY(!QFileInfo::exists(place.filePath("elsewhere/target.csv")));
            return;
        }
        if (link == "to a file") {
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly) && other.write(precious) == precious.size());
        }
        QVERIFY(QFile::link(target, name));
        const QString leads = link == "dangling" ? "which does not exist: saving writes it" : "which saving replaces";
        QString question;
        QStringList problems = saveAs({chooseFile(name), answer(QMessageBox::No, &question)});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY2(question.contains(name + " is a link to " + target + ", " + leads), qPrintable(question));
        QVERIFY(reportedErrors().isEmpty());
        if (link == "dangling")
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(contentsOf(target), precious);
        QVERIFY(!QFileInfo::exists(place.filePath("sheet.csv")));
        // Agreed to, the sheet goes where the link leads, and the link stays.
        problems = saveAs({chooseFile(name), answer(QMessageBox::Yes)});
        QVERIFY2(problems.isEmpty() && reportedErrors().isEmpty(),
                 qPrintable(problems.join("; ") + reportedErrors().join("; ")));
        QVERIFY(QFileInfo(name).isSymLink());
        QVERIFY(contentsOf(target).startsWith("%PDF-"));
        QVERIFY(QFileInfo::exists(place.filePath("sheet.csv")));
    }

    // The tooltip and the status line count the next press's copies on the
    // paper and the whole ones among them before it, as its record does.
    void theNextPressIsCountedBeforeIt() {
        sacculo::Form1 form;
        activate(form);
        slide(form, "HScroll11", 300);
        checkTheNextPressIsCounted(form, *cups, *folder, [&] {
            slide(form, "HScroll11", 299);
            slide(form, "HScroll9", 24);
        });
    }
};

QTEST_MAIN(SacculoSheetFiles)
#include "sheet_file_test.moc"
