// Plain memories on the bus: ROM, RAM, page-switched ROM and the RA-3-9600A
// pattern area, plus the ROM image readers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "periph/periph.h"

struct mem_banksw_t {
    uint8_t sel_page; // page currently selected for the 4K segment
    uint8_t own_page; // page at which this device answers there, 0xFF never
};

struct mem_t {
    periph_t periph;
    uint16_t *image;
    uint32_t base_addr;
    uint32_t data_mask;
    mem_banksw_t banksw[16];
    uint32_t image_len; // words in image; for a paged ROM, the words it answers for
    uint32_t noise;     // RA-3-9600A: the read noise generator (minimal standard LCG)
};

extern const uint16_t ra3_9600a_pat[8];

int mem_make_rom(mem_t *mem, int width, uint32_t addr, int size_log2, uint16_t *image);
int mem_make_ram(mem_t *mem, int width, uint32_t addr, int size_log2);
int mem_make_prom(mem_t *mem, int width, uint32_t addr, uint32_t size, int page,
                  uint16_t *image);
int mem_make_9600a(mem_t *mem, uint32_t addr, int size_log2);

uint32_t mem_rd_8(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t mem_rd_10(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t mem_rd_16(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t mem_rd_gen(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void mem_wr_8(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void mem_wr_10(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void mem_wr_16(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void mem_wr_gen(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);

uint32_t mem_rd_p16(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void mem_wr_p16(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void mem_pk_p16(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void mem_rs_p16(periph_t *p);

uint32_t mem_rd_g16(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);

void mem_ser_init(periph_t *p);

int file_exists(const char *path);
// ROM image readers: up to `len` bytes widened to words, or up to `count`
// big-endian words. They return how many words they read, or -1 without
// reading for a missing file or buffer or a length outside 0-65536.
int file_read_rom8(FILE *f, int len, uint16_t *buf);
int file_read_rom16(FILE *f, int count, uint16_t *buf);
