// Per-joystick configuration strings.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "joy/joy.h"

namespace {

// Turns a joystick's comma-separated configuration string into fields of its record. joy_config
// strips the quotes, cuts the text into items and hands each to joy_apply_item, which changes the
// record or returns false and leaves it alone. Percentages become fractions of 2^22 for thresholds
// and 16-bit host units for axis limits. After the last item the thresholds are reconciled, the
// settings printed, and ranges given from high to low turned round. Limits that are not configured
// keep the values they had before the call.
constexpr int JOY_FULL_SCALE = 32768;
constexpr uint8_t JOY_AUTOCENTER_ON = 6;

// A whole decimal integer, nothing before or after it.
bool joy_parse_int(const std::string &text, long *out) {
    if (text.empty()) return false;
    const char *start = text.c_str();
    char *end = nullptr;
    // strtol sets errno only on failure, so a leftover ERANGE would otherwise reject a good
    // number.
    errno = 0;
    long v = strtol(start, &end, 10);
    if (end == start || *end != '\0' || errno == ERANGE) return false;
    *out = v;
    return true;
}

bool joy_parse_range(const std::string &text, long *lo, long *hi) {
    size_t colon = text.find(':');
    return colon != std::string::npos && joy_parse_int(text.substr(0, colon), lo) &&
           joy_parse_int(text.substr(colon + 1), hi);
}

int32_t joy_thresh_of_percent(long p) {
    // Worked in 64 bits because 512 % of 2^22 already passes the 32-bit range. Adding 50 rounds
    // positive values to the nearest unit: 17 gives 713032.
    return static_cast<int32_t>((static_cast<int64_t>(p) * JOY_THRESH_ONE + 50) / 100);
}

// Axis limits are 16-bit host units: 100 % of full scale is one more than
// the largest positive reading, so the result is held to the 16-bit range.
int16_t joy_axis_of_percent(long p) {
    // 50 and -50 give 16384 and -16383, the same limits calibration sets around a centre of 0,
    // because the division drops the fraction towards zero.
    int64_t v = (static_cast<int64_t>(p) * JOY_FULL_SCALE + 50) / 100;
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    return static_cast<int16_t>(v);
}

long joy_percent_of_thresh(int32_t t) {
    // The default push of 699050 is 16.67 % and comes out as 17, so a printed string fed back in
    // can give slightly different thresholds.
    return std::lround(t * 100.0 / double(JOY_THRESH_ONE));
}
long joy_percent_of_axis(int16_t v) {
    return std::lround(v * 100.0 / JOY_FULL_SCALE);
}

const char *joy_dir_key(uint8_t dir_type) {
    switch (dir_type) {
    case 4:
        return "4dir";
    case 2:
        return "8dir";
    default:
        return "16dir";
    }
}

int joy_dir_count(uint8_t dir_type) {
    return 16 / dir_type;
}

void joy_unknown_key(const std::string &key) {
    fprintf(stderr, "joy:  Unknown joystick config key '%s'!\n", key.c_str());
}

// One item; false when the key or its value is not understood.
bool joy_apply_item(joy_t *j, const std::string &key, bool has_value, const std::string &value) {
    long v = 0, lo = 0, hi = 0;
    if (key == "ac") {
        j->autocenter = JOY_AUTOCENTER_ON;
    } else if (key == "noac") {
        j->autocenter = 0;
    } else if (key == "4dir") {
        j->dir_type = 4;
    } else if (key == "8dir") {
        j->dir_type = 2;
    } else if (key == "16dir") {
        j->dir_type = 1;
    } else if (key == "xaxis" || key == "yaxis") {
        // The axis number indexes the eight axis records.
        if (!has_value || !joy_parse_int(value, &v) || v < 0 || v >= JOY_AXES) return false;
        (key == "xaxis" ? j->x_axis : j->y_axis) = static_cast<int>(v);
    } else if (key == "push" || key == "rels") {
        if (!has_value || !joy_parse_int(value, &v)) return false;
        (key == "push" ? j->push_thresh : j->release_thresh) = joy_thresh_of_percent(v);
    } else if (key == "xrng" || key == "yrng") {
        if (!has_value || !joy_parse_range(value, &lo, &hi)) return false;
        // The range goes to the axis selected so far, so order counts: "xaxis=2,xrng=-80:80" sets
        // axis 2, while the reverse order sets whichever axis was X before.
        joy_axis_t &ax = j->axis[key == "xrng" ? j->x_axis : j->y_axis];
        ax.min = joy_axis_of_percent(lo);
        ax.max = joy_axis_of_percent(hi);
    } else {
        return false;
    }
    return true;
}

void joy_print_config(const joy_t *j) {
    const joy_axis_t &x = j->axis[j->x_axis];
    const joy_axis_t &y = j->axis[j->y_axis];
    long push = joy_percent_of_thresh(j->push_thresh);
    long rels = joy_percent_of_thresh(j->release_thresh);
    const char *ac = j->autocenter ? "ac" : "noac";
    printf("joy:     Cfg:  X-Axis = axis %d, Y-Axis = axis %d\n", j->x_axis, j->y_axis);
    printf("joy:           Push = %ld%%, Release = %ld%%, Autocenter %s, %d directions\n", push,
           rels, j->autocenter ? "on" : "off", joy_dir_count(j->dir_type));
    printf("joy:           X range = %ld%%:%ld%%, Y range = %ld%%:%ld%%\n",
           joy_percent_of_axis(x.min), joy_percent_of_axis(x.max), joy_percent_of_axis(y.min),
           joy_percent_of_axis(y.max));
    printf("joy:           Config string: \"xaxis=%d,yaxis=%d,push=%ld,rels=%ld,%s,%s,"
           "xrng=%ld:%ld,yrng=%ld:%ld\"\n",
           j->x_axis, j->y_axis, push, rels, ac, joy_dir_key(j->dir_type),
           joy_percent_of_axis(x.min), joy_percent_of_axis(x.max), joy_percent_of_axis(y.min),
           joy_percent_of_axis(y.max));
}

} // namespace

void joy_config(int jn, const char *config) {
    joy_t *j = &joy[jn];
    std::string text = config;
    // Quotes that protected the string on a command line: a leading one, and
    // everything from the last one on.
    if (!text.empty() && (text[0] == '"' || text[0] == '\'')) text.erase(0, 1);
    size_t quote = text.find_last_of("\"'");
    // The leading quote has to be gone by now, or a string with no closing quote would be cut to
    // nothing.
    if (quote != std::string::npos) text.erase(quote);

    size_t start = 0;
    // The end of the text counts as a start too: an empty string or a trailing comma yields one
    // empty item, which is skipped, and start then passes the size.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        bool has_value = eq != std::string::npos;
        std::string value = has_value ? item.substr(eq + 1) : std::string();
        if (!joy_apply_item(j, key, has_value, value)) joy_unknown_key(key);
    }

    // Compared after the last item, so push and rels may come in either order.
    if (j->push_thresh < j->release_thresh) {
        printf("joy:    Warning: Push threshold below release.  Setting push = release.\n");
        j->push_thresh = j->release_thresh;
    }
    // Printed before the swap below, so a range given as 50:-50 is shown, and can be reused, in
    // the order it was written.
    joy_print_config(j);
    for (int a = 0; a < JOY_AXES; a++) {
        joy_axis_t &ax = j->axis[a];
        if (ax.max >= ax.min) continue;
        printf("joy:    Inverting axis %d because max < min\n", a);
        std::swap(ax.max, ax.min);
        ax.inv = 1;
    }
}
