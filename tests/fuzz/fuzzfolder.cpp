#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/fuzz/fuzzentry.h"

namespace {

struct tfolder {
    std::string path;
    tfolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ruxfuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~tfolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& fuzzfolder()
{
    static tfolder folder;
    return folder.path;
}

std::string fuzzfile(const std::string& name, const uint8_t* data, size_t size)
{
    std::string path = fuzzfolder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                    static_cast<std::streamsize>(size));
    return path;
}
