#pragma once

#include <QColor>

// The contrast of two colours as WCAG 2 defines it, from their relative luminances: from 1 (the
// same) to 21 (black and white).
double ContrastRatio(const QColor& a, const QColor& b);

// The contrast WCAG 2 asks of normal text (level AA).
inline constexpr double ReadableContrast = 4.5;

// A fixed colour for text, as it can be read on the background: the colour itself where its
// contrast with the background is at least ReadableContrast, otherwise the nearest colour of the
// same hue and saturation that has it, lighter or darker, whichever is nearer. There always is
// one: white or black has at least 4.58:1 with any colour.
QColor ReadableColour(const QColor& wanted, const QColor& background);
