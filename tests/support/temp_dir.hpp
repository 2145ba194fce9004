#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace hr::test {

// A fresh folder under the system's temp directory for one test, removed with everything in it
// when the test ends. Tests run in parallel, so each gets its own.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string name =
            (std::filesystem::temp_directory_path() / "haulroad-test-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temp folder: " + name);
        path = name;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace hr::test
