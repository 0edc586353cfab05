/*
 * Builds and searches a tree of named hierarchies whose keys point at the devices' live fields.
 * Siblings and keys are appended at the tail, so a walk meets them in registration order. Names
 * must be unique within their parent, and a duplicate ends the program.
 */
#include "registry/ser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

ser_hier_t *ser_top = nullptr;
uint32_t ser_loads = 0;

// A null parent stands for the top level, which lets the callers treat roots and nested
// hierarchies alike through one list head.
ser_hier_t **ser_children(ser_hier_t *parent) {
    return parent ? &parent->child : &ser_top;
}

void ser_free_keys(ser_key_t *k) {
    while (k) {
        ser_key_t *next = k->next;
        free(k->name);
        delete k;
        k = next;
    }
}

void ser_free_hier(ser_hier_t *h) {
    ser_hier_t *c = h->child;
    while (c) {
        ser_hier_t *next = c->next;
        ser_free_hier(c);
        c = next;
    }
    ser_free_keys(h->keys);
    free(h->name);
    delete h;
}

} // namespace

ser_hier_t *ser_top_level() {
    return ser_top;
}

ser_hier_t *ser_find_hierarchy(ser_hier_t *parent, const char *name) {
    for (ser_hier_t *h = *ser_children(parent); h; h = h->next)
        if (!strcmp(h->name, name)) return h;
    return nullptr;
}

ser_key_t *ser_find_key(ser_hier_t *hier, const char *name) {
    for (ser_key_t *k = hier->keys; k; k = k->next)
        if (!strcmp(k->name, name)) return k;
    return nullptr;
}

ser_hier_t *ser_new_hierarchy(ser_hier_t *parent, const char *name) {
    if (ser_find_hierarchy(parent, name)) {
        fprintf(stderr, "Error: Duplicate hier '%s' in serializer\n", name);
        exit(1);
    }
    auto *h = new ser_hier_t{};
    h->name = strdup(name);
    h->parent = parent;
    ser_hier_t **tail = ser_children(parent);
    while (*tail) tail = &(*tail)->next;
    *tail = h;
    return h;
}

void ser_register(ser_hier_t *hier, const char *name, void *data, int type, int count,
                  uint32_t flags) {
    ser_register_strided(hier, name, data, type, count, 0, flags);
}

void ser_register_strided(ser_hier_t *hier, const char *name, void *data, int type, int count,
                          int stride, uint32_t flags) {
    if (ser_find_key(hier, name)) {
        fprintf(stderr, "Error: Duplicate key '%s' in serializer\n", name);
        exit(1);
    }
    auto *k = new ser_key_t{};
    // The key owns a copy of its name but only borrows data, so the field must stay at its address
    // while the key is registered.
    k->name = strdup(name);
    k->data = data;
    k->type = type;
    k->count = count;
    k->flags = flags & ~ser_fixed;
    k->stride = stride;
    k->fixed = (flags & ser_fixed) != 0;
    ser_key_t **tail = &hier->keys;
    while (*tail) tail = &(*tail)->next;
    *tail = k;
    // Bit 0 of the flags selects mark 1, otherwise 2, and the marks gather in every ancestor: a
    // parent with keys of both kinds below it ends up with 3. ser_fixed does not touch that bit.
    uint32_t mark = (flags & 1) ? 1 : 2;
    for (ser_hier_t *h = hier; h; h = h->parent) h->flags |= mark;
}

void ser_set_hooks(ser_hier_t *hier, const ser_hooks_t &hooks) {
    hier->hooks = hooks;
}

// periph_tick compares this count before and after each device's tick, and abandons its slice when
// it has changed.
void ser_count_load() {
    ser_loads++;
}
uint32_t ser_load_count() {
    return ser_loads;
}

int ser_type_size(int type) {
    switch (type) {
    case ser_u8:
    case ser_s8:
        return 1;
    case ser_u16:
    case ser_s16:
        return 2;
    case ser_u32:
    case ser_s32:
        return 4;
    case ser_u64:
    case ser_s64:
        return 8;
    default:
        return 0;
    }
}

// Unlinks the hierarchy before freeing it with its whole subtree; an unknown name changes nothing.
// Marks already passed up to the ancestors stay set.
void ser_delete_hierarchy(ser_hier_t *parent, const char *name) {
    for (ser_hier_t **p = ser_children(parent); *p; p = &(*p)->next) {
        if (!strcmp((*p)->name, name)) {
            ser_hier_t *h = *p;
            *p = h->next;
            ser_free_hier(h);
            return;
        }
    }
}
