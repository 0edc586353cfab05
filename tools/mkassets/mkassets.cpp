// Builds vireo's free assets into a run directory: the boot ROM (exec.bin),
// the GROM (grom.bin), an empty ECS image (ecs.bin), the demo cartridges (roms/, game.bin), the
// keypad skin (graphics/default/) and the help text. None of it comes from the console's own ROMs.
//
//   vireo-mkassets ASSETS_DIR OUT_DIR
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "frontend/screen/font.h"

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot write " + path);
    fclose(f);
}

std::vector<uint8_t> big_endian(const std::vector<uint16_t> &words) {
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        out.push_back((uint8_t)(w >> 8));
        out.push_back((uint8_t)w);
    }
    return out;
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The files users replace with their own (system ROMs, the first game). The
// builder refreshes one only while it still holds what the builder last
// wrote, which it remembers in .free-assets; a user's file is never
// overwritten.
class user_files {
  public:
    explicit user_files(std::string dir) : dir_(std::move(dir)) {
        std::ifstream in(dir_ + "/" + stamp_name);
        // A run directory from before the record was kept holds only our files.
        first_ = !in;
        std::string name, hash;
        while (in >> name >> hash) written_[name] = hash;
    }
    void write(const std::string &name, const std::vector<uint8_t> &bytes) {
        const std::string path = dir_ + "/" + name;
        std::ifstream exists(path, std::ios::binary);
        if (exists && !first_ &&
            (!written_.count(name) || written_[name] != digest(read_bytes(path)))) {
            printf("vireo-mkassets: keeping your own %s\n", name.c_str());
            return;
        }
        write_bytes(path, bytes);
        written_[name] = digest(bytes);
    }
    ~user_files() {
        std::ofstream out(dir_ + "/" + stamp_name);
        for (const auto &[name, hash] : written_) out << name << ' ' << hash << '\n';
    }

  private:
    static constexpr const char *stamp_name = ".free-assets";
    // FNV-1a over the contents: only tells our own files from others.
    static std::string digest(const std::vector<uint8_t> &bytes) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
        char text[32];
        snprintf(text, sizeof text, "%016llx-%zu", (unsigned long long)h, bytes.size());
        return text;
    }
    std::string dir_;
    bool first_ = false;
    std::map<std::string, std::string> written_;
};

asm_result_t assemble(const std::string &src, const std::string &what) {
    asm_result_t r = asm_assemble(src, 0x5000);
    if (!r.ok()) throw std::runtime_error(what + ":\n" + asm_error_text(r));
    return r;
}

// The boot ROM: 4096 words at $1000 in a 10-bit ROM.
void make_exec(const std::string &assets, user_files &own) {
    asm_result_t r = assemble(read_text(assets + "/boot/boot.asm"), "boot ROM");
    std::vector<uint16_t> image(4096, 0);
    if (asm_copy(r, image.data(), 0x1000, 4096) < 0)
        throw std::runtime_error("boot ROM outside $1000-$1FFF");
    for (uint16_t w : image)
        if (w > 0x3FF) throw std::runtime_error("boot ROM word wider than 10 bits");
    own.write("exec.bin", big_endian(image));
}

// The GROM: 256 cards of 8 rows. Cards 0-95 show the characters 32-127 in
// the 8x8 font, 96-111 the sixteen combinations of 4x4 quadrants (bit 3 top
// left, 2 top right, 1 bottom left, 0 bottom right), 112 a checkerboard,
// 113-120 bars filling from the bottom, 121-127 solid; 128-255 are 0-127 in
// inverse.
void make_grom(user_files &own) {
    std::vector<uint8_t> grom(2048, 0);
    auto card = [&](int c) { return &grom[c * 8]; };
    for (int c = 0; c < 96; c++) memcpy(card(c), &psp_font_8x8[(c + 32) * 8], 8);
    for (int q = 0; q < 16; q++) {
        uint8_t top = (uint8_t)((q & 8 ? 0xF0 : 0) | (q & 4 ? 0x0F : 0));
        uint8_t bottom = (uint8_t)((q & 2 ? 0xF0 : 0) | (q & 1 ? 0x0F : 0));
        for (int r = 0; r < 8; r++) card(96 + q)[r] = r < 4 ? top : bottom;
    }
    for (int r = 0; r < 8; r++) card(112)[r] = r & 1 ? 0x55 : 0xAA;
    for (int b = 1; b <= 8; b++)
        for (int r = 8 - b; r < 8; r++) card(112 + b)[r] = 0xFF;
    for (int c = 121; c < 128; c++) memset(card(c), 0xFF, 8);
    for (int c = 0; c < 128; c++)
        for (int r = 0; r < 8; r++) card(128 + c)[r] = (uint8_t)~card(c)[r];
    own.write("grom.bin", grom);
}

// The ECS image: three 4096-word pages, empty. It lets the machine be built
// with the ECS switched on (its RAM, second sound generator and keyboard);
// games that call the ECS's own ROM routines need the user's ecs.bin.
void make_ecs(user_files &own) {
    own.write("ecs.bin", big_endian(std::vector<uint16_t>(3 * 4096, 0)));
}

// A tone period of the sound generator: its square wave runs at
// 894886.25 / (8 x period) Hz.
constexpr int tone_period(double hz) {
    return int(894886.25 / (8 * hz) + 0.5);
}

// The Colours demo's tune, a rising and falling A major arpeggio: notes of
// (frequency, frames).
constexpr std::pair<double, int> colours_tune[] = {
    {440.0, 12}, {554.37, 12}, {659.26, 12}, {880.0, 24}, {659.26, 12}, {554.37, 12}, {440.0, 30},
};

// What the Intellicart demo says with the speech module on: addresses in
// the built-in speech ROM, "hello" and "vireo".
constexpr int balls_speech[] = {6, 7};

struct demo_t {
    int balls;
    std::string title;
    std::vector<std::pair<double, int>> tune;
    std::vector<int> speech;
};

std::string decle_list(const std::vector<int> &values) {
    std::string out = "DECLE ";
    for (int v : values) out += std::to_string(v) + ", ";
    return out + "0\n";
}

std::string demo_source(const std::string &assets, const demo_t &d) {
    std::string src = "NBALLS EQU " + std::to_string(d.balls) + "\nNBALLS_WORDS EQU " +
                      std::to_string(d.balls * 4) + "\n" + read_text(assets + "/demo/colours.asm");
    std::vector<int> title, tune;
    for (char ch : d.title) title.push_back((unsigned char)ch);
    for (const auto &[hz, frames] : d.tune) {
        tune.push_back(tone_period(hz));
        tune.push_back(frames);
    }
    return src + "\ntitle: " + decle_list(title) + "tune: " + decle_list(tune) +
           "speech: " + decle_list(d.speech);
}

// CRC-16/CCITT-FALSE, bit by bit (the cartridge code has the table form).
uint16_t crc16(uint16_t crc, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        crc ^= (uint16_t)(data[i] << 8);
        for (int b = 0; b < 8; b++) crc = (uint16_t)(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

// An Intellicart image of the assembled words: one segment per run of
// pages, readable 16-bit memory over exactly those pages.
std::vector<uint8_t> intellicart_image(const asm_result_t &r) {
    std::vector<uint16_t> mem(65536, 0);
    std::vector<bool> used(256, false);
    for (const auto &seg : r.segments)
        for (size_t i = 0; i < seg.words.size(); i++) {
            uint32_t a = seg.addr + (uint32_t)i;
            mem[a & 0xFFFF] = seg.words[i];
            used[(a >> 8) & 0xFF] = true;
        }
    std::vector<uint8_t> out = {0xA8, 0, 0};
    int segments = 0;
    uint8_t attr[16] = {}, fine[32] = {};
    for (int p = 0; p < 256;) {
        if (!used[p]) {
            p++;
            continue;
        }
        int last = p;
        while (last + 1 < 256 && used[last + 1] && (last + 1) % 8 != 0) last++;
        size_t start = out.size();
        out.push_back((uint8_t)p);
        out.push_back((uint8_t)last);
        for (int a = p * 256; a < (last + 1) * 256; a++) {
            out.push_back((uint8_t)(mem[a] >> 8));
            out.push_back((uint8_t)mem[a]);
        }
        uint16_t crc = crc16(0xFFFF, &out[start], out.size() - start);
        out.push_back((uint8_t)(crc >> 8));
        out.push_back((uint8_t)crc);
        int range = p / 8;
        attr[range / 2] |= (uint8_t)(0x1 << (range & 1 ? 4 : 0));
        uint8_t bounds = (uint8_t)((p % 8) << 4 | (last % 8));
        fine[range & 1 ? 16 + range / 2 : range / 2] = bounds;
        segments++;
        p = last + 1;
    }
    // Ranges without pages: first page one above the last.
    for (int range = 0; range < 32; range++) {
        uint8_t &f = fine[range & 1 ? 16 + range / 2 : range / 2];
        bool has = (attr[range / 2] >> (range & 1 ? 4 : 0)) & 0xF;
        if (!has) f = 0x10;
    }
    out[1] = (uint8_t)segments;
    out[2] = (uint8_t)(segments ^ 0xFF);
    size_t table = out.size();
    out.insert(out.end(), attr, attr + 16);
    out.insert(out.end(), fine, fine + 32);
    uint16_t crc = crc16(0xFFFF, &out[table], 48);
    out.push_back((uint8_t)(crc >> 8));
    out.push_back((uint8_t)crc);
    return out;
}

void make_demos(const std::string &assets, const std::string &out, user_files &own) {
    const demo_t colours_demo = {
        2, "VIREO  COLOURS", {std::begin(colours_tune), std::end(colours_tune)}, {}};
    asm_result_t colours = assemble(demo_source(assets, colours_demo), "Colours demo");
    std::vector<uint8_t> bin = big_endian(asm_image(colours));
    std::string cfg = asm_cfg(colours);
    write_bytes(out + "/roms/colours.bin", bin);
    write_bytes(out + "/roms/colours.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));
    own.write("game.bin", bin);
    own.write("game.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));

    const demo_t balls_demo = {
        8, "INTELLICART DEMO", {}, {std::begin(balls_speech), std::end(balls_speech)}};
    asm_result_t balls = assemble(demo_source(assets, balls_demo), "Balls demo");
    write_bytes(out + "/roms/balls.rom", intellicart_image(balls));
}

// ---- keypad skin ----

struct rgba_image {
    int w, h;
    std::vector<uint8_t> px; // RGBA
    rgba_image(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_ * 4, 0) {}
    void set(int x, int y, uint32_t rgba) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t *p = &px[((size_t)y * w + x) * 4];
        p[0] = (uint8_t)(rgba >> 24), p[1] = (uint8_t)(rgba >> 16), p[2] = (uint8_t)(rgba >> 8),
        p[3] = (uint8_t)rgba;
    }
    void fill(int x0, int y0, int ww, int hh, uint32_t rgba) {
        for (int y = y0; y < y0 + hh; y++)
            for (int x = x0; x < x0 + ww; x++) set(x, y, rgba);
    }
    // A character of the 8x8 font, scaled by 2.
    void glyph(int x0, int y0, char c, uint32_t rgba) {
        const unsigned char *g = &psp_font_8x8[(unsigned char)c * 8];
        for (int r = 0; r < 8; r++)
            for (int b = 0; b < 8; b++)
                if (g[r] & (0x80 >> b)) fill(x0 + 2 * b, y0 + 2 * r, 2, 2, rgba);
    }
};

void write_png(const std::string &path, const rgba_image &img) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        throw std::runtime_error("libpng failed on " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)img.w, (png_uint_32)img.h, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.h; y++)
        png_write_row(png, const_cast<png_bytep>(&img.px[(size_t)y * img.w * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

constexpr uint32_t key_face = 0x304070E0, key_edge = 0xC0D0F0FF, label = 0xFFFFFFFF;
constexpr uint32_t key_dim = 0x30407070, lit_face = 0xF0C020F0, lit_label = 0x000000FF;

// A 150x150 keypad: 3x3 keys 40 pixels wide, 43 apart, labels in the middle.
rgba_image keypad(const char *labels, bool dim_centre_only_shown) {
    rgba_image img(150, 150);
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            int x = 1 + 43 * col + 12, y = 1 + 43 * row + 12;
            uint32_t face = dim_centre_only_shown ? key_dim : key_face;
            img.fill(x - 1, y - 1, 42, 42, key_edge);
            img.fill(x, y, 40, 40, face);
            char c = labels[row * 3 + col];
            if (c != ' ') img.glyph(x + 12, y + 12, c, label);
        }
    return img;
}

// The highlight sheet: cell (col, row) at (64 col, 64 row) shows that key lit.
rgba_image highlights(const char *labels) {
    rgba_image img(192, 192);
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            int x = 64 * col + 12, y = 64 * row + 12;
            img.fill(x - 1, y - 1, 42, 42, key_edge);
            img.fill(x, y, 40, 40, lit_face);
            char c = labels[row * 3 + col];
            if (c != ' ') img.glyph(x + 12, y + 12, c, lit_label);
        }
    return img;
}

void make_skin(const std::string &out) {
    const std::string dir = out + "/graphics/default";
    const char *digits = "123456789";
    const char *actions = "T TL RC0E";
    write_png(dir + "/nums.png", keypad(digits, false));
    write_png(dir + "/nums_t.png", keypad(digits, true));
    write_png(dir + "/nums_s.png", highlights(digits));
    write_png(dir + "/nums_c.png", keypad(actions, false));
    write_png(dir + "/nums_c_t.png", keypad(actions, true));
    write_png(dir + "/nums_c_s.png", highlights(actions));
}

void make_dir(const std::string &path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + path);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: vireo-mkassets ASSETS_DIR OUT_DIR\n");
        return 2;
    }
    const std::string assets = argv[1], out = argv[2];
    try {
        for (const char *d :
             {"", "/roms", "/graphics", "/graphics/default", "/set", "/kbd", "/scr"})
            make_dir(out + d);
        user_files own(out);
        make_exec(assets, own);
        make_grom(own);
        make_ecs(own);
        make_demos(assets, out, own);
        make_skin(out);
        std::string help = read_text(assets + "/help/help.txt");
        write_bytes(out + "/help.txt", std::vector<uint8_t>(help.begin(), help.end()));
    } catch (const std::exception &e) {
        fprintf(stderr, "vireo-mkassets: %s\n", e.what());
        return 1;
    }
    return 0;
}
