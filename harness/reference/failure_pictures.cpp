// The pictures a failing end-to-end case leaves in the build tree, which each test case clears of
// its own from the last run as it starts, and the comparison with the reference that writes them.
#include "harness/reference/failure_pictures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "harness/build_paths.h"
#include "harness/reference/comparison.h"

namespace {
std::string fileName(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    }
    return safe;
}

// Removes the pictures that a case of this name left in an earlier run: every file of the pictures
// folder named for it ("NAME-actual.png", "NAME-LABEL-expected-overlay.png", ...), so that what the
// folder holds after a run is this run's failures (and kept pictures) alone.
void removePicturesOf(const std::string& testName) {
    const std::string prefix = fileName(testName) + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(build_paths::failedPictures, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.rfind(prefix, 0) == 0 &&
            entry.path().extension() == ".png") {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

class PicturesOfTheLastRun : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        removePicturesOf(std::string(test.test_suite_name()) + "." + test.name());
    }
};

// Every binary that can write these pictures links this file, and so clears them case by case.
const bool clearsPicturesOfTheLastRun = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PicturesOfTheLastRun);
    return true;
}();
}  // namespace

std::string savePicture(const std::string& name, const Picture& picture) {
    const std::string directory = build_paths::failedPictures;
    mkdir(directory.c_str(), 0755);
    const std::string path = directory + "/" + fileName(name) + ".png";
    return writePng(path, picture) ? path : "";
}

std::string compareWithReference(const std::string& name, const Picture& actual, const Picture& reference,
                                 const model::Values& values) {
    if (differenceBetween(actual, reference).none()) {
        return "";
    }
    return reportDifference(failurePictures(name), actual, reference, values);
}

std::string failurePictures(const std::string& name) {
    const std::string directory = build_paths::failedPictures;
    mkdir(directory.c_str(), 0755);
    return directory + "/" + fileName(name) + "-";
}
