// The rule for a fixed text colour: kept where it reads, else the nearest of its hue that does;
// and the label that follows it on whatever palette the desktop gives, seen in painted pixels.

#include "vcl/Form.h"
#include "vcl/Label.h"
#include "vcl/ReadableColour.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMap>

namespace {

const QColor Navy(0, 0, 128);

// Window colours of common themes, light and dark.
const QColor LightWindows[] = {QColor(0xef, 0xef, 0xef), QColor(0xf6, 0xf5, 0xf4), Qt::white};
const QColor DarkWindows[] = {QColor(0x31, 0x36, 0x3b), QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24),
                              Qt::black};

} // namespace

TEST(ContrastRatio, IsWcagsFromRelativeLuminance)
{
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(Navy, Navy), 1.0);
    EXPECT_NEAR(ContrastRatio(Navy, QColor(0x31, 0x36, 0x3b)), 1.3, 0.05)
        << "the figure the fault was seen at";
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01) << "WCAG's own example";
}

TEST(ReadableColour, KeepsAColourThatReadsAndElseTakesTheNearestOfItsHueThatDoes)
{
    for (const QColor& window : LightWindows)
        EXPECT_EQ(ReadableColour(Navy, window), Navy) << window.name().toStdString();

    // Every hue and lightness on backgrounds from black to white.
    for (int background = 0; background <= 255; background += 15) {
        const QColor window(background, background, background);
        for (const QColor& wanted : {Navy, QColor(Qt::red), QColor(0, 128, 0), QColor(128, 128, 128),
                                     QColor(255, 255, 0), QColor(0x80, 0x40, 0xc0)}) {
            SCOPED_TRACE(wanted.name().toStdString() + " on " + window.name().toStdString());
            const QColor shown = ReadableColour(wanted, window);
            ASSERT_GE(ContrastRatio(shown, window), ReadableContrast);
            if (ContrastRatio(wanted, window) >= ReadableContrast) {
                EXPECT_EQ(shown, wanted);
                continue;
            }
            const QColor hsl = shown.toHsl();
            if (hsl.lightness() > 0 && hsl.lightness() < 255 && wanted.hslSaturation() > 0) {
                EXPECT_NEAR(hsl.hslHue(), wanted.toHsl().hslHue(), 2) << "the same hue";
            }
            // One step nearer the wanted lightness does not read: none nearer does.
            const int wantedLightness = wanted.toHsl().lightness();
            const int nearer = hsl.lightness() + (hsl.lightness() > wantedLightness ? -1 : 1);
            const QColor oneNearer =
                QColor::fromHsl(wanted.toHsl().hslHue(), wanted.toHsl().hslSaturation(), nearer);
            EXPECT_LT(ContrastRatio(oneNearer, window), ReadableContrast);
        }
    }
}

namespace {

// A window of the one label "email.htm" in the layout's bold navy, on a palette of this window colour.
class LabelColourTest : public testing::Test {
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(19);
        font.setBold(true);
        label->setFont(font);
        label->SetFontColor(Navy);
        label->adjustSize();
        form.setGeometry(100, 100, 200, 60);
    }

    void UseWindowColour(const QColor& window)
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText,
                         window.lightness() < 128 ? QColor(0xef, 0xf0, 0xf1) : Qt::black);
        QApplication::setPalette(palette);
        form.show();
        QCoreApplication::processEvents();
    }

    // The background and the text as painted: the commonest colour, and the one farthest from it.
    std::pair<QColor, QColor> Painted()
    {
        const QImage image = form.grab(label->geometry()).toImage();
        QMap<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb background = counts.firstKey();
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.value() > counts[background])
                background = it.key();
        QColor text = QColor(background);
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (ContrastRatio(QColor(it.key()), QColor(background)) > ContrastRatio(text, QColor(background)))
                text = QColor(it.key());
        return {QColor(background), text};
    }

    void TearDown() override { QApplication::setPalette(QPalette()); }

    TForm form;
    TLabel* label = new TLabel(&form, "email.htm");
};

} // namespace

TEST_F(LabelColourTest, ShowsTheLayoutsColourWhereItReads)
{
    for (const QColor& window : LightWindows) {
        SCOPED_TRACE(window.name().toStdString());
        UseWindowColour(window);
        const auto [background, text] = Painted();
        EXPECT_EQ(background, window);
        EXPECT_EQ(text, Navy);
    }
}

TEST_F(LabelColourTest, ShowsALighterColourOfTheSameHueOnADarkPaletteAndFollowsAChangeOfPalette)
{
    for (const QColor& window : DarkWindows) {
        SCOPED_TRACE(window.name().toStdString());
        UseWindowColour(window);
        const auto [background, text] = Painted();
        EXPECT_EQ(background, window);
        EXPECT_GE(ContrastRatio(text, background), ReadableContrast);
        EXPECT_EQ(text.hslHue(), Navy.hslHue()) << text.name().toStdString();
        EXPECT_EQ(text, ReadableColour(Navy, window)) << "the nearest that reads";
    }
    UseWindowColour(LightWindows[0]);
    EXPECT_EQ(Painted().second, Navy) << "back on a light palette";
}
