#include "form_layout.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "config/color_sets.h"
#include "config/sys_helpers.h"

namespace tandex::ui {

namespace {

TColor bgrOf(const QColor& c) {
    return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

TColor resolved(TColor c) {
    return (c & 0xFF000000) == config::kSysColorRefBase ? config::SystemColor(int(c & 0xFF)) : c;
}

double relativeLuminance(TColor c) {
    c = resolved(c);
    const auto channel = [](TColor v) {
        const double x = double(v & 0xFF) / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c) + 0.7152 * channel(c >> 8) + 0.0722 * channel(c >> 16);
}

}  // namespace

double ContrastRatio(TColor a, TColor b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableTextOn(TColor face) {
    return ContrastRatio(face, 0x000000) >= ContrastRatio(face, 0xFFFFFF) ? 0x000000 : 0xFFFFFF;
}

TColor ReadableTextOn(TColor text, TColor background) {
    if (ContrastRatio(text, background) >= kReadableContrast) return text;
    text = resolved(text);
    // Black or white reads at 4.58:1 at least on any background, so the
    // walk towards it always ends.
    const TColor end = ReadableTextOn(background);
    for (int weight = 8; weight < 255; weight += 8) {
        const TColor shade = config::BlendColors(text, end, weight);
        if (ContrastRatio(shade, background) >= kReadableContrast) return shade;
    }
    return end;
}

QRect ScaledRect(int x, int y, int w, int h) {
    return QRect(config::ScaleDpi(x), config::ScaleDpi(y), config::ScaleDpi(w), config::ScaleDpi(h));
}

QLabel* MakeFormImage(QWidget* parent, const char* name, const QRect& geometry) {
    auto* image = named(new QLabel(parent), name);
    image->setGeometry(geometry);
    return image;
}

QLabel* MakeFormLabel(QWidget* parent, const char* name, const QRect& geometry, bool bold, bool italic) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    if (bold || italic) {
        QFont f = label->font();
        f.setBold(bold);
        f.setItalic(italic);
        label->setFont(f);
    }
    return label;
}

void SetLabelColor(QLabel* label, TColor color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(p);
}

void SetPanelColor(QWidget* panel, TColor color) {
    color = resolved(color);
    QPalette p = panel->palette();
    const QColor face = ToQColor(color);
    p.setColor(QPalette::Window, face);
    // What lies on the panel inherits its text colour from it: the
    // program's text colour where that reads on the face, else black or
    // white, as its buttons' captions. A colour set's face may be as dark
    // as the text itself, and every label, check box and read-out on it
    // (those made later too) must read. Taken from the application's
    // palette each time, so that a panel given its first face again looks
    // as it did.
    const QPalette base = QApplication::palette(panel);
    const TColor text = bgrOf(base.color(QPalette::Active, QPalette::WindowText));
    const TColor readable = ContrastRatio(text, color) >= kReadableContrast ? text : ReadableTextOn(color);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, ToQColor(readable));
    p.setColor(QPalette::Disabled, QPalette::WindowText,
               readable == text ? base.color(QPalette::Disabled, QPalette::WindowText)
                                : ToQColor(config::BlendColors(color, readable, 128)));
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
}

int LabelTextWidth(const QLabel* label) {
    return QFontMetrics(label->font()).horizontalAdvance(label->text());
}

void FitLabelWidth(QLabel* label) {
    label->resize(LabelTextWidth(label), label->height());
}

void PlaceRightOf(QLabel* label, const QLabel* before) {
    label->setGeometry(before->x() + before->width(), before->y(), LabelTextWidth(label), label->height());
}

void FitFontToWidth(QWidget* widget, const QString& text, int width) {
    QFont f = widget->parentWidget() ? widget->parentWidget()->font() : widget->font();
    if (f.pixelSize() < 0) f.setPixelSize(QFontInfo(f).pixelSize());
    while (f.pixelSize() > 9 && QFontMetrics(f).horizontalAdvance(text) > width) f.setPixelSize(f.pixelSize() - 1);
    widget->setFont(f);
}

}  // namespace tandex::ui
