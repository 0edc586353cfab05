/*
 * Locates a path's extension by comparing the last dot's position with the last slash's.
 */
#include "fileio/fileio.h"

size_t fileio_extension_dot(const std::string &name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}
