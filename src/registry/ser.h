// The state registry: per device, named pointers to the fields that make up
// its state, in a tree of named hierarchies. Nothing reads it back; its
// duplicate-name checks are what the machine relies on.
#pragma once

#include <cstdint>

enum ser_type_t {
    ser_u8 = 0,
    ser_s8 = 1,
    ser_u16 = 2,
    ser_s16 = 3,
    ser_u32 = 4,
    ser_s32 = 5,
    ser_u64 = 6,
    ser_s64 = 7,
    ser_string = 8,
};

struct ser_key_t {
    ser_key_t *next;
    char *name;
    void *data;
    int type;
    int count;
    uint32_t flags;
};

struct ser_hier_t {
    ser_hier_t *next; // next sibling
    char *name;
    ser_hier_t *parent;
    ser_hier_t *child;
    ser_key_t *keys;
    uint32_t flags;
};

ser_hier_t *ser_new_hierarchy(ser_hier_t *parent, const char *name);
void ser_register(ser_hier_t *hier, const char *name, void *data, int type, int count,
                  uint32_t flags);

// Lookups and removal: a device that leaves the machine (a replaced
// cartridge) takes its hierarchy with it, so its successor may reuse the name.
ser_hier_t *ser_top_level();
ser_hier_t *ser_find_hierarchy(ser_hier_t *parent, const char *name);
ser_key_t *ser_find_key(ser_hier_t *hier, const char *name);
void ser_delete_hierarchy(ser_hier_t *parent, const char *name);
