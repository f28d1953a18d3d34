// Files a test makes for itself.
#ifndef VELDRAN_TESTS_SCRATCH_DIRECTORY_H
#define VELDRAN_TESTS_SCRATCH_DIRECTORY_H

#include <string>
#include <vector>

// A fresh directory of its own under $TMPDIR (or /tmp), removed with all it
// holds when the scratch_directory goes out of scope.  Tests running side by
// side, from one build or two, never share one.
struct scratch_directory {
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
// The names in a folder, but "." and "..", in no order; none when it
// cannot be read.
std::vector<std::string> names_in(const std::string& directory);

// Makes or empties the file and writes `bytes` into it; false on failure.
bool write_file(const std::string& path, const std::string& bytes);

#endif
