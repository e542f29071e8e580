#include "testing/paper_matrix.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cmath>

namespace kit::testing {

struct PaperMatrix::Row {
    const char* name;
    const char* queue;
    // VendorSizes: the generic driver with two more page sizes, as label and plotter drivers name them.
    // OwnMargins: the generic driver with margins of A4 that differ on every side.
    enum Kind { Driver, Driverless, Class, VendorSizes, OwnMargins } kind;
    QStringList options;      // lpadmin options of the queue (of the server's queue when driverless)
    const char* userOptions;  // a line of the user's lpoptions, or nullptr
    bool landscape;
};

namespace {

using Row = PaperMatrix::Row;

QStringList classMembers(const Row& row) { return {QString(row.queue) + "1", QString(row.queue) + "2"}; }

const std::vector<PaperMatrix::Row>& table() {
    static const std::vector<Row> rows{
        {"driver default A4", "DriverA4", Row::Driver, {"-o", "PageSize=A4"}, nullptr, false},
        {"driver default Letter", "DriverLetter", Row::Driver, {}, nullptr, false},
        {"PageSize-default A4", "PageSizeA4", Row::Driver, {"-o", "PageSize-default=A4"}, nullptr, false},
        {"media-default A5", "MediaA5", Row::Driver, {"-o", "media-default=iso_a5_148x210mm"}, nullptr, false},
        {"user lpoptions Letter", "UserLetter", Row::Driver, {"-o", "PageSize=A4"}, "media=Letter", false},
        {"driverless, server on A4", "ServedA4", Row::Driverless, {"-o", "PageSize=A4"}, nullptr, false},
        {"driverless, server on Letter", "ServedLetter", Row::Driverless, {}, nullptr, false},
        {"class of two A4 queues", "Group", Row::Class, {"-o", "PageSize=A4"}, nullptr, false},
        {"landscape A4",
         "TurnedA4",
         Row::Driver,
         {"-o", "PageSize=A4", "-o", "orientation-requested-default=4"},
         nullptr,
         true},
        // Queue defaults that would scale, tile, turn or repeat a sheet whose job does not say otherwise.
        {"print-scaling-default fit",
         "FitScaling",
         Row::Driver,
         {"-o", "PageSize=A4", "-o", "print-scaling-default=fit"},
         nullptr,
         false},
        {"fit-to-page-default true",
         "FitToPage",
         Row::Driver,
         {"-o", "PageSize=A4", "-o", "fit-to-page-default=true"},
         nullptr,
         false},
        {"number-up-default 2",
         "TwoUp",
         Row::Driver,
         {"-o", "PageSize=A4", "-o", "number-up-default=2"},
         nullptr,
         false},
        {"copies-default 3",
         "ThreeCopies",
         Row::Driver,
         {"-o", "PageSize=A4", "-o", "copies-default=3"},
         nullptr,
         false},
        // Page size names that only the queue's driver knows.
        {"PPD default A4.Fullbleed",
         "Borderless",
         Row::Driver,
         {"-o", "PageSize-default=A4.Fullbleed"},
         nullptr,
         false},
        {"label size w288h432", "Label", Row::VendorSizes, {"-o", "PageSize-default=w288h432"}, nullptr, false},
        {"plotter roll Roll914Sq", "Plotter", Row::VendorSizes, {"-o", "PageSize-default=Roll914Sq"}, nullptr, false},
        // A driver's margins that differ top from bottom and left from right by
        // half a lattice step: a sheet laid out with two of them swapped lands
        // its copies between the nodes.
        {"driver margins 4.2, 14.8, 8.5, 10.6 mm", "Margins", Row::OwnMargins, {"-o", "PageSize=A4"}, nullptr, false},
        {"driver margins 4.2, 14.8, 8.5, 10.6 mm, landscape",
         "MarginsTurned",
         Row::OwnMargins,
         {"-o", "PageSize=A4", "-o", "orientation-requested-default=4"},
         nullptr,
         true},
    };
    return rows;
}

// A one-page A4 document with one black square, as a user's plain job.
QByteArray a4Document() { return onePagePdf("595.28 841.89", "0 g 100 100 200 200 re f"); }

// The page size a row's queue defaults to, where it names one.
QString pageSizeOf(const Row& row) {
    for (const QString& option : row.options)
        for (const char* key : {"PageSize-default=", "PageSize="})
            if (option.startsWith(key))
                return option.mid(int(qstrlen(key)));
    return {};
}

// Gives a queue of the generic driver a 4 x 6 in label size as CUPS's own
// label drivers name it and a square roll of 914 mm as plotter drivers do,
// each with margins of its own.
bool addVendorSizes(PrivateCups& cups, const Row& row) {
    const QString queue = row.queue;
    QFile generic(cups.ppdFile(queue));
    if (!generic.open(QIODevice::ReadOnly))
        return false;
    QString ppd = QString::fromLatin1(generic.readAll());
    const struct {
        const char* after;
        const char* lines;
    } additions[] = {
        {"*PageSize A4/", "*PageSize w288h432/4.00x6.00\": \"\"\n*PageSize Roll914Sq/Roll 914 mm: \"\"\n"},
        {"*PageRegion A4/", "*PageRegion w288h432/4.00x6.00\": \"\"\n*PageRegion Roll914Sq/Roll 914 mm: \"\"\n"},
        {"*ImageableArea A4/",
         "*ImageableArea w288h432/4.00x6.00\": \"9 9 279 423\"\n"
         "*ImageableArea Roll914Sq/Roll 914 mm: \"14.17 14.17 2576.7 2576.7\"\n"},
        {"*PaperDimension A4/",
         "*PaperDimension w288h432/4.00x6.00\": \"288 432\"\n"
         "*PaperDimension Roll914Sq/Roll 914 mm: \"2590.87 2590.87\"\n"},
    };
    for (const auto& addition : additions) {
        const qsizetype at = ppd.indexOf(addition.after);
        if (at < 0)
            return false;
        ppd.insert(ppd.indexOf('\n', at) + 1, addition.lines);
    }
    QFile sized(cups.home() + "/" + queue + "-sizes.ppd");
    return sized.open(QIODevice::WriteOnly) && sized.write(ppd.toLatin1()) > 0 && (sized.close(), true) &&
           cups.replacePpd(queue, sized.fileName(), row.options);
}

// Gives a queue of the generic driver A4 margins of 12 pt at the left, 42 at
// the top, 24 at the right and 30 at the bottom.
bool setOwnMargins(PrivateCups& cups, const Row& row) {
    const QString queue = row.queue;
    QFile generic(cups.ppdFile(queue));
    if (!generic.open(QIODevice::ReadOnly))
        return false;
    QString ppd = QString::fromLatin1(generic.readAll());
    const QString line = "*ImageableArea A4/A4: \"18 36 577 806\"";
    if (!ppd.contains(line))
        return false;
    ppd.replace(line, "*ImageableArea A4/A4: \"12 30 571 800\"");
    QFile edited(cups.home() + "/" + queue + "-margins.ppd");
    return edited.open(QIODevice::WriteOnly) && edited.write(ppd.toLatin1()) > 0 && (edited.close(), true) &&
           cups.replacePpd(queue, edited.fileName(), row.options);
}

}  // namespace

PaperMatrix::PaperMatrix()
    : server_(std::make_unique<PrivateCups>(PrivateCups::Role::PrintServer)),
      cups_(std::make_unique<PrivateCups>(PrivateCups::Role::ThisProcess, server_->home())) {}

QString PaperMatrix::unavailableReason() const {
    if (!cups_->unavailableReason().isEmpty())
        return cups_->unavailableReason();
    if (!server_->unavailableReason().isEmpty())
        return "no print server: " + server_->unavailableReason();
    return {};
}

QStringList PaperMatrix::rows() {
    QStringList names;
    for (const Row& row : table())
        names << row.name;
    return names;
}

const PaperMatrix::Row* PaperMatrix::current() const {
    for (const Row& row : table())
        if (row_ == row.name)
            return &row;
    return nullptr;
}

bool PaperMatrix::useRow(const QString& name) {
    row_ = name;
    const Row* row = current();
    if (!row) {
        lastError_ = "no row " + name;
        return false;
    }
    // A scheduler of the row's own: the job defaults of one queue change what
    // the scheduler reports for the others.
    cups_.reset();
    cups_ = std::make_unique<PrivateCups>(PrivateCups::Role::ThisProcess, server_->home());
    if (!cups_->unavailableReason().isEmpty()) {
        lastError_ = cups_->unavailableReason();
        return false;
    }
    bool made = false;
    if (row->kind == Row::Driverless) {
        made = served_.contains(name) ||
               server_->addDriverQueue(row->queue, row->options + QStringList{"-o", "printer-is-shared=true"});
        lastError_ = server_->lastError();
        if (made)
            served_ << name;
        made = made && cups_->addDriverlessQueue(row->queue, server_->queueUri(row->queue));
    } else if (row->kind == Row::Class) {
        made = true;
        for (const QString& member : classMembers(*row))
            made = made && cups_->addDriverQueue(member, row->options) && cups_->addToClass(member, row->queue);
    } else {
        made = cups_->addDriverQueue(row->queue, row->options);
        if (made && row->kind == Row::VendorSizes)
            made = addVendorSizes(*cups_, *row);
        if (made && row->kind == Row::OwnMargins)
            made = setOwnMargins(*cups_, *row);
    }
    QDir().mkpath(cups_->home() + "/.cups");
    QFile lpoptions(cups_->home() + "/.cups/lpoptions");
    if (!row->userOptions)
        lpoptions.remove();
    else if (made)
        made = lpoptions.open(QIODevice::WriteOnly) &&
               lpoptions.write(QString("Dest %1 %2\n").arg(row->queue, row->userOptions).toUtf8()) > 0;
    made = made && cups_->setDefault(row->queue);
    if (!made) {
        lastError_ += cups_->lastError();
        return false;
    }
    document_ = cups_->home() + "/a4.pdf";
    QFile file(document_);
    if (!file.open(QIODevice::WriteOnly) || file.write(a4Document()) < 0) {
        lastError_ = "cannot write the plain job's document";
        return false;
    }
    return true;
}

bool PaperMatrix::isLandscape() const { return current() && current()->landscape; }

QStringList PaperMatrix::outputFiles() const {
    const Row* row = current();
    if (row->kind == Row::Driverless)
        return {server_->outputFile(row->queue)};
    if (row->kind == Row::Class) {
        QStringList files;
        for (const QString& member : classMembers(*row))
            files << cups_->outputFile(member);
        return files;
    }
    return {cups_->outputFile(row->queue)};
}

QString PaperMatrix::outputFile() const {
    // A class prints on whichever member is free.
    for (const QString& file : outputFiles())
        if (QFileInfo(file).size() > 0)
            return file;
    return outputFiles().value(0);
}

void PaperMatrix::removeOutput() {
    for (const QString& file : outputFiles())
        QFile::remove(file);
}

bool PaperMatrix::waitForOutput() {
    const Row* row = current();
    if (!cups_->waitUntilIdle() || (row->kind == Row::Driverless && !server_->waitUntilIdle()))
        return false;
    return QFileInfo(outputFile()).size() > 0;
}

bool PaperMatrix::plainJobPaper(Paper& paper) {
    removeOutput();
    if (!cups_->printPlain(current()->queue, document_)) {
        lastError_ = "lp: " + cups_->lastError();
        return false;
    }
    if (!waitForOutput()) {
        lastError_ = "the plain job printed nothing";
        return false;
    }
    paper.facts = pdfFacts(outputFile());
    paper.landscape = isLandscape();
    // A queue that tiles pages gives the plain job's portrait paper a turned
    // media box; the paper and the way a sheet stands on it are the same.
    if (!paper.landscape && paper.facts.rotation % 180) {
        std::swap(paper.facts.widthPoints, paper.facts.heightPoints);
        paper.facts.rotation = 0;
    }
    // A page turned for the printer keeps its media box in the orientation of its content.
    const QSizeF upright = paper.facts.rotation % 180 ? QSizeF(paper.facts.heightPoints, paper.facts.widthPoints)
                                                      : QSizeF(paper.facts.widthPoints, paper.facts.heightPoints);
    const QString queue = current()->kind == Row::Class ? classMembers(*current()).value(0) : current()->queue;
    paper.printablePoints = cups_->imageableArea(queue, upright, pageSizeOf(*current()));
    removeOutput();
    // A queue that repeats every page prints more than one; each is on the paper.
    if (paper.facts.pages < 1 || paper.printablePoints.isEmpty()) {
        lastError_ = QString("the plain job's page is not readable (%1 pages, no printable area for %2 x %3 pt)")
                         .arg(paper.facts.pages)
                         .arg(upright.width())
                         .arg(upright.height());
        return false;
    }
    return true;
}

int PaperMatrix::Paper::widthTwips() const { return int(std::lround(20 * facts.widthPoints)); }
int PaperMatrix::Paper::heightTwips() const { return int(std::lround(20 * facts.heightPoints)); }

int nodesAlong(int sheetUnits, int step) {
    const int end = int(std::nearbyint(sheetUnits / 2.0));  // halves to even, as the page pass rounds
    return (2 * end) / step + 1;
}

void checkPrintedSheet(const QString& pdf, const PaperMatrix::Paper& paper, int step, int regionsPerCopy) {
    const PdfFacts facts = pdfFacts(pdf);
    QCOMPARE(facts.pages, 1);
    QVERIFY2(qAbs(facts.widthPoints - paper.facts.widthPoints) < 1.5 &&
                 qAbs(facts.heightPoints - paper.facts.heightPoints) < 1.5 && facts.rotation == paper.facts.rotation,
             qPrintable(QString("printed %1 x %2 pt turned %3, a plain job %4 x %5 pt turned %6")
                            .arg(facts.widthPoints)
                            .arg(facts.heightPoints)
                            .arg(facts.rotation)
                            .arg(paper.facts.widthPoints)
                            .arg(paper.facts.heightPoints)
                            .arg(paper.facts.rotation)));
    const int width = paper.widthTwips(), height = paper.heightTwips();
    // Fine enough that a ring's one-device-pixel outline stays apart from its dot.
    const int dpi = 300;
    const GreyPage page = renderFirstPage(pdf, dpi);
    QVERIFY(page.width > 0);
    QCOMPARE(darkRegions(page), regionsPerCopy * nodesAlong(width, step) * nodesAlong(height, step));

    // The rendered page is upright; a landscape sheet lies on it turned a
    // quarter counter-clockwise, its left edge at the bottom.
    const QRectF area = paper.printablePoints;
    auto pixel = [&](double x, double y) {
        const double across = (x + width / 2.0) / width, down = (y + height / 2.0) / height;
        const QPointF points = paper.landscape
                                   ? QPointF(area.left() + down * area.width(), area.bottom() - across * area.height())
                                   : QPointF(area.left() + across * area.width(), area.top() + down * area.height());
        return QPoint(int(points.x() * dpi / 72.0), int(points.y() * dpi / 72.0));
    };
    const int xStart = -int(std::nearbyint(width / 2.0)), yStart = -int(std::nearbyint(height / 2.0));
    for (int column = 1; column + 1 < nodesAlong(width, step); column += 4)
        for (int row = 1; row + 1 < nodesAlong(height, step); row += 5) {
            const int x = xStart + step * column, y = yStart + step * row;
            const QPoint node = pixel(x, y), gap = pixel(x + step / 2.0, y);
            QVERIFY2(page.dark(node.x(), node.y()), qPrintable(QString("no ink on the node %1, %2").arg(x).arg(y)));
            QVERIFY2(!page.dark(gap.x(), gap.y()), qPrintable(QString("ink right of the node %1, %2").arg(x).arg(y)));
        }
}

}  // namespace kit::testing
