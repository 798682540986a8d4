// The window's icon: the icon theme's where it has one, else the packaged icon built into the
// program. Each test sets up the icon themes Qt looks in: none of the machine's is consulted.

#include "support/TempFolder.h"
#include "vcl/Application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

namespace {

const QString AppId = QStringLiteral("org.quillfog.Quillfog");

// An icon theme named "hicolor" in a folder of its own; with an icon of this id when size is set.
QString ThemeFolder(const TempFolder& folder, int size, const QColor& colour)
{
    const QString themes = QString::fromStdString(folder.Path());
    const QString theme = themes + "/hicolor";
    QDir().mkpath(theme);
    QFile index(theme + "/index.theme");
    EXPECT_TRUE(index.open(QIODevice::WriteOnly));
    const QString sizes = size > 0 ? QString("%1x%1/apps").arg(size) : QString("32x32/apps");
    index.write(QString("[Icon Theme]\nName=hicolor\nDirectories=%1\n\n[%1]\nSize=%2\nType=Fixed\n")
                    .arg(sizes)
                    .arg(size > 0 ? size : 32)
                    .toUtf8());
    index.close();
    if (size > 0) {
        QDir().mkpath(theme + "/" + sizes);
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(theme + "/" + sizes + "/" + AppId + ".png"));
    }
    return themes;
}

void UseOnlyTheme(const QString& themes)
{
    QIcon::setThemeSearchPaths({themes});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("hicolor"));
}

QImage Shown(int size)
{
    return QApplication::windowIcon()
        .pixmap(QSize(size, size), 1.0)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST(WindowIcon, IsThePackagedIconInEachRenderedSizeWhereTheThemeHasNone)
{
    TempFolder folder;
    UseOnlyTheme(ThemeFolder(folder, 0, {}));
    Application->SetDesktopEntry(AppId.toStdString());

    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull()) << "no generic icon";
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage rendered(QString(QUILLFOG_RENDERED_ICONS "/%1x%1/").arg(size) + AppId + ".png");
        ASSERT_FALSE(rendered.isNull());
        EXPECT_EQ(Shown(size), rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << "the packaged drawing";
    }
}

TEST(WindowIcon, IsTheThemesWhereItHasOne)
{
    TempFolder folder;
    UseOnlyTheme(ThemeFolder(folder, 48, QColor(255, 0, 0)));
    Application->SetDesktopEntry(AppId.toStdString());

    const QImage shown = Shown(48);
    EXPECT_EQ(shown.pixelColor(24, 24), QColor(255, 0, 0)) << "the theme's icon";
}
