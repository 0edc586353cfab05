/*
 * Builds and tears down a tree of named hierarchies whose keys point at fields elsewhere. The
 * registry owns the nodes and their copied names but not the data behind the keys, which must
 * outlive any use of them. Registration goes through a duplicate check first; a refusal is
 * recorded in the registry and the tree stays as it was. Deleting a hierarchy, or the registry,
 * frees everything beneath it.
 */
#include "registry/ser.h"

#include <cstdlib>
#include <cstring>

#include "registry/result.h"

namespace {

void ser_free_keys(ser_key_t *k) {
    while (k) {
        ser_key_t *next = k->next;
        free(k->name);
        delete k;
        k = next;
    }
}

void ser_free_list(ser_hier_t *h);

void ser_free_hier(ser_hier_t *h) {
    // The hook runs while the node, its keys and its children still exist. A child's own hook
    // therefore runs after its parent's, and must not need what the parent's has released.
    if (h->hooks.release) h->hooks.release(h->hooks.opaque);
    ser_free_list(h->child);
    ser_free_keys(h->keys);
    free(h->id);
    free(h->name);
    delete h;
}

void ser_free_list(ser_hier_t *h) {
    while (h) {
        ser_hier_t *next = h->next;
        ser_free_hier(h);
        h = next;
    }
}

// Keeps the first refusal: it is the one the machine stops with.
void ser_refuse(ser_registry_t *registry, const result_t &why) {
    if (registry->error.empty()) registry->error = why.error;
}

ser_hier_t *ser_find_in(ser_hier_t *list, const char *name) {
    for (ser_hier_t *h = list; h; h = h->next)
        if (!strcmp(h->name, name)) return h;
    return nullptr;
}

// Names need to be unique only among siblings, so the same name may occur under different parents.
// The new node goes to the end, which keeps the list in order of registration, and the name is
// copied, so the caller's buffer may be temporary.
ser_hier_t *ser_append(ser_registry_t *registry, ser_hier_t *parent, ser_hier_t **list,
                       const char *name) {
    if (ser_find_in(*list, name)) {
        ser_refuse(registry, result_fail("Error: Duplicate hier '%s' in serializer\n", name));
        return nullptr;
    }
    auto *h = new ser_hier_t{};
    h->registry = registry;
    h->name = strdup(name);
    h->version = 1;
    h->parent = parent;
    while (*list) list = &(*list)->next;
    *list = h;
    return h;
}

void ser_unlink(ser_hier_t **list, const char *name) {
    // Walking the links instead of the nodes lets the head be removed like any other entry. The
    // first match is enough, as siblings never share a name.
    for (ser_hier_t **p = list; *p; p = &(*p)->next) {
        if (!strcmp((*p)->name, name)) {
            ser_hier_t *h = *p;
            *p = h->next;
            ser_free_hier(h);
            return;
        }
    }
}

} // namespace

ser_registry_t::~ser_registry_t() {
    ser_free_list(top);
}

ser_hier_t *ser_find_hierarchy(ser_registry_t *registry, const char *name) {
    return ser_find_in(registry->top, name);
}

ser_hier_t *ser_find_hierarchy(ser_hier_t *parent, const char *name) {
    return parent ? ser_find_in(parent->child, name) : nullptr;
}

ser_key_t *ser_find_key(ser_hier_t *hier, const char *name) {
    if (!hier) return nullptr;
    for (ser_key_t *k = hier->keys; k; k = k->next)
        if (!strcmp(k->name, name)) return k;
    return nullptr;
}

ser_hier_t *ser_new_hierarchy(ser_registry_t *registry, const char *name) {
    return ser_append(registry, nullptr, &registry->top, name);
}

ser_hier_t *ser_new_hierarchy(ser_hier_t *parent, const char *name) {
    return parent ? ser_append(parent->registry, parent, &parent->child, name) : nullptr;
}

void ser_register(ser_hier_t *hier, const char *name, void *data, int type, int count,
                  uint32_t flags) {
    ser_register_strided(hier, name, data, type, count, 0, flags);
}

void ser_register_strided(ser_hier_t *hier, const char *name, void *data, int type, int count,
                          int stride, uint32_t flags) {
    if (!hier) return;
    if (ser_find_key(hier, name)) {
        ser_refuse(hier->registry, result_fail("Error: Duplicate key '%s' in serializer\n", name));
        return;
    }
    auto *k = new ser_key_t{};
    k->name = strdup(name);
    k->data = data;
    k->type = type;
    k->count = count;
    // Flags of 0x101 are stored as 1 with fixed set to true.
    k->flags = flags & ~ser_fixed;
    k->stride = stride;
    k->fixed = (flags & ser_fixed) != 0;
    k->since = 1;
    ser_key_t **tail = &hier->keys;
    while (*tail) tail = &(*tail)->next;
    *tail = k;
    // Bit 0 of the key's flags picks the mark: set gives 1, clear gives 2. Every ancestor gets it
    // too, so a hierarchy with both kinds below it ends up with 3. Deleting a hierarchy does not
    // take its marks back from its parents.
    uint32_t mark = (flags & 1) ? 1 : 2;
    for (ser_hier_t *h = hier; h; h = h->parent) h->flags |= mark;
}

void ser_set_hooks(ser_hier_t *hier, const ser_hooks_t &hooks) {
    if (hier) hier->hooks = hooks;
}

void ser_set_section(ser_hier_t *hier, const char *id, uint32_t version) {
    if (!hier) return;
    free(hier->id);
    hier->id = id ? strdup(id) : nullptr;
    hier->version = version;
}

// Call it after the key is registered: a name that is not found is passed over without an error.
// Registration itself leaves since at 1 and has_default false.
void ser_added(ser_hier_t *hier, const char *name, uint32_t since, int64_t value) {
    if (ser_key_t *k = ser_find_key(hier, name)) {
        k->since = since;
        k->has_default = true;
        k->default_value = value;
    }
}

void ser_added_without_default(ser_hier_t *hier, const char *name, uint32_t since) {
    if (ser_key_t *k = ser_find_key(hier, name)) {
        k->since = since;
        k->has_default = false;
    }
}

const char *ser_section_id(const ser_hier_t *hier) {
    return hier->id ? hier->id : hier->name;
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

void ser_delete_hierarchy(ser_registry_t *registry, const char *name) {
    ser_unlink(&registry->top, name);
}

void ser_delete_hierarchy(ser_hier_t *parent, const char *name) {
    if (parent) ser_unlink(&parent->child, name);
}
