// Save states of the registry: every numeric key of every hierarchy, except
// those marked `ser_fixed`, goes into one section per hierarchy, and comes
// back only when the whole file fits the registry of the running machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/state_format.h"

struct ser_registry_t;

// Runs every device's before_save hook and writes the file image.
std::vector<uint8_t> state_save_registry(ser_registry_t *registry, const state_header_t &header);

// Refuses a header made for another game or another configuration.
bool state_check_header(const state_header_t &found, const state_header_t &expected,
                        std::string *error);

// Puts a parsed file into the registry's keys. Every key the registry saves
// must be in the file with its type and count (fields the registry does not
// know are skipped, a field named twice is refused), but for a key that a
// later version of its section added: a file of an older section version
// gives it its default, or is refused when it has none. A section of a newer
// version than the running one is refused. Nothing is written before that
// is established. Then every device checks the values in its
// keys: should one refuse, the keys get back what they held and the reason
// names the field. Only then do the after_load hooks run. False with the
// reason.
bool state_apply(ser_registry_t *registry, const state_image_t &image, std::string *error);
