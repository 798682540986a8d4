// The text area on a screen at a fractional scale factor, 1.5. A program of its own: the factor is
// read once, when the application starts, which this file's set-up comes before.

#include "vcl/Memo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

namespace {

const bool Scaled = qputenv("QT_SCALE_FACTOR", "1.5");

// Ink in the text colour, black, or its anti-aliased grey: drawn where it is not selected.
bool UnselectedInk(const QColor& pixel)
{
    const int spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                       std::min({pixel.red(), pixel.green(), pixel.blue()});
    return spread < 24 && pixel.value() < 224;
}

} // namespace

TEST(MemoAtAFractionalScale, TheSelectionCoversEveryDevicePixelOfTheSelectedGlyphs)
{
    ASSERT_TRUE(Scaled);
    ASSERT_EQ(qApp->devicePixelRatio(), 1.5);
    TMemo memo(nullptr);
    memo.setFocusPolicy(Qt::NoFocus); // no caret, which is drawn in the text colour
    QPalette colours = memo.palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Highlight, QColor(255, 0, 0));
    colours.setColor(QPalette::HighlightedText, QColor(0, 0, 255));
    memo.setPalette(colours);
    memo.resize(400, 200);
    memo.show();

    // Descenders and ascenders, on lines between empty ones, the last of them the last selected.
    const std::string glyphs = "gjpqy Qg_|( \xC4\xC9"; // Ä and É in the code page
    for (const char* family : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans"}) {
        for (const int pixelSize : {11, 12, 13, 15, 19}) {
            SCOPED_TRACE(std::string(family) + " " + std::to_string(pixelSize) + " px");
            QFont font(family);
            font.setPixelSize(pixelSize);
            memo.setFont(font);
            memo.Clear();
            for (const char* line : {"", glyphs.c_str(), glyphs.c_str(), "", ""})
                memo.AddLine(line);
            memo.Select(memo.Lines().LineStart(1), memo.Lines().LineStart(3));

            const QImage shown = memo.viewport()->grab().toImage();
            ASSERT_EQ(shown.devicePixelRatio(), 1.5);
            int outside = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    outside += UnselectedInk(shown.pixelColor(x, y));
            EXPECT_EQ(outside, 0) << "device pixels of selected glyphs drawn in the text colour";
        }
    }
}
