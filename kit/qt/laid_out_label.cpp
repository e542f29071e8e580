#include "kit/qt/laid_out_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLine>
#include <QTextOption>

#include <cmath>

namespace kit {

namespace {

// The styles whose item text is QStyle's own: a pen of the text role and one
// drawText. Any other style may draw it in its own way.
bool styleDrawsItemTextPlainly(const QStyle& style) {
    if (style.inherits("QStyleSheetStyle"))
        return false;
    const QString name = style.name();
    return name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

// Text that a plain drawText lays out as it stands, but for its line breaks:
// no mnemonic, tab, length variants or right-to-left paragraph.
bool layableText(const QString& text) {
    if (text.isEmpty() || text.isRightToLeft())
        return false;
    for (QChar c : text)
        if (c == u'&' || c == u'\t' || c == QChar(0x9c))
            return false;
    return true;
}

}  // namespace

LaidOutLabel::LaidOutLabel(QWidget* parent) : QLabel(parent) {}

bool LaidOutLabel::Inputs::operator==(const Inputs& other) const {
    return text == other.text && format == other.format && font == other.font && dpiX == other.dpiX &&
           dpiY == other.dpiY && deviceRatio == other.deviceRatio && rect == other.rect && flags == other.flags;
}

bool LaidOutLabel::paintsPlainly() const {
    const Qt::TextInteractionFlags interaction = textInteractionFlags();
    return isEnabled() && focusPolicy() == Qt::NoFocus &&
           (interaction == Qt::NoTextInteraction || interaction == Qt::LinksAccessibleByMouse) &&
           styleDrawsItemTextPlainly(*style());
}

// The contents rectangle less margin and indent, as QLabel places its text.
QRect LaidOutLabel::textRect() const {
    QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    int m = indent();
    if (m < 0 && frameWidth())
        m = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (m > 0) {
        if (align & Qt::AlignLeft)
            rect.setLeft(rect.left() + m);
        if (align & Qt::AlignRight)
            rect.setRight(rect.right() - m);
        if (align & Qt::AlignTop)
            rect.setTop(rect.top() + m);
        if (align & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - m);
    }
    return rect;
}

// Lines as QPainter::drawText makes them: each at the whole pixel below the
// previous line and the font's leading, and no further lines once they fill
// the rectangle's height.
void LaidOutLabel::layOut(Inputs inputs) {
    layout_ = std::make_unique<Layout>();
    Layout& made = *layout_;
    made.inputs = std::move(inputs);
    const Inputs& in = made.inputs;
    const QFont& font = in.font;
    made.plain = (in.format == Qt::PlainText || (in.format == Qt::AutoText && !Qt::mightBeRichText(in.text))) &&
                 layableText(in.text) && !(in.flags & Qt::AlignJustify) && !font.underline() && !font.overline() &&
                 !font.strikeOut();
    if (!made.plain)
        return;
    ++layoutCount_;

    QString text = in.text;
    for (QChar& c : text) {
        if (c == u'\r')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    made.text.setText(text);
    made.text.setFont(font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    made.text.setTextOption(option);
    made.text.setCacheEnabled(true);

    const QRectF r(in.rect);
    const qreal lineWidth = (in.flags & Qt::TextWordWrap) ? std::max<qreal>(0, r.width()) : qreal(0x01000000);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal width = 0;
    made.text.beginLayout();
    for (QTextLine line = made.text.createLine(); line.isValid(); line = made.text.createLine()) {
        line.setLineWidth(lineWidth);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (height >= r.height())
            break;
    }
    made.text.endLayout();

    qreal x = 0;
    qreal y = 0;
    if (in.flags & Qt::AlignBottom)
        y = r.height() - height;
    else if (in.flags & Qt::AlignVCenter)
        y = (r.height() - height) / 2;
    if (in.flags & Qt::AlignRight)
        x = r.width() - width;
    else if (in.flags & Qt::AlignHCenter)
        x = (r.width() - width) / 2;
    made.bounds = QRectF(r.x() + x, r.y() + y, width, height);
}

void LaidOutLabel::paintEvent(QPaintEvent* event) {
    if (!paintsPlainly())
        return QLabel::paintEvent(event);

    QPainter painter(this);
    const int flags = static_cast<int>(QStyle::visualAlignment(Qt::LeftToRight, alignment()).toInt()) |
                      Qt::TextExpandTabs | (wordWrap() ? int{Qt::TextWordWrap} : 0) | Qt::TextForceLeftToRight;
    Inputs inputs{text(),        textFormat(),  painter.font(),
                  logicalDpiX(), logicalDpiY(), painter.device()->devicePixelRatio(),
                  textRect(),    flags};
    if (!layout_ || !(layout_->inputs == inputs))
        layOut(std::move(inputs));
    if (!layout_->plain) {
        painter.end();
        return QLabel::paintEvent(event);
    }

    drawFrame(&painter);
    // The palette of the window's state (active or not), as the style takes it.
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    const QRectF r(layout_->inputs.rect);
    const bool clip = !r.contains(layout_->bounds);
    if (clip)
        painter.setClipRect(r, Qt::IntersectClip);
    const qreal y = layout_->bounds.y();
    for (int i = 0; i < layout_->text.lineCount(); ++i) {
        const QTextLine line = layout_->text.lineAt(i);
        qreal x = 0;
        if (flags & Qt::AlignRight)
            x = r.width() - line.horizontalAdvance();
        else if (flags & Qt::AlignHCenter)
            x = (r.width() - line.horizontalAdvance()) / 2;
        line.draw(&painter, QPointF(r.x() + x, y));
    }
}

void LaidOutLabel::changeEvent(QEvent* event) {
    // Fonts installed or removed change the shaping of an equal font.
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::FontChange)
        layout_.reset();
    QLabel::changeEvent(event);
}

}  // namespace kit
