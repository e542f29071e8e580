// The laid-out label against the real QLabel: both are painted into images at
// device pixel ratios 1, 1.5 and 2 and compared pixel for pixel.
#include "kit/qt/laid_out_label.h"

#include <QFile>
#include <QImage>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Long enough to wrap at each of the widths used below, so that line breaking and line placement
// are compared as well as glyphs.
const QString kLong = QStringLiteral(
    "A longer caption that wraps over several lines of the label, with words of differing lengths, "
    "some punctuation (commas, a semicolon; a colon: and digits 3.14) and a final word");

// The settings that apply puts on a label. The rows below fill the fields by position, so their
// order matters. Fields left out at the end take the defaults given here, but a {} in the middle
// value-initializes its field instead of taking the default.
struct Look {
    QString text;
    QString family = QStringLiteral("Liberation Sans");
    int pointSize = 12;
    QSize size{200, 80};
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    int margin = 0;
    // A negative indent is QLabel's own default: it works out the effective indent from the frame,
    // so a framed label is indented and a frameless one is not.
    int indent = -1;
    QFrame::Shape frame = QFrame::NoFrame;
};

void apply(QLabel& label, const Look& look) {
    label.setText(look.text);
    label.setFont(QFont(look.family, look.pointSize));
    label.resize(look.size);
    label.setAlignment(look.alignment);
    label.setWordWrap(look.wordWrap);
    label.setMargin(look.margin);
    label.setIndent(look.indent);
    label.setFrameShape(look.frame);
}

// The image is sized in device pixels while the label keeps its logical size: 200 x 80 at ratio
// 1.5 gives 300 x 120. The ratio has to be set on the image before rendering, so that the painter
// scales the label up to fill it.
QImage paintOf(QLabel& label, qreal ratio) {
    QImage image(label.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels, so without a fill two images could differ wherever
    // nothing is painted.
    image.fill(QColor(192, 192, 192));
    label.render(&image);
    return image;
}

// A window holding a QLabel and a laid-out label alike.
struct Pair {
    // Declared before the labels, since they are built as its children. The window owns and
    // deletes them, which is why they are raw pointers.
    QWidget window;
    QLabel* reference = new QLabel(&window);
    kit::LaidOutLabel* ours = new kit::LaidOutLabel(&window);

    explicit Pair(const Look& look, QStyle* style = nullptr) {
        // Setting a style on a widget does not pass ownership, so the caller must keep the style
        // alive longer than this pair. A null style leaves both labels with the one they already
        // have.
        if (style) {
            reference->setStyle(style);
            ours->setStyle(style);
        }
        for (QLabel* label : {reference, static_cast<QLabel*>(ours)})
            apply(*label, look);
        // The labels sit side by side without overlapping: for a look 200 wide and 80 high the
        // window is 440 x 120, the reference stays at x 0 and the laid-out label starts at x 220,
        // leaving a gap of 20.
        window.resize(2 * look.size.width() + 40, look.size.height() + 40);
        ours->move(look.size.width() + 20, 0);
        window.show();
    }
    // The change sees both labels as QLabel&. Setters such as setText and setMargin are not
    // virtual, so the laid-out label has to notice the new value by itself, as it must when a
    // program holds it through a QLabel pointer.
    void both(const std::function<void(QLabel&)>& change) {
        change(*reference);
        change(*ours);
    }
    // The first pixel that differs at `ratio`, or an empty string.
    QString difference(qreal ratio) {
        const QImage expected = paintOf(*reference, ratio);
        const QImage painted = paintOf(*ours, ratio);
        // The loops below take their bounds from the expected image and read both, so unequal
        // sizes have to return first.
        if (expected.size() != painted.size())
            return QStringLiteral("sizes differ");
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (expected.pixel(x, y) != painted.pixel(x, y))
                    return QStringLiteral("pixel %1,%2 at ratio %3: %4 instead of %5")
                        .arg(x)
                        .arg(y)
                        .arg(ratio)
                        .arg(painted.pixel(x, y), 8, 16)
                        .arg(expected.pixel(x, y), 8, 16);
        return {};
    }
    // Whether the text drew at all, so that equal images are not two empty ones.
    bool inked(qreal ratio) {
        const QImage image = paintOf(*reference, ratio);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != QColor(192, 192, 192).rgb())
                    return true;
        return false;
    }
};

// The captions of the three windows that are laid-out labels, as their forms
// describe them; `unpromoted` gathers the captions over a canvas that are
// plain QLabels.
std::vector<std::pair<QString, Look>> formLabels(QString* unpromoted) {
    std::vector<std::pair<QString, Look>> found;
    for (const char* program : {"sacculo", "ovitra", "anulet"}) {
        // The forms are read from the source tree when the test runs, so editing a caption in a
        // form changes the rows that are tested. A form that cannot be opened aborts the whole
        // run.
        QFile file(QStringLiteral(SHEET_SOURCE_DIR "/%1/form1.ui").arg(program));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no form for %s", program);
        // The form is read in one pass. The stack of classes follows the widget elements as they
        // open and close, the last property name tells what a value belongs to, and the look
        // gathers values until its label's element ends.
        QXmlStreamReader xml(&file);
        QStringList enclosing;  // the classes of the widgets around the element read
        // Holds a value only while the reader is inside a laid-out label's element, so the values
        // of other widgets are passed over.
        std::optional<Look> look;
        QString name, property;
        // The height of the class stack just after the label was pushed. For a label in a canvas
        // in a window it is 3; a widget nested in the label would close at 4 and so not end the
        // look early.
        qsizetype lookDepth = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement()) {
                if (xml.name() == u"widget") {
                    // Compared before the closing widget is taken off the stack. With the removal
                    // first, the depth at the label's own end would be one short and the label
                    // would not be stored.
                    if (look && enclosing.size() == lookDepth) {
                        found.emplace_back(name, *look);
                        look.reset();
                    }
                    enclosing.removeLast();
                }
                continue;
            }
            if (!xml.isStartElement())
                continue;
            const QStringView tag = xml.name();
            if (tag == u"widget") {
                const QString cls = xml.attributes().value("class").toString();
                enclosing << cls;
                const QString widget = QStringLiteral("%1 %2").arg(program, xml.attributes().value("name"));
                // The search covers the whole stack, so a plain label counts even when other
                // containers lie between it and the canvas.
                if (cls == "QLabel" && enclosing.contains("kit::CanvasWidget"))
                    *unpromoted += widget + ' ';
                if (cls == "kit::LaidOutLabel") {
                    name = widget;
                    look.emplace();
                    lookDepth = enclosing.size();
                }
            } else if (tag == u"property") {
                // Remembered for the value elements that follow inside the property. A width, for
                // example, may belong to the geometry or to a minimum size, and the name is what
                // tells them apart.
                property = xml.attributes().value("name").toString();
            } else if (look && (tag == u"width" || tag == u"height" || tag == u"family" || tag == u"pointsize" ||
                                tag == u"string" || tag == u"bool" || tag == u"set")) {
                // The tag is a view into the reader's own storage, which reading the text below
                // moves on from. The comparisons that follow therefore need this copy.
                const QString t = tag.toString();
                // Leaves the reader on the value's end tag, so the loop goes on with the next
                // element.
                const QString value = xml.readElementText();
                // The tags that can occur under several properties are checked against the
                // property name; family and pointsize are taken wherever they appear. An alignment
                // such as "Qt::AlignLeft|Qt::AlignTop" loses its prefixes, because keysToValue is
                // given the bare names joined by a bar.
                if (t == "width" && property == "geometry")
                    look->size.setWidth(value.toInt());
                else if (t == "height" && property == "geometry")
                    look->size.setHeight(value.toInt());
                else if (t == "family")
                    look->family = value;
                else if (t == "pointsize")
                    look->pointSize = value.toInt();
                else if (t == "string" && property == "text")
                    look->text = value;
                else if (t == "bool" && property == "wordWrap")
                    look->wordWrap = value == "true";
                else if (t == "set" && property == "alignment")
                    look->alignment = Qt::Alignment(QMetaEnum::fromType<Qt::Alignment>().keysToValue(
                        value.toLatin1().replace("Qt::", "").constData()));
            }
        }
    }
    return found;
}

}  // namespace

// Qt Test finds the tests through the meta-object: each private slot is run as a test function in
// order of declaration, except initTestCase, which runs once before them.
class LaidOutLabelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qInfo("screen's device pixel ratio %g", qApp->devicePixelRatio()); }

    // The windows' captions over their canvases, and plain labels of every kind.
    void paintsAsQLabel() {
        QString unpromoted;
        std::vector<std::pair<QString, Look>> rows = formLabels(&unpromoted);
        QVERIFY2(unpromoted.isEmpty(), qPrintable("captions over a canvas that are plain QLabels: " + unpromoted));
        // A fixed count catches a form that gained or lost a laid-out label, and a parse that
        // found nothing, which would otherwise just shorten the list of rows. It has to be updated
        // along with the forms.
        QCOMPARE(rows.size(), 6u);
        const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
        // Each row is a name and a Look by position. "framed", for instance, is 10 point in 251 x
        // 160 with word wrap, margin 3, a negative indent and a box frame. "no word fits" is 60
        // wide, narrower than its first word.
        rows.insert(rows.end(),
                    {{"short", {"Short text"}},
                     {"short unwrapped", {"Short text  ", {}, 12, {200, 30}, Qt::AlignRight | Qt::AlignVCenter, false}},
                     {"long, left top", {kLong, {}, 12, {337, 129}, top}},
                     {"long, centred", {kLong, {}, 12, {337, 129}, Qt::AlignCenter}},
                     {"long, right", {kLong, {}, 12, {251, 160}, Qt::AlignRight | Qt::AlignTop}},
                     {"long, bottom", {kLong, {}, 12, {251, 200}, Qt::AlignLeft | Qt::AlignBottom}},
                     {"long, overflowing", {kLong, {}, 12, {150, 50}, Qt::AlignHCenter | Qt::AlignBottom}},
                     {"long, unwrapped", {kLong, {}, 12, {300, 40}, Qt::AlignLeft | Qt::AlignVCenter, false}},
                     {"margin and indent", {kLong, {}, 10, {251, 160}, Qt::AlignRight | Qt::AlignBottom, true, 5, 9}},
                     {"framed", {kLong, {}, 10, {251, 160}, top, true, 3, -1, QFrame::Box}},
                     {"line breaks", {"one\ntwo\r\nthree four five six seven", "DejaVu Serif", 11}},
                     {"no word fits", {"Supercalifragilistic expialidocious", {}, 14, {60, 90}}}});
        for (const char* styleName : {"fusion", "windows"}) {
            // Owned here, outside the loop over the rows, so that it outlives each pair that uses
            // it.
            std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
            for (const auto& [name, look] : rows) {
                // A fresh pair for each row and style, so that the layout count checked below
                // belongs to this row alone.
                Pair pair(look, style.get());
                for (qreal ratio : {1.0, 1.5, 2.0}) {
                    QVERIFY2(pair.inked(ratio), qPrintable(name));
                    const QString difference = pair.difference(ratio);
                    QVERIFY2(difference.isEmpty(),
                             qPrintable(QStringLiteral("%1 (%2): %3").arg(name, styleName, difference)));
                }
                QCOMPARE(pair.ours->layoutCount(), 1);  // painted four times, laid out once
            }
        }
    }

    // A change after the first paint lays the text out again, and the label
    // still paints as a QLabel.
    void reflowsOnChange() {
        struct Row {
            const char* name;
            std::function<void(QLabel&)> change;
            // The count expected in the end: one layout for the first paint and one more for the
            // change. A change that leaves the lines as they are sets it to 1.
            int layouts = 2;
        };
        // Each change starts from the long text at 12 point in 337 x 129, wrapped, left and top.
        // "lower" therefore changes the height alone, from 129 to 40, and is still expected to
        // cause a second layout.
        const Row rows[] = {
            {"text", [](QLabel& l) { l.setText(QStringLiteral("Another text, longer than the first one was")); }},
            {"font", [](QLabel& l) { l.setFont(QFont(QStringLiteral("DejaVu Sans"), 9)); }},
            {"point size", [](QLabel& l) { l.setFont(QFont(QStringLiteral("Liberation Sans"), 15)); }},
            {"bold", [](QLabel& l) { l.setFont(QFont(QStringLiteral("Liberation Sans"), 12, QFont::Bold)); }},
            {"narrower", [](QLabel& l) { l.resize(150, 129); }},
            {"lower", [](QLabel& l) { l.resize(337, 40); }},
            {"alignment", [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
            {"no word wrap", [](QLabel& l) { l.setWordWrap(false); }},
            {"margin", [](QLabel& l) { l.setMargin(12); }},
            {"indent", [](QLabel& l) { l.setIndent(30); }},
            {"contents margins", [](QLabel& l) { l.setContentsMargins(20, 5, 40, 0); }},
            {"colours",  // the text's colour only: the same lines drawn anew
             [](QLabel& l) {
                 // Both colour groups are set, to different colours, because which of them the
                 // label paints with depends on whether its window is active.
                 QPalette palette = l.palette();
                 palette.setColor(QPalette::Active, QPalette::WindowText, QColor(20, 40, 160));
                 palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(160, 40, 20));
                 l.setPalette(palette);
             },
             1},
        };
        for (const Row& row : rows) {
            Pair pair({kLong, {}, 12, {337, 129}});
            // This first paint makes the layout that the change has to invalidate. Without it the
            // text would be laid out once, after the change, and the counts of 2 could not be
            // reached.
            QVERIFY(pair.difference(1).isEmpty());
            pair.both(row.change);
            for (qreal ratio : {1.0, 1.5, 2.0}) {
                const QString difference = pair.difference(ratio);
                QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(row.name, difference)));
            }
            QCOMPARE(pair.ours->layoutCount(), row.layouts);
        }
    }

    // Where the label cannot be sure of QLabel's pixels it paints as QLabel.
    void fallsBackToQLabel() {
        struct Row {
            const char* name;
            QString text;
            // Empty where the text alone brings about the fallback. Calling an empty std::function
            // throws, so the loop tests it first.
            std::function<void(QLabel&)> change;
        };
        // Captured by reference in the last row, so it has to outlive the loop over the rows.
        QPixmap pixmap(40, 30);
        pixmap.fill(Qt::darkCyan);
        // The first row is rich because QLabel's automatic format detects the tags; the second has
        // no tags and forces the format. The other rows each add a single feature, in the text or
        // through a setter, so a failure names its cause.
        const Row rows[] = {
            {"rich text", "Some <b>bold</b> and <i>italic</i> text in a label", {}},
            {"forced rich text", "A plain looking text", [](QLabel& l) { l.setTextFormat(Qt::RichText); }},
            {"mnemonic", "&Distance between the copies", {}},
            {"tab", "Distance\tbetween\tthe copies", {}},
            {"right to left",
             QString::fromUtf8(
                 "\u05de\u05e8\u05d7\u05e7 \u05d1\u05d9\u05df \u05d4\u05e2\u05d5\u05ea\u05e7\u05d9\u05dd"),
             {}},
            {"selectable", kLong, [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
            {"disabled", kLong, [](QLabel& l) { l.setEnabled(false); }},
            {"style sheet", kLong, [](QLabel& l) { l.setStyleSheet(QStringLiteral("color: #a03020; padding: 3px")); }},
            {"underlined", kLong,
             [](QLabel& l) {
                 QFont f = l.font();
                 f.setUnderline(true);
                 l.setFont(f);
             }},
            {"justified", kLong, [](QLabel& l) { l.setAlignment(Qt::AlignJustify | Qt::AlignTop); }},
            {"pixmap", {}, [&](QLabel& l) { l.setPixmap(pixmap); }},
        };
        for (const Row& row : rows) {
            Pair pair({row.text, {}, 12, {251, 129}});
            if (row.change)
                pair.both(row.change);
            for (qreal ratio : {1.0, 1.5, 2.0}) {
                QVERIFY2(pair.inked(ratio), row.name);
                const QString difference = pair.difference(ratio);
                QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(row.name, difference)));
            }
            // Equal pixels cannot tell a fallback from an own layout that happens to match. A
            // count of 0 after painting at three ratios shows that the own layout was not used.
            QCOMPARE(pair.ours->layoutCount(), 0);
        }
    }
};

// Supplies main with an application object, which widgets need before they can be created. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(LaidOutLabelTest)
#include "laid_out_label_test.moc"
