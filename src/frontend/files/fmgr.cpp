#include "frontend/files/fmgr.h"
#include "vireo/vireo.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

namespace fmgr {
fmgr_entry_t files[FMGR_MAX_FILES];
fmgr_entry_t *sortfiles[FMGR_MAX_FILES];
int nfiles = 0;
int sel = -1;
int user_file_format = FMGR_FORMAT_ROM;
} // namespace fmgr

using namespace fmgr;

namespace {

struct ext_kind_t {
    const char *ext;
    int kind;
};

// The front end's own files; the games are whatever the console reads.
constexpr ext_kind_t own_kinds[] = {
    {".sta", FMGR_FORMAT_STATE},
    {".kbd", FMGR_FORMAT_KBD},
    {".set", FMGR_FORMAT_SET},
};

// The kind of a file the console reads: an archive, a memory map (not a
// game of its own) or a game image.
int console_kind(const char *ext) {
    if (strcasecmp(ext, "zip") == 0) return FMGR_FORMAT_ZIP;
    if (strcasecmp(ext, "cfg") == 0) return FMGR_FORMAT_ZERO;
    return FMGR_FORMAT_ROM;
}

// Upper-cased copy for comparison, NUL included. Bytes 0x81-0x9F and 0xE0-0xEF
// lead two-byte characters whose second byte may look like a lower-case
// letter: the pair is copied unchanged.
std::string upper_key(const std::string &name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (size_t i = 0; i < name.size(); i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
            out += char(c);
            if (i + 1 < name.size()) out += name[++i];
        } else {
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
        }
    }
    out += '\0';
    return out;
}

// Byte comparison as signed chars, so names with bytes of 0x80 and above sort
// before plain ASCII ones.
int compare_names(const std::string &a, const std::string &b) {
    std::string ka = upper_key(a), kb = upper_key(b);
    for (size_t i = 0;; i++) {
        signed char ca = i < ka.size() ? static_cast<signed char>(ka[i]) : 0;
        signed char cb = i < kb.size() ? static_cast<signed char>(kb[i]) : 0;
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

bool natural_order = false;

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Compares the digit runs starting at a[i] and b[j] as numbers (leading
// zeros aside, any length), moving i and j past them.
int compare_numbers(const std::string &a, size_t &i, const std::string &b, size_t &j) {
    while (i < a.size() && a[i] == '0') i++;
    while (j < b.size() && b[j] == '0') j++;
    size_t ei = i, ej = j;
    while (ei < a.size() && is_digit(a[ei])) ei++;
    while (ej < b.size() && is_digit(b[ej])) ej++;
    int r = 0;
    if (ei - i != ej - j)
        r = ei - i < ej - j ? -1 : 1;
    else
        r = a.compare(i, ei - i, b, j, ej - j);
    i = ei;
    j = ej;
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int compare_natural(const std::string &a, const std::string &b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            if (int r = compare_numbers(a, i, b, j)) return r;
            continue;
        }
        const char ca = fold(a[i]), cb = fold(b[j]);
        if (ca != cb) return (unsigned char)ca < (unsigned char)cb ? -1 : 1;
        i++;
        j++;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // Equal but for case or leading zeros: still one fixed order.
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

bool goes_before(const fmgr_entry_t *e, const fmgr_entry_t *pivot) {
    if (e->is_dir != pivot->is_dir) return e->is_dir;
    if (natural_order) return compare_natural(e->name, pivot->name) < 0;
    return compare_names(e->name, pivot->name) < 0;
}

bool entry_is_dir(const std::string &dir, const dirent *d) {
    if (d->d_type == DT_DIR) return true;
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_LNK) return false;
    struct stat st;
    return stat((dir + d->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Directory reading order is often already sorted, which is the worst case of
// the first-element pivot: shuffle first.
void shuffle(fmgr_entry_t **list, int n) {
    for (int i = n - 1; i > 0; i--) std::swap(list[i], list[std::rand() % (i + 1)]);
}

// Reads the entries of dir (hidden ones skipped) into files[from...] while
// they pass `want`; returns the new count.
template <typename Want>
int read_dir(const std::string &dir, int from, int max, Want want) {
    DIR *d = opendir(dir.c_str());
    if (!d) return from;
    int n = from;
    while (n < max) {
        dirent *ent = readdir(d);
        if (!ent) break;
        if (ent->d_name[0] == '.') continue;
        bool is_dir = entry_is_dir(dir, ent);
        if (!want(is_dir, ent->d_name)) continue;
        files[n].is_dir = is_dir;
        files[n].name = std::string(ent->d_name) + (is_dir ? "/" : "");
        sortfiles[n] = &files[n];
        n++;
    }
    closedir(d);
    return n;
}

std::string with_slash(const char *path) {
    std::string dir = path;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

} // namespace

int psp_fmgr_getExtId(const char *name) {
    const char *dot = std::strrchr(name, '.');
    if (!dot) return FMGR_FORMAT_ZERO;
    for (const ext_kind_t &k : own_kinds) {
        if (strcasecmp(dot, k.ext) == 0) return k.kind;
    }
    for (const char *const *e = vireo_extensions(); *e; e++)
        if (strcasecmp(dot + 1, *e) == 0) return console_kind(*e);
    return FMGR_FORMAT_ZERO;
}

const std::string &fmgr_zip_game_extensions() {
    static const std::string list = [] {
        std::string out;
        for (const char *const *e = vireo_extensions(); *e; e++)
            if (console_kind(*e) == FMGR_FORMAT_ROM) out += std::string(".") + *e;
        return out;
    }();
    return list;
}

void sort(fmgr_entry_t **list, int first, int last) {
    while (first < last) {
        fmgr_entry_t *pivot = list[first];
        int mid = first;
        for (int i = first + 1; i <= last; i++) {
            if (goes_before(list[i], pivot)) std::swap(list[++mid], list[i]);
        }
        std::swap(list[first], list[mid]);
        // Recurse into the smaller side only, so the depth stays logarithmic.
        if (mid - first < last - mid) {
            sort(list, first, mid - 1);
            first = mid + 1;
        } else {
            sort(list, mid + 1, last);
            last = mid - 1;
        }
    }
}

void fmgr_set_natural_order(bool on) {
    natural_order = on;
}

bool fmgr_natural_less(const std::string &a, const std::string &b) {
    return compare_natural(a, b) < 0;
}

void getDir(const std::string &path) {
    files[0] = {true, ".."};
    sortfiles[0] = &files[0];
    std::string dir = with_slash(path.c_str());
    nfiles = read_dir(dir, 1, FMGR_MAX_FILES, [](bool is_dir, const char *name) {
        if (is_dir) return true;
        int kind = psp_fmgr_getExtId(name);
        return kind == user_file_format ||
               (kind == FMGR_FORMAT_ZIP && user_file_format != FMGR_FORMAT_KBD);
    });
    shuffle(sortfiles + 1, nfiles - 1);
    sort(sortfiles, 1, nfiles - 1);
}

int psp_fmgr_get_dir_list(const char *path, int max, char **names) {
    int limit = std::min<int>(max, FMGR_MAX_FILES);
    if (limit <= 0) return 0;
    int n = read_dir(with_slash(path), 0, limit, [](bool is_dir, const char *) { return is_dir; });
    shuffle(sortfiles, n);
    sort(sortfiles, 0, n - 1);
    for (int i = 0; i < n; i++) names[i] = strdup(sortfiles[i]->name.c_str());
    return n;
}
