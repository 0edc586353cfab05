// The SP0256's decoding tables: filter coefficient magnitudes and the field
// layouts of the parameter-load instructions.
#include <array>

#include "ivoice/ivoice.h"

namespace {

// Magnitudes grow in four linear pieces, finest near zero and near the
// poles' stability limit.
constexpr std::array<uint16_t, 128> make_qtbl() {
    std::array<uint16_t, 128> t{};
    for (int i = 1; i < 128; i++) {
        if (i <= 37)
            t[i] = static_cast<uint16_t>(8 * i + 1);
        else if (i <= 69)
            t[i] = static_cast<uint16_t>(4 * i + 149);
        else if (i <= 97)
            t[i] = static_cast<uint16_t>(2 * i + 287);
        else
            t[i] = static_cast<uint16_t>(i + 384);
    }
    return t;
}

} // namespace

constexpr std::array<uint16_t, 128> qtbl = make_qtbl();
static_assert(make_qtbl()[37] == 297 && make_qtbl()[38] == 301 && make_qtbl()[69] == 425);
static_assert(make_qtbl()[70] == 427 && make_qtbl()[97] == 481 && make_qtbl()[98] == 482);
static_assert(make_qtbl()[127] == 511);

// Per opcode and data format: the first and last field descriptor used.
// Opcodes 0, 1, 13 and 14 load no parameters.
const int16_t sp0256_df_idx[16][4][2] = {
    {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},         // 0: page / return
    {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},         // 1: set mode
    {{17, 22}, {17, 24}, {25, 30}, {25, 32}},         // 2
    {{83, 94}, {129, 142}, {97, 108}, {145, 158}},    // 3
    {{83, 96}, {129, 144}, {97, 110}, {145, 160}},    // 4
    {{73, 77}, {74, 77}, {78, 82}, {79, 82}},         // 5
    {{33, 36}, {34, 37}, {38, 41}, {39, 42}},         // 6
    {{127, 128}, {127, 128}, {127, 128}, {127, 128}}, // 7
    {{1, 14}, {1, 16}, {1, 14}, {1, 16}},             // 8: every parameter, 8 bits each
    {{45, 56}, {45, 58}, {59, 70}, {59, 72}},         // 9
    {{161, 166}, {162, 166}, {169, 174}, {170, 174}}, // 10
    {{111, 116}, {111, 118}, {119, 124}, {119, 126}}, // 11
    {{161, 168}, {162, 168}, {169, 176}, {170, 176}}, // 12
    {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},         // 13: call
    {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},         // 14: jump
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},                 // 15: pause
};

// Field descriptors: bits 0-3 length, 4-7 left shift, 8-11 parameter,
// 12 signed delta, 13 replace the bits above the shift only, 14 clear the
// last section first, 15 clear every parameter first.
const uint16_t sp0256_datafmt[177] = {
    0x8000, 0x8008, 0x0108, 0x0208, 0x0308, 0x0408, 0x0508, 0x0608, 0x0708, 0x0808, 0x0908, 0x0A08,
    0x0B08, 0x0C08, 0x0D08, 0x0E08, 0x0F08, 0x8026, 0x0108, 0x0834, 0x0926, 0x0A17, 0x0B26, 0x0C08,
    0x0D08, 0x8026, 0x0108, 0x0816, 0x0917, 0x0A08, 0x0B08, 0x0C08, 0x0D08, 0x4000, 0x0026, 0x2926,
    0x2B26, 0x2D08, 0x4000, 0x0026, 0x2917, 0x2B08, 0x2D08, 0x0000, 0x0000, 0x1024, 0x1105, 0x1243,
    0x1333, 0x1443, 0x1533, 0x1643, 0x1733, 0x1833, 0x1924, 0x1A14, 0x1B24, 0x1C05, 0x1D05, 0x1024,
    0x1105, 0x1214, 0x1324, 0x1414, 0x1524, 0x1614, 0x1724, 0x1814, 0x1915, 0x1A05, 0x1B05, 0x1C05,
    0x1D05, 0x4000, 0x0026, 0x2335, 0x2535, 0x2735, 0x4000, 0x0026, 0x2326, 0x2526, 0x2726, 0x8026,
    0x0108, 0x0243, 0x0335, 0x0443, 0x0535, 0x0643, 0x0735, 0x0834, 0x0926, 0x0A17, 0x0B26, 0x0E05,
    0x0F05, 0x8026, 0x0108, 0x0216, 0x0326, 0x0416, 0x0526, 0x0616, 0x0726, 0x0816, 0x0917, 0x0A08,
    0x0B08, 0x0E05, 0x0F05, 0x1024, 0x1105, 0x1833, 0x1924, 0x1A14, 0x1B24, 0x1C05, 0x1D05, 0x1024,
    0x1105, 0x1814, 0x1915, 0x1A05, 0x1B05, 0x1C05, 0x1D05, 0x0026, 0x0108, 0x8026, 0x0108, 0x0243,
    0x0335, 0x0443, 0x0535, 0x0643, 0x0735, 0x0834, 0x0926, 0x0A17, 0x0B26, 0x0C08, 0x0D08, 0x0E05,
    0x0F05, 0x8026, 0x0108, 0x0216, 0x0326, 0x0416, 0x0526, 0x0616, 0x0726, 0x0816, 0x0917, 0x0A08,
    0x0B08, 0x0C08, 0x0D08, 0x0E05, 0x0F05, 0x4000, 0x0026, 0x0108, 0x2335, 0x2535, 0x2735, 0x0E05,
    0x0F05, 0x4000, 0x0026, 0x0108, 0x2326, 0x2526, 0x2726, 0x0E05, 0x0F05,
};
