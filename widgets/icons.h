// The program's pictures: the toolbar's 32x32 images, the small 16x16 images of the lists, the
// drive picture of the status bar and the application icon, rendered from the SVG files of
// resources/icons (compiled into this library). Each picture is rendered once per device pixel
// ratio and cached; call from the GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace qb {

// Indexes of toolbarImage().
enum ToolbarImage : int {
    ToolbarSetup = 0,
    ToolbarExtract = 1,
    ToolbarSfx = 2,
    ToolbarAdd = 3,
    ToolbarAbort = 4,
    ToolbarDelete = 5,
    ToolbarRepair = 6,
    ToolbarNew = 7,
    ToolbarImageCount = 8,
};

// Indexes of listImage().
enum ListImage : int {
    ListFile = 0,
    ListHiddenFolder = 1,
    ListFolder = 2,
    ListNetworkDrive = 3,
    ListHardDisk = 4,
    ListCdDrive = 5,
    ListFloppyDrive = 6,
    ListProgram = 7,
    ListWebPage = 8,
    ListImageCount = 9,
};

// A 32x32 (device-independent) toolbar picture; a null pixmap for an unknown index.
QPixmap toolbarImage(int index);
QIcon toolbarIcon(int index);
QList<QPixmap> toolbarImages();

// A 16x16 (device-independent) list picture; a null pixmap for an unknown index.
QPixmap listImage(int index);
QIcon listIcon(int index);
QList<QPixmap> listImages();

// The 16x16 drive picture of the status bar.
QPixmap driveImage();

// The application's icon, a zipped box, at 16 to 256 pixels.
QIcon applicationIcon();

} // namespace qb
