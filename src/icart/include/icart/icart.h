// Intellicart cartridges: the .rom image format with its CRC-16, and the
// cartridge device with per-attribute page devices and bank switching.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "periph/periph.h"

struct cp1600_t;

// The decoded image. Page p (addresses p*256..p*256+255) is bit p % 32 of
// word p / 32 of each bitmap.
struct icartrom_t {
    uint32_t preload[8];
    uint32_t readable[8];
    uint32_t narrow[8];
    uint32_t writable[8];
    uint32_t bankswitched[8];
    uint16_t image[65536];
};

// CRC-16/CCITT-FALSE: polynomial 0x1021, MSB first, no final inversion.
extern const uint16_t crc16_tbl[256];
uint16_t crc16_block(uint16_t crc, const uint8_t *data, int len);

// Decodes the `len` bytes at `data` into `rom` (or only checks them when
// `rom` is none). Returns the bytes the image occupies, or:
//   -1 no data, or fewer bytes than the image's own layout needs
//   -2 bad signature or segment-count complement
//   -3 a segment's CRC does not match
//   -4 a segment's first page is more than one above its last
//   -5 a fine-address byte's first page is more than one above its last
//   -6 the CRC of the attribute and fine-address tables does not match
int icartrom_decode(icartrom_t *rom, const uint8_t *data, long len, int skip_crc);

enum { ICART_PAGE_DEVS = 12 };

struct icart_t {
    periph_t page_dev[ICART_PAGE_DEVS]; // one per accessible attribute combination
    periph_t bs_dev;                    // bank-switch registers at 0x0040-0x005F
    cp1600_t *cpu;
    uint32_t bank_ofs[32]; // per 2K range: offset added before indexing the image
    icartrom_t rom;
    int32_t cache_bs;     // bank switches must invalidate decoded instructions
    uint32_t cache_flags; // as given to icart_register, to undo its declarations
};

// Attribute value R + 2W + 4N + 8B -> page device, -1 for none.
extern const int ic_attr_map[16];

// Reads and decodes the open .rom file. A device that still holds an earlier
// game gives it up (see icart_unregister) only once the new one has decoded.
int icart_init(icart_t *icart, FILE *file, int *size_out);
// -1 for a missing device or bus, or with the bus's message in *error when a
// page device cannot be registered.
int icart_register(icart_t *icart, periph_bus_t *bus, cp1600_t *cpu, uint32_t cache_flags,
                   std::string *error = nullptr);
// Takes every page device and the bank-switch registers off the bus and
// drops the decoded instructions of the pages it had declared cacheable,
// and its entries in the state registry with them.
void icart_unregister(icart_t *icart, periph_bus_t *bus);

// Enters the registered cartridge's state in the registry, under
// `icart_ser_name`; machine assembly calls it once the game is attached.
extern const char icart_ser_name[];
void icart_ser_init(icart_t *icart, ser_registry_t *registry);

uint32_t icart_rd_f(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void icart_wr_f(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t icart_rd_fn(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void icart_wr_fn(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t icart_rd_b(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void icart_wr_b(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t icart_rd_bn(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void icart_wr_bn(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t icart_rd_bs(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void icart_wr_bs(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
