#include "widgets/icons.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace qb {
namespace {

bool hasVisiblePixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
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
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(size, size));
        EXPECT_TRUE(hasVisiblePixels(pixmap));
        const QImage picture = pixmap.toImage();
        EXPECT_FALSE(seen.contains(picture)) << "two indexes give the same picture";
        seen << picture;
    }
    EXPECT_TRUE(image(-1).isNull());
    EXPECT_TRUE(image(count).isNull());
}

TEST(Icons, ToolbarImagesAreDistinct32PixelPictures) {
    expectDistinctPictures(toolbarImage, ToolbarImageCount, 32);
}

TEST(Icons, ListImagesAreDistinct16PixelPictures) {
    expectDistinctPictures(listImage, ListImageCount, 16);
}

TEST(Icons, DriveAndApplicationIcons) {
    EXPECT_EQ(driveImage().deviceIndependentSize().toSize(), QSize(16, 16));
    EXPECT_TRUE(hasVisiblePixels(driveImage()));
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    EXPECT_TRUE(hasVisiblePixels(icon.pixmap(48)));
}

} // namespace
} // namespace qb
