// The state registry: per device, named pointers to the fields that make up
// its state, in a tree of named hierarchies. Save states walk it: every
// numeric key not marked `ser_fixed` goes into the file and is read back.
#pragma once

#include <cstdint>
#include <string>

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

// Passed with a key's flags: the value follows from the game's images or the
// machine's configuration, not from running, so a save state leaves it out.
// It is kept apart from the key's own flags, which stay as the device gave
// them.
constexpr uint32_t ser_fixed = 0x100;

struct ser_key_t {
    ser_key_t *next;
    char *name;
    void *data;
    int type;
    int count;
    uint32_t flags; // as registered, without ser_fixed
    int stride;     // bytes from one element to the next; 0 packs them
    bool fixed;     // registered with ser_fixed
    // The version of its hierarchy's section that first saved the key (1
    // unless ser_added says otherwise): an older file lacks it.
    uint32_t since;
    // What every element is in a file that lacks the key, when some value is
    // sound there (the one the machine had before the key existed).
    bool has_default;
    int64_t default_value;
};

// A device's hooks around save states. before_save turns what the registry
// cannot hold (pointers) into the keys' values. check looks at the values
// loaded into the keys before anything acts on them: it names the first
// field holding a value the device could never reach, or two fields joined
// by " and " whose values cannot go together, or answers null. Names are
// relative to the hierarchy; one that begins with '/' starts from the top.
// after_load then rebuilds what before_save flattened; it runs only once
// every device has accepted its values. release, when set, frees opaque with
// the hierarchy (a record that exists only for the registry's sake).
struct ser_hooks_t {
    void (*before_save)(void *opaque);
    const char *(*check)(const void *opaque);
    void (*after_load)(void *opaque);
    void *opaque;
    void (*release)(void *opaque) = nullptr;
};

struct ser_registry_t;

struct ser_hier_t {
    ser_registry_t *registry; // the registry it belongs to
    ser_hier_t *next;         // next sibling
    char *name;
    // The section's name in a file (null: `name`) and the version of its
    // contents (1 at first). The id never changes once files carry it, even
    // when the device takes another name; the version goes up whenever a key
    // is added or a key's meaning changes.
    char *id;
    uint32_t version;
    ser_hier_t *parent;
    ser_hier_t *child;
    ser_key_t *keys;
    uint32_t flags;
    ser_hooks_t hooks;
};

// One machine's registry: the hierarchies of the devices on its bus. Each
// console has its own, so two consoles may name their devices alike.
struct ser_registry_t {
    ser_hier_t *top = nullptr; // the top-level hierarchies
    // The first registration refused (a duplicate name), as the message the
    // machine stops with; empty while every registration was taken.
    std::string error;
    // Room for a field name a device's check puts together (a device seen
    // from the bus), kept until the next load.
    std::string refused;

    ser_registry_t() = default;
    ser_registry_t(const ser_registry_t &) = delete;
    ser_registry_t &operator=(const ser_registry_t &) = delete;
    ~ser_registry_t();
};

// A duplicate name is refused: the call returns null (or registers nothing)
// and the registry keeps the message. A null parent or hierarchy (one that
// was refused) makes every call under it do nothing, so a device's
// registration runs to its end and the machine looks at the error once.
ser_hier_t *ser_new_hierarchy(ser_registry_t *registry, const char *name);
ser_hier_t *ser_new_hierarchy(ser_hier_t *parent, const char *name);
void ser_register(ser_hier_t *hier, const char *name, void *data, int type, int count,
                  uint32_t flags);
// The same for `count` elements `stride` bytes apart (a field of an array of
// records).
void ser_register_strided(ser_hier_t *hier, const char *name, void *data, int type, int count,
                          int stride, uint32_t flags);
void ser_set_hooks(ser_hier_t *hier, const ser_hooks_t &hooks);
// Saves the hierarchy's section under `id` (null: its name) at `version`.
void ser_set_section(ser_hier_t *hier, const char *id, uint32_t version);
// Marks the key `name` as added in version `since` of its section. A file of
// an older version gets `value` in every element of it: give the value the
// machine behaved as if it held before the key existed, and document it
// beside the key. ser_added_without_default is for a key that no value
// stands in for: such a file is refused, naming the key.
void ser_added(ser_hier_t *hier, const char *name, uint32_t since, int64_t value);
void ser_added_without_default(ser_hier_t *hier, const char *name, uint32_t since);
// The name a hierarchy's section has in a file.
const char *ser_section_id(const ser_hier_t *hier);
// Bytes of one element of a numeric type, 0 for a string or an unknown type.
int ser_type_size(int type);

// Lookups and removal: a device that leaves the machine (a replaced
// cartridge) takes its hierarchy with it, so its successor may reuse the name.
ser_hier_t *ser_find_hierarchy(ser_registry_t *registry, const char *name);
ser_hier_t *ser_find_hierarchy(ser_hier_t *parent, const char *name);
ser_key_t *ser_find_key(ser_hier_t *hier, const char *name);
void ser_delete_hierarchy(ser_registry_t *registry, const char *name);
void ser_delete_hierarchy(ser_hier_t *parent, const char *name);
