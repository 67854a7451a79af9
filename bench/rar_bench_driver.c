/* rar_bench_driver: extracts RAR archives REPEAT times in one process, either
 * through libunrar.so (loaded by path, as any program would) or through
 * libarchive directly (archive_read + archive_write_disk, what bsdtar -xf
 * does), so the two costs can be compared without process start-up noise.
 *
 *   rar_bench_driver unrar LIBRARY DEST REPEAT ARCHIVE...
 *   rar_bench_driver libarchive - DEST REPEAT ARCHIVE...
 *
 * A multi-volume set is given by its first volume. */
#include "rar/unrar/unrar_api.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Extracts one archive through libunrar. The four entry points are looked up with dlsym on each
   call. Headers are read until RARReadHeaderEx returns non-zero, and each entry is extracted into
   dest. Returns 1 when the archive does not open, otherwise the number of entries RARProcessFile
   failed on; a failed entry does not stop the rest. */
static int viaUnrar(void* lib, const char* arc, char* dest) {
    HANDLE (*openEx)(struct RAROpenArchiveDataEx*) = (HANDLE(*)(struct RAROpenArchiveDataEx*))dlsym(lib, "RAROpenArchiveEx");
    int (*readHeaderEx)(HANDLE, struct RARHeaderDataEx*) = (int (*)(HANDLE, struct RARHeaderDataEx*))dlsym(lib, "RARReadHeaderEx");
    int (*processFile)(HANDLE, int, char*, char*) = (int (*)(HANDLE, int, char*, char*))dlsym(lib, "RARProcessFile");
    int (*closeArchive)(HANDLE) = (int (*)(HANDLE))dlsym(lib, "RARCloseArchive");
    static struct RARHeaderDataEx header;
    struct RAROpenArchiveDataEx open;
    memset(&open, 0, sizeof open);
    open.ArcName = (char*)arc;
    open.OpenMode = RAR_OM_EXTRACT;
    HANDLE h = openEx(&open);
    if (!h)
        return 1;
    int failures = 0;
    while (readHeaderEx(h, &header) == 0)
        if (processFile(h, RAR_EXTRACT, dest, NULL) != 0)
            ++failures;
    closeArchive(h);
    return failures;
}

/* Extracts one archive through libarchive into dest. The loop's condition stops at the first
   failure, so the result is 0 or 1. */
static int viaLibarchive(const char* arc, const char* dest) {
    /* The later volumes of a set, as bsdtar would need them named. */
    const char* names[8] = {arc, NULL};
    char more[7][4096];
    /* A name containing ".part01.rar" gets its later volumes while they exist: "set.part01.rar"
       adds set.part02.rar, set.part03.rar and so on. The search stops at the first missing volume
       or after part07, which keeps names NULL-terminated within its 8 slots. */
    const char* part = strstr(arc, ".part01.rar");
    if (part) {
        int n = 1;
        for (int i = 2; i <= 8 && n < 7; ++i) {
            snprintf(more[n - 1], sizeof more[0], "%.*s.part%02d.rar", (int)(part - arc), arc, i);
            if (access(more[n - 1], F_OK) != 0)
                break;
            names[n] = more[n - 1];
            names[++n] = NULL;
        }
    }
    struct archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    struct archive* w = archive_write_disk_new();
    /* Restores entry times, and refuses paths containing ".." and writes through symbolic links. */
    archive_write_disk_set_options(w, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    int failures = 0;
    if (archive_read_open_filenames(a, names, 65536) != ARCHIVE_OK)
        failures = 1;
    struct archive_entry* e;
    char path[8192];
    while (!failures && archive_read_next_header(a, &e) == ARCHIVE_OK) {
        /* archive_write_disk writes the pathname as given, relative to the current directory, so
           dest is prefixed here. */
        snprintf(path, sizeof path, "%s/%s", dest, archive_entry_pathname(e));
        archive_entry_set_pathname(e, path);
        if (archive_write_header(w, e) != ARCHIVE_OK) {
            ++failures;
            continue;
        }
        const void* buf;
        size_t size;
        la_int64_t offset;
        int r;
        /* Each block is written at its own offset; ARCHIVE_EOF ends the entry normally, and any
           other result counts as a failure. */
        while ((r = archive_read_data_block(a, &buf, &size, &offset)) == ARCHIVE_OK)
            archive_write_data_block(w, buf, size, offset);
        if (r != ARCHIVE_EOF)
            ++failures;
        archive_write_finish_entry(w);
    }
    archive_write_free(w);
    archive_read_free(a);
    return failures;
}

int main(int argc, char** argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: %s unrar|libarchive LIBRARY DEST REPEAT ARCHIVE...\n", argv[0]);
        return 2;
    }
    /* Any mode other than "unrar" uses libarchive, and argv[2] is then ignored. */
    const int useUnrar = strcmp(argv[1], "unrar") == 0;
    void* lib = NULL;
    if (useUnrar && !(lib = dlopen(argv[2], RTLD_NOW))) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    char* dest = argv[3];
    /* atoi gives 0 for a non-number, so nothing is extracted and the exit status is 0. */
    const int repeat = atoi(argv[4]);
    int failures = 0;
    for (int r = 0; r < repeat; ++r)
        for (int i = 5; i < argc; ++i)
            failures += useUnrar ? viaUnrar(lib, argv[i], dest) : viaLibarchive(argv[i], dest);
    if (failures)
        fprintf(stderr, "%d failures\n", failures);
    return failures ? 1 : 0;
}
