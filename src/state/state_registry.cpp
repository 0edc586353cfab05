// The walk over the registry for saving and loading. Values are stored
// little-endian element by element, so a file moves between hosts.
#include "state/state_registry.h"

#include <bit>
#include <cstring>
#include <map>
#include <set>

#include "registry/ser.h"

namespace {

// Saving and binding both ask this, so a key left out of the file is never reported as missing
// from it. Fixed, empty and null keys are left out, as are types without a positive size.
bool key_saved(const ser_key_t *k) {
    return ser_type_size(k->type) > 0 && !k->fixed && k->count > 0 && k->data;
}

// The stride counts bytes, not elements, and 0 means that the elements lie next to each other.
uint8_t *element(const ser_key_t *k, int i) {
    const int step = k->stride ? k->stride : ser_type_size(k->type);
    return static_cast<uint8_t *>(k->data) + (size_t)i * (size_t)step;
}

// Packed elements on a little-endian host are already in the file's order.
bool packed_le(const ser_key_t *k) {
    return std::endian::native == std::endian::little &&
           (k->stride == 0 || k->stride == ser_type_size(k->type));
}

// Host memory to little-endian bytes and back; the element sizes are 1-8.
void store_le(const ser_key_t *k, uint8_t *out) {
    const int size = ser_type_size(k->type);
    if (packed_le(k)) {
        memcpy(out, element(k, 0), (size_t)k->count * (size_t)size);
        return;
    }
    for (int i = 0; i < k->count; i++) {
        uint64_t v = 0;
        memcpy(&v, element(k, i), size); // low bytes on a little-endian host
        if constexpr (std::endian::native == std::endian::big) v >>= 8 * (8 - size);
        for (int b = 0; b < size; b++) *out++ = (uint8_t)(v >> (8 * b));
    }
}

// Reads count times size bytes from `in` without a check of its own; bind_fields has compared the
// field's length with exactly that product.
void load_le(const ser_key_t *k, const uint8_t *in) {
    const int size = ser_type_size(k->type);
    if (packed_le(k)) {
        memcpy(element(k, 0), in, (size_t)k->count * (size_t)size);
        return;
    }
    for (int i = 0; i < k->count; i++, in += size) {
        uint64_t v = 0;
        for (int b = 0; b < size; b++) v |= (uint64_t)in[b] << (8 * b);
        // The reverse of the shift in store_le: the value moves to the high end, where memcpy
        // picks up its first `size` bytes.
        if constexpr (std::endian::native == std::endian::big) v <<= 8 * (8 - size);
        memcpy(element(k, i), &v, size);
    }
}

template <class F>
void each_hier(ser_hier_t *h, const std::string &parent, F &&fn) {
    for (; h; h = h->next) {
        const char *id = ser_section_id(h);
        const std::string path = parent.empty() ? std::string(id) : parent + "/" + id;
        fn(h, path);
        each_hier(h->child, path, fn);
    }
}

bool has_saved_keys(const ser_hier_t *h) {
    for (const ser_key_t *k = h->keys; k; k = k->next)
        if (key_saved(k)) return true;
    return false;
}

void run_before_save(ser_registry_t *registry) {
    each_hier(registry->top, "", [](ser_hier_t *h, const std::string &) {
        if (h->hooks.before_save) h->hooks.before_save(h->hooks.opaque);
    });
}

std::string full_name(const std::string &path, const std::string &name) {
    return name[0] == '/' ? name.substr(1) : path + "/" + name;
}

// What a device's check refused, in the words of the reason.
std::string refusal(const std::string &path, const std::string &names) {
    const size_t pair = names.find(" and ");
    if (pair == std::string::npos)
        return "field " + full_name(path, names) + " holds a value the machine cannot reach";
    return "fields " + full_name(path, names.substr(0, pair)) + " and " +
           full_name(path, names.substr(pair + 5)) + " hold values that cannot go together";
}

// The first refusal of any device; empty when every device accepts its
// values.
std::string run_checks(ser_registry_t *registry) {
    std::string refused;
    each_hier(registry->top, "", [&](ser_hier_t *h, const std::string &path) {
        if (!refused.empty() || !h->hooks.check) return;
        if (const char *names = h->hooks.check(h->hooks.opaque)) refused = refusal(path, names);
    });
    return refused;
}

void run_after_load(ser_registry_t *registry) {
    each_hier(registry->top, "", [](ser_hier_t *h, const std::string &) {
        if (h->hooks.after_load) h->hooks.after_load(h->hooks.opaque);
    });
}

// A field named twice in a section would leave the choice of copy to the
// reader.
bool repeated_field(const state_section_t &s, std::string *error) {
    std::set<std::string> names;
    for (const state_field_t &f : s.fields) {
        if (!names.insert(f.name).second) {
            *error = "corrupt (field " + s.name + "/" + f.name + " appears twice)";
            return true;
        }
    }
    return false;
}

struct binding_t {
    const ser_key_t *key;
    const uint8_t *data;
};

// A key's default in the file's form: every element the same value.
const uint8_t *default_bytes(const ser_key_t *k, std::vector<std::vector<uint8_t>> *keep) {
    const int size = ser_type_size(k->type);
    std::vector<uint8_t> &bytes = keep->emplace_back((size_t)k->count * (size_t)size);
    const uint64_t v = (uint64_t)k->default_value;
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(v >> (8 * (i % size)));
    return bytes.data();
}

// Binds every key the registry saves to its bytes in the file. A section of
// an older version than the running one lacks the keys added since: they
// get their defaults, and one without a default refuses the file. A section
// newer than the running one may mean something else by its keys.
// `defaults` keeps the bytes of the defaults used.
bool bind_fields(ser_registry_t *registry, const state_image_t &image, std::vector<binding_t> *out,
                 std::string *error, std::vector<std::vector<uint8_t>> *defaults) {
    std::map<std::string, const state_section_t *> sections;
    for (const state_section_t &s : image.sections) {
        if (!sections.emplace(s.name, &s).second) {
            *error = "corrupt (section " + s.name + " appears twice)";
            return false;
        }
        if (repeated_field(s, error)) return false;
    }
    bool ok = true;
    each_hier(registry->top, "", [&](ser_hier_t *h, const std::string &path) {
        if (!ok || !has_saved_keys(h)) return;
        auto it = sections.find(path);
        // A file without the section predates it.
        const uint32_t version = it != sections.end() ? it->second->version : 0;
        if (version > h->version) {
            *error = "made by a newer vireo (section " + path + " version " +
                     std::to_string(version) + ")";
            ok = false;
            return;
        }
        for (const ser_key_t *k = h->keys; k && ok; k = k->next) {
            if (!key_saved(k)) continue;
            const state_field_t *f = nullptr;
            if (it != sections.end())
                for (const state_field_t &c : it->second->fields)
                    if (c.name == k->name) f = &c;
            const std::string name = path + "/" + k->name;
            if (!f && version < k->since && k->has_default) {
                out->push_back({k, default_bytes(k, defaults)});
            } else if (!f && version < k->since) {
                *error = "field " + name + " is missing (saved by an older vireo; it has no default)";
                ok = false;
            } else if (!f) {
                *error = "field " + name + " is missing";
                ok = false;
            } else if (f->type != k->type || f->count != (uint32_t)k->count ||
                       f->len != (size_t)k->count * (size_t)ser_type_size(k->type)) {
                *error = "field " + name + " has the wrong type or count";
                ok = false;
            } else {
                out->push_back({k, f->data});
            }
        }
    });
    return ok;
}

void write_bindings(const std::vector<binding_t> &bindings) {
    for (const binding_t &b : bindings) load_le(b.key, b.data);
}

} // namespace

std::vector<uint8_t> state_save_registry(ser_registry_t *registry, const state_header_t &header) {
    run_before_save(registry);
    state_writer_t w;
    each_hier(registry->top, "", [&](ser_hier_t *h, const std::string &path) {
        if (!has_saved_keys(h)) return;
        w.section(path, h->version);
        for (const ser_key_t *k = h->keys; k; k = k->next) {
            if (!key_saved(k)) continue;
            const size_t len = (size_t)k->count * (size_t)ser_type_size(k->type);
            store_le(k, w.field(k->name, k->type, (uint32_t)k->count, len));
        }
    });
    return w.finish(header);
}

namespace {

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%X", v);
    return text;
}

} // namespace

bool state_check_header(const state_header_t &found, const state_header_t &expected,
                        std::string *error) {
    // The configuration first: the ECS's ROM is part of the game's identity.
    const uint32_t known = STATE_CFG_ECS | STATE_CFG_VOICE;
    if (found.config & ~known) {
        *error = "made by a newer vireo (configuration bits 0x" + hex(found.config & ~known) + ")";
        return false;
    }
    const uint32_t differ = found.config ^ expected.config;
    if (differ) {
        const uint32_t bit = differ & STATE_CFG_ECS ? STATE_CFG_ECS : STATE_CFG_VOICE;
        const bool on = found.config & bit;
        *error = std::string(bit == STATE_CFG_ECS ? "ECS" : "speech module") +
                 (on ? " on in the state, off here" : " off in the state, on here");
        return false;
    }
    if (found.has_system_id && found.system_id != expected.system_id) {
        *error = "made with other system ROMs";
        return false;
    }
    if (found.game_id != expected.game_id) {
        *error = "it belongs to another game";
        return false;
    }
    return true;
}

bool state_apply(ser_registry_t *registry, const state_image_t &image, std::string *error) {
    std::vector<binding_t> bindings;
    std::vector<std::vector<uint8_t>> defaults;
    if (!bind_fields(registry, image, &bindings, error, &defaults)) return false;

    // The running state, to go back to if a device refuses what it is given.
    const std::vector<uint8_t> before = state_save_registry(registry, image.header);
    state_image_t undo;
    std::vector<binding_t> undo_bindings;
    std::string unused;
    state_parse(before.data(), before.size(), &undo, &unused);
    bind_fields(registry, undo, &undo_bindings, &unused, &defaults);

    // Devices see the new values only once all of them have accepted them.
    write_bindings(bindings);
    const std::string refused = run_checks(registry);
    if (!refused.empty()) {
        write_bindings(undo_bindings);
        *error = refused;
        return false;
    }
    run_after_load(registry);
    return true;
}
