// Archives from the card are untrusted: list any bytes as an archive and
// extract every member found, under the sanitizers.
#include "zip/zip.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string &work_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vireo_fuzz_zip_XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string archive = work_dir() + "/in.zip";
    std::FILE *f = std::fopen(archive.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    zip_info_t info;
    info.zip_path = archive;
    info.zip_ext_list = ".rom.bin.int.itv";
    if (zip_dir(&info) == 0) {
        for (const zip_entry_t &e : zip_list_entries(info)) {
            std::string out;
            if (zip_extract(archive.c_str(), out, e.offset, "rom", work_dir().c_str()) == 0)
                unlink(out.c_str());
        }
    }
    return 0;
}
