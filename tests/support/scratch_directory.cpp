#include "tests/support/scratch_directory.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

scratch_directory::scratch_directory()
{
    const char* root = getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/veldran-test-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        // Nothing to fall back on: any shared directory would be removed
        // with everything in it when the test ends.
        perror(("cannot make a directory like " + pattern).c_str());
        abort();
    }
    path = pattern;
}

scratch_directory::~scratch_directory()
{
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    if (failed)
        fprintf(stderr, "could not remove %s: %s\n", path.c_str(), failed.message().c_str());
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

std::vector<std::string> names_in(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(directory.c_str())) {
        while (dirent* entry = readdir(listing))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(listing);
    }
    return names;
}
