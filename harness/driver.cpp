// The end-to-end driver's Viewer: one run of the program, put together from the driver's parts in
// the order a person meets it: a private X server, the driver's connection to it, the process, and
// its window (driver_process, driver_connection, driver_window; keys and readback work on the result).
#include "harness/driver.h"

#include <cstdlib>
#include <utility>

#include "harness/build_paths.h"
#include "harness/driver_connection.h"
#include "harness/driver_process.h"
#include "harness/driver_window.h"

double driver::timeoutScale() {
    const char* scale = std::getenv("QUORVANE_E2E_TIMEOUT_SCALE");
    const double value = scale != nullptr ? std::atof(scale) : 1.0;
    return value > 0 ? value : 1.0;
}

ViewerOptions::ViewerOptions() {
    const char* chosen = std::getenv("QUORVANE_E2E_PROGRAM");
    program = chosen != nullptr && *chosen != '\0' ? chosen : build_paths::viewerProgram;
    timeoutSeconds *= driver::timeoutScale();
    quietSeconds *= driver::timeoutScale();
}

Viewer::Viewer(ViewerOptions chosen)
    : options(std::move(chosen)), endExpected(options.expectEnd), connection(new ViewerConnection) {
    failure = driver::makeOutputFiles(*this);
    if (!failure.empty()) {
        return;
    }
    if (options.startDisplay) {
        server = startVirtualDisplay(options.screenWidth, options.screenHeight);
        if (server.pid <= 0) {
            failure = "could not start Xvfb";
            return;
        }
    }
    const std::string display = options.startDisplay ? server.name : options.joinDisplay;
    if (!display.empty()) {
        failure = driver::openConnection(*connection, display);
        if (!failure.empty()) {
            return;
        }
    }
    if (!driver::startProcess(*this, display)) {
        failure = "could not fork";
        return;
    }
    if (!display.empty() && options.waitForWindow) {
        driver::meetWindow(*this);
    }
    if (!failure.empty()) {
        const std::string errors = capturedStderr(*this);
        if (!errors.empty()) {
            failure += "; the program wrote to stderr:\n" + errors;
        }
    }
}

Viewer::~Viewer() {
    driver::endProcess(*this);
    if (connection) {
        driver::closeConnection(*connection);
    }
    stopVirtualDisplay(server);
}
