/*
 * Copies the Configure dialog's checkbox, slider and folder values into the public fields of a
 * ZipEngine, with one routine for packing and one for extraction. Each routine first resets fields
 * that an earlier operation may have left set. The dialog is only read, so whatever its controls
 * show at the moment of the call takes effect, whether or not it was saved.
 */
#include "settings/apply_settings.h"

#include "engine/zip_engine.h"
#include "settings/configure_dialog.h"

namespace qb {

// Any position outside 1 to 3, including negative ones, gives 9, the same level as Max at position
// 0.
int compressionLevelFor(int sliderPosition) {
    switch (sliderPosition) {
    case 1: return 6;
    case 2: return 1;
    case 3: return 0;
    default: return 9;
    }
}

void zipstat(engine::ZipEngine& engine, const ConfigureDialog& settings) {
    engine.BasePath.clear();
    engine.SpanMultipleDisks = 2;
    engine.FilesToProcess.clear();
    engine.EncryptionPassword.clear();
    engine.RequiredFileAttributes = 0;
    engine.ExcludedFileAttributes = engine::AttrFolder | engine::AttrVolume;
    engine.SkipIfExisting = false;
    engine.SkipIfNotExisting = false;
    engine.SkipIfOlderDate = false;
    engine.SkipIfOlderVersion = false;

    engine.ZipOpenedFiles = settings.zipOpenedFiles();
    engine.UseTempFile = settings.useTempFile();
    engine.PreservePaths = settings.storePath();

    // ExtraHeaders is a sum of distinct bits: NT 4, Unicode 8, time stamp 2 and extra stamp 1. NT
    // plus the time stamp gives 6. Each bit is added at most once after the reset to 0, so the sum
    // never carries.
    engine.ExtraHeaders = 0;
    if (settings.storeNtAttributes())
        engine.ExtraHeaders += 4;
    if (settings.storeUnicodeAttributes())
        engine.ExtraHeaders += 8;
    if (settings.fileTimeStamp())
        engine.ExtraHeaders += 2;
    if (settings.extraFileStamp())
        engine.ExtraHeaders += 1;

    engine.CompressionLevel = compressionLevelFor(settings.compressionPosition());
    engine.TempFolder = settings.temporaryFolder().toStdString();
}

// Unlike zipstat, this leaves the base path, temp folder, compression level, spanning, temp-file
// and opened-file fields as they were.
void unzipstat(engine::ZipEngine& engine, const ConfigureDialog& settings) {
    engine.PreservePaths = true;
    engine.ExtraHeaders = 0;
    engine.RequiredFileAttributes = 0;
    engine.ExcludedFileAttributes = 0;
    engine.EncryptionPassword.clear();
    engine.FilesToProcess.clear();
    engine.SkipIfExisting = settings.skipIfExisting();
    engine.SkipIfNotExisting = settings.skipIfNotExisting();
    engine.SkipIfOlderDate = settings.skipIfOlderDate();
    engine.SkipIfOlderVersion = settings.skipIfOlderVersion();
}

}  // namespace qb
