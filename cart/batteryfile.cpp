#include "cart/batteryfile.h"

#include <algorithm>

#include "base/settings.h"
#include "base/files.h"

namespace {

// Everything from the last "." of the file name on; a dot in a folder name
// is not an extension.
std::string withoutextension(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

std::string filename(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string batteryfilebase(const std::string& rompath)
{
    const std::string& dir = activesettings.SaveRamDir;
    if (dir.empty())
        return absolutepath(withoutextension(rompath));
    std::string base = withoutextension(filename(rompath));
    if (dir.back() == '/')
        return absolutepath(dir + base);
    return absolutepath(dir + "/" + base);
}

tbatterysplit splitbatteryfile(int64_t filesize, int32_t ramsize)
{
    if (filesize == ramsize)
        return {ramsize, 0};
    // A RAM dump plus at most one block: anything longer is not ours.
    int64_t f = std::min<int64_t>(filesize, int64_t(ramsize) + 8191);
    if (f > ramsize)
        return {ramsize, static_cast<int32_t>(f - ramsize)};
    if (f > 8192) {
        // Short files hold whole 8 KiB banks; the odd rest is a block.
        int32_t n = static_cast<int32_t>(f / 8192 * 8192);
        return {n, static_cast<int32_t>(f - n)};
    }
    return {static_cast<int32_t>(std::max<int64_t>(f, 0)), 0};
}
