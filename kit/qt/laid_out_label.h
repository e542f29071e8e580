#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QTextLayout>

#include <memory>

namespace kit {

// A label that keeps the line breaking and shaping of its plain text between
// paints, for a caption lying over a canvas that is repainted at every step of
// a slider: a QLabel lays its text out afresh on every paint. It paints the
// pixels a QLabel paints. The text is laid out again when anything it depends
// on changes: the text, the font and the screen's resolution, the rectangle
// it fills, alignment, word wrap, indent and margin. Where its own painting
// could differ from a QLabel's (rich text, a pixmap or movie, selectable
// text, mnemonics, tabs, right-to-left text, decorated fonts, disabled state,
// style sheets or a style of its own), it paints as a QLabel does.
class LaidOutLabel : public QLabel {
    Q_OBJECT

public:
    explicit LaidOutLabel(QWidget* parent = nullptr);

    // How many times it laid its text out for painting it itself, for checking
    // that painting again reuses the layout and which labels QLabel paints.
    int layoutCount() const { return layoutCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the layout depends on: equal inputs give equal lines.
    struct Inputs {
        QString text;
        Qt::TextFormat format = Qt::PlainText;
        QFont font;
        int dpiX = 0;
        int dpiY = 0;
        qreal deviceRatio = 0;
        QRect rect;
        int flags = 0;
        bool operator==(const Inputs& other) const;
    };
    struct Layout {
        Inputs inputs;
        bool plain = false;  // false: painted by QLabel
        QTextLayout text;
        QRectF bounds;  // the lines' extent, placed in the rectangle
    };

    bool paintsPlainly() const;
    QRect textRect() const;
    void layOut(Inputs inputs);

    std::unique_ptr<Layout> layout_;
    int layoutCount_ = 0;
};

}  // namespace kit
