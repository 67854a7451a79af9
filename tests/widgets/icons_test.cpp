/*
 * Tests the icon sets of the widgets library. The toolbar and list families, addressed by index,
 * must give distinct, non-blank pictures of their stated size, null outside 0 to count - 1, and
 * icons that hold sharp double-density renderings. The list accessors must match the per-index
 * ones picture for picture, and the drive and application icons are checked for size and content.
 */
#include "widgets/icons.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace qb {
namespace {

bool hasVisiblePixels(const QPixmap& pixmap) {
    // Converted to ARGB32 so that qAlpha reads a real alpha channel, whatever format the pixmap
    // had.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any pixel with non-zero alpha counts; a fully transparent pixmap means nothing was
            // drawn.
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

void expectDistinctPictures(const std::function<QPixmap(int)>& image, int count, int size) {
    QList<QImage> seen;
    for (int index = 0; index < count; ++index) {
        SCOPED_TRACE(index);
        const QPixmap pixmap = image(index);
        ASSERT_FALSE(pixmap.isNull());
        // Compared in device-independent pixels, so a larger pixmap made for a high-density screen
        // still passes.
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(size, size));
        EXPECT_TRUE(hasVisiblePixels(pixmap));
        const QImage picture = pixmap.toImage();
        // QImage equality compares pixels, so two indexes that render the same picture are caught.
        EXPECT_FALSE(seen.contains(picture)) << "two indexes give the same picture";
        seen << picture;
    }
    // The indexes just outside both ends of the range must give a null pixmap.
    EXPECT_TRUE(image(-1).isNull());
    EXPECT_TRUE(image(count).isNull());
}

TEST(Icons, ToolbarImagesAreDistinct32PixelPictures) {
    expectDistinctPictures(toolbarImage, ToolbarImageCount, 32);
}

TEST(Icons, ListImagesAreDistinct16PixelPictures) {
    expectDistinctPictures(listImage, ListImageCount, 16);
}

// This test program links the widgets library alone: the pictures' SVG files must be compiled
// into it, and survive the linking of a static library.
TEST(Icons, PicturesComeWithTheWidgetsLibrary) {
    // A resource path; the file exists only if the compiled-in resources were linked into this
    // program.
    EXPECT_TRUE(QFileInfo(QStringLiteral(":/icons/quillbark.svg")).isFile());
    const QList<QPixmap> toolbar = toolbarImages();
    ASSERT_EQ(toolbar.size(), ToolbarImageCount);
    for (int index = 0; index < ToolbarImageCount; ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(hasVisiblePixels(toolbar[index]));
        EXPECT_EQ(toolbar[index].toImage(), toolbarImage(index).toImage());
    }
    const QList<QPixmap> list = listImages();
    ASSERT_EQ(list.size(), ListImageCount);
    for (int index = 0; index < ListImageCount; ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(hasVisiblePixels(list[index]));
        EXPECT_EQ(list[index].toImage(), listImage(index).toImage());
    }
}

// On a double-density screen an icon gives a picture rendered at twice the pixels, not the
// small one enlarged.
TEST(Icons, IconsHoldSharpPicturesForDoubleDensityScreens) {
    const struct {
        std::function<QIcon(int)> icon;
        std::function<QPixmap(int)> image;
        int count;
        int size;
    } families[] = {{toolbarIcon, toolbarImage, ToolbarImageCount, 32}, {listIcon, listImage, ListImageCount, 16}};
    for (const auto& family : families) {
        for (int index = 0; index < family.count; ++index) {
            SCOPED_TRACE(index);
            const QSize size(family.size, family.size);
            // Asks for the pixmap at device pixel ratio 2, which must be twice as many pixels at
            // the same logical size.
            const QPixmap sharp = family.icon(index).pixmap(size, 2.0);
            ASSERT_EQ(sharp.size(), size * 2);
            EXPECT_EQ(sharp.deviceIndependentSize().toSize(), size);
            const QImage enlarged = family.image(index).toImage().scaled(size * 2);
            // The 1x picture enlarged with QImage::scaled must differ from the real 2x rendering;
            // the format conversion makes the comparison about pixels rather than formats.
            EXPECT_NE(sharp.toImage().convertToFormat(enlarged.format()), enlarged);
        }
        EXPECT_TRUE(family.icon(-1).isNull());
        EXPECT_TRUE(family.icon(family.count).isNull());
    }
}

TEST(Icons, DriveAndApplicationIcons) {
    EXPECT_EQ(driveImage().deviceIndependentSize().toSize(), QSize(16, 16));
    EXPECT_TRUE(hasVisiblePixels(driveImage()));
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    // The application icon must carry both a small and a large size of its own.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    EXPECT_TRUE(hasVisiblePixels(icon.pixmap(48)));
}

} // namespace
} // namespace qb
